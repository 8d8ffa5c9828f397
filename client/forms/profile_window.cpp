#include "client/forms/profile_window.h"

#include "client/core/random_avatar.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "client/forms/client_pictures.h"
#include "client/forms/profile_form.h"
#include "client/forms/profile_names.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/message_box.h"

namespace quarvel {

namespace n = profile_names;

namespace {

constexpr ui::Colour kItemText = 0xff828282;
constexpr ui::Colour kItemGrey = 0xff696969;

}  // namespace

ProfileWindow::ProfileWindow(ClientMainWindow& main)
    : main_(main),
      form_((client_pictures::register_client_pictures(),
             std::make_unique<ui::FormWindow>(profile_form()))) {
    form_->set_owner(&main_.form());
    form_->set_destroy_handler([this] {
        lifetime_.renew();
        main_.profile_window_closed();
    });
    bind_controls();
    init_profile_window();
}

ProfileWindow::~ProfileWindow() {
    lifetime_.renew();
    if (!form_->closed()) {
        form_->set_destroy_handler(nullptr);
        form_->close();
    }
}

void ProfileWindow::show() {
    form_->restore();
}

void ProfileWindow::close() {
    form_->close();
}

void ProfileWindow::bind_controls() {
    using ui::EventKind;
    using ui::UiEvent;
    ui::FormWindow& f = *form_;
    f.bind(n::kClose, EventKind::Click, [this](const UiEvent&) { close_profile_window(); });
    f.bind(n::kAnother, EventKind::Click, [this](const UiEvent&) { show_another_avatar(); });
    f.bind(n::kApply, EventKind::Click, [this](const UiEvent&) { apply_profile(); });
    f.bind(n::kPicture, EventKind::RightClick,
           [this](const UiEvent&) { on_avatar_picture_right_click(); });
    // The platform checks a radio and unchecks the others when the user picks it, and
    // raises Changed only when it was not on before.
    for (int kind = 0; kind < static_cast<int>(n::kKindRadios.size()); ++kind) {
        f.bind(n::kKindRadios[kind], EventKind::Changed,
               [this, kind](const UiEvent&) { pick_avatar_kind(kind); });
    }
    for (auto [control, tip] :
         {std::pair{n::kClose, "关闭"}, std::pair{n::kPicture, "右键复制图片"}}) {
        std::string text = tip;
        f.bind(control, EventKind::MouseEnter,
               [text](const UiEvent&) { ClientMainWindow::show_tip(text); });
        f.bind(control, EventKind::MouseLeave, [](const UiEvent&) { ui::close_tip(); });
    }
}

void ProfileWindow::init_profile_window() {
    form_->edit(n::kNickname).set_text(main_.form().edit(main_names::kNickname).text());
    build_avatar_copy_menu();
    ui::Point at = main_.form().position();
    form_->move(at.x + 260, at.y + 68);
    const std::string& own = main_.globals().own_avatar_url;
    if (!own.empty()) {
        choose(own);
    } else {
        fetch_random_avatar([this](const std::string& url) { choose(url); });
    }
}

void ProfileWindow::build_avatar_copy_menu() {
    copy_menu_ = std::make_unique<ui::PopupMenu>(255, ui::Theme::Dark);
    copy_item_ = copy_menu_->insert_item("复制到剪辑板", 120, 28, kItemText, kItemGrey);
    copy_menu_->set_command_routine([this](const ui::UiEvent& e) {
        if (e.item == copy_item_) copy_avatar_picture();
    });
}

void ProfileWindow::fetch_random_avatar(std::function<void(const std::string&)> done) {
    const int request = ++avatar_request_;
    for (int kind = 0; kind < static_cast<int>(n::kKindRadios.size()); ++kind) {
        if (!form_->radio(n::kKindRadios[kind]).checked()) continue;
        std::string url =
            random_avatar_request_url(main_.globals().services.avatar_service, kAvatarKinds[kind]);
        main_.globals().fetcher->fetch_fresh(
            url, lifetime_.token(), [this, request, done](const FetchResult& r) {
                // Only the newest request counts: an answer overtaken by a later click is dropped.
                if (request != avatar_request_) return;
                done(r.ok() ? read_random_avatar_reply(r.bytes) : std::string());
            });
        return;
    }
    done(std::string());
}

void ProfileWindow::choose(const std::string& url) {
    chosen_avatar_url_ = url;
    const int request = ++picture_request_;
    ui::Picture picture = form_->picture(n::kPicture);
    if (url.empty()) {
        picture.clear_image();
        return;
    }
    main_.globals().fetcher->fetch_picture(
        url, lifetime_.token(), [this, request](const FetchResult& r) {
            if (request != picture_request_) return;
            form_->picture(n::kPicture)
                .set_image_bytes(r.ok() ? std::string_view(r.bytes) : std::string_view());
        });
}

void ProfileWindow::pick_avatar_kind(int) {
    fetch_random_avatar([this](const std::string& url) { choose(url); });
}

void ProfileWindow::show_another_avatar() {
    fetch_random_avatar([this](const std::string& url) { choose(url); });
}

void ProfileWindow::apply_profile() {
    ui::FormWindow& main_form = main_.form();
    main_form.edit(main_names::kNickname).set_text(form_->edit(n::kNickname).text());
    // As if the listener had typed the name: whoever follows the nickname hears of it.
    main_form.raise(
        ui::UiEvent{.kind = ui::EventKind::Changed, .control = std::string(main_names::kNickname)});
    ClientGlobals& g = main_.globals();
    if (!chosen_avatar_url_.empty()) {
        g.own_avatar_url = chosen_avatar_url_;
        main_.load_picture(main_names::kAvatar, g.own_avatar_url);
    }
    close();
}

void ProfileWindow::close_profile_window() {
    close();
}

void ProfileWindow::on_avatar_picture_right_click() {
    copy_menu_->popup(ui::cursor_position(), form_.get());
}

void ProfileWindow::copy_avatar_picture() {
    ClientGlobals& g = main_.globals();
    if (!chosen_avatar_url_.empty()) g.own_avatar_url = chosen_avatar_url_;
    g.fetcher->fetch_picture(g.own_avatar_url, lifetime_.token(), [this](const FetchResult& r) {
        bool copied = r.ok() && ClientMainWindow::copy_picture_to_clipboard(r.bytes);
        ui::message_box(copied ? "复制成功！" : "复制失败！", {}, ui::kBoxOk, form_.get());
    });
}

}  // namespace quarvel

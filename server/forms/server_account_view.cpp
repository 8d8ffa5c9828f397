#include "server/forms/server_account_view.h"

#include <utility>

#include "server/core/link_service.h"
#include "server/core/server_globals.h"
#include "server/forms/server_login_window.h"
#include "server/forms/server_main_names.h"
#include "server/forms/server_main_window.h"
#include "toolkit/fetch/fetcher.h"
#include "toolkit/link/link_catalogue.h"

namespace quarvel {

namespace n = server_names;

ServerAccount::ServerAccount(ServerMainWindow& main, LinkService& link, Fetcher& fetcher,
                             WindowPoster poster)
    : main_(main),
      link_(link),
      fetcher_(fetcher),
      workers_(std::move(poster)),
      service_(main.globals().account, workers_),
      announced_state_(service_.account().state),
      announced_vip_type_(service_.account().vip_type) {
    main_.form().bind(n::kAccountAvatar, ui::EventKind::Click,
                      [this](const ui::UiEvent&) { open_login_window(); });
}

// The main window has closed by now, and its close closed the login window: only what is ours
// goes.
ServerAccount::~ServerAccount() = default;

const MusicAccount& ServerAccount::account() const {
    return service_.account();
}

ServerLoginWindow* ServerAccount::login_window() const {
    return login_window_ && !login_window_->closed() ? login_window_.get() : nullptr;
}

void ServerAccount::open_login_window() {
    ui::Control shade = main_.form().control(n::kShade);
    // The shade lies over the main window while a panel or this window is open.
    if (shade.visible()) return;
    shade.set_visible(true);
    login_window_ = std::make_unique<ServerLoginWindow>(*this);
    login_window_->show();
}

void ServerAccount::on_login_window_destroyed() {
    main_.form().control(n::kShade).set_visible(false);
    // The window may be in one of its own handlers: it goes at the next pass.
    runtime::after(0, lifetime_.token(), [this] {
        if (login_window_ && login_window_->closed()) login_window_.reset();
    });
}

void ServerAccount::close_login_window() {
    if (ServerLoginWindow* window = login_window()) window->form().close();
}

MusicAccountService::Start ServerAccount::login(std::string account_text,
                                                std::string password_text) {
    return service_.try_login(main_.globals().music_host, std::move(account_text),
                              std::move(password_text),
                              [this](const LoginResult& result) { on_login_result(result); });
}

void ServerAccount::on_login_result(const LoginResult& result) {
    // The login counts whether or not its window is still open.
    if (ServerLoginWindow* window = login_window()) window->show_login_result(result);
    if (result.code == "200" && result.view.shown) {
        ui::FormWindow& f = main_.form();
        f.label(n::kAccountCaption).set_text(result.view.main_caption);
        if (result.view.vip_badge) f.picture(n::kVipBadge).set_visible(true);
        load_avatar();
    }
    broadcast_login_state();
}

void ServerAccount::load_avatar() {
    const int request = ++avatar_request_;
    fetcher_.fetch_picture(account().avatar_url, lifetime_.token(),
                           [this, request](const FetchResult& r) {
                               // A logout or a newer login since then wins.
                               if (request != avatar_request_) return;
                               const std::string bytes = r.ok() ? r.bytes : std::string();
                               ui::Picture avatar = main_.form().picture(n::kAccountAvatar);
                               if (bytes.empty() || !avatar.set_image_bytes(bytes))
                                   avatar.clear_image();
                               if (ServerLoginWindow* window = login_window())
                                   window->show_avatar(bytes);
                           });
}

void ServerAccount::logout_music_account() {
    service_.logout(main_.globals().music_host);
    show_logged_out();
    broadcast_login_state();
    close_login_window();
}

void ServerAccount::show_logged_out() {
    ++avatar_request_;
    ui::FormWindow& f = main_.form();
    f.label(n::kAccountCaption).set_text(kLoginCaption);
    f.picture(n::kVipBadge).set_visible(false);
    // Back to the program's own picture.
    f.picture(n::kAccountAvatar).clear_image();
}

void ServerAccount::broadcast_login_state() {
    const MusicAccount& a = account();
    // Listeners who joined earlier gate their requests by what they heard then: they hear of
    // every change, not only newcomers.
    if (a.state == announced_state_ && a.vip_type == announced_vip_type_) return;
    announced_state_ = a.state;
    announced_vip_type_ = a.vip_type;
    link_.send_to_every_user(link_name::kLoginState, link_fields_payload({a.state, a.vip_type}));
}

}  // namespace quarvel

#include "client/forms/client_main_window.h"

#include <cstring>
#include <utility>

#include "client/forms/client_main_form.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_pictures.h"
#include "client/forms/profile_window.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window_behaviours.h"

namespace quarvel {

namespace n = main_names;

namespace {

constexpr std::string_view kInstanceRefused = "客户端已打开！请勿重复打开！";

}  // namespace

ClientMainWindow::ClientMainWindow(ClientGlobals& globals, ClientWindowOptions options)
    : globals_(globals),
      options_(std::move(options)),
      form_((client_pictures::register_client_pictures(),
             std::make_unique<ui::FormWindow>(client_main_form()))),
      tray_(std::make_unique<ui::TrayIcon>(client_pictures::kAppIcon)) {
    // Boxes shown without a window around them (a second client's refusal) look like the rest.
    ui::set_program_theme(ui::Theme::Dark);
    tray_->set_tip("QuarvelClient！");
    tray_->set_handler([this](int event) { handle_tray_event(event); });
    bind_controls();
}

ClientMainWindow::~ClientMainWindow() {
    if (!form_->closed()) form_->close();
    lifetime_.renew();
    profile_.reset();
}

void ClientMainWindow::show() {
    if (refused_) return;
    form_->show();
    // Typing goes to the chat, not into the nickname above it.
    form_->control(n::kChatInput).set_focus();
}

bool ClientMainWindow::ensure_single_instance() {
    switch (globals_.instance_lock.acquire(options_.lock_file)) {
        case InstanceLock::Result::kAcquired:
            return true;
        case InstanceLock::Result::kUnavailable:
            // Nothing to tell another client by: starting is better than locking the user out.
            if (options_.log) {
                options_.log("无法使用单实例锁文件：" + options_.lock_file.string() + "（" +
                             std::strerror(globals_.instance_lock.error()) +
                             "）；照常启动，但不能防止同一用户再开一个客户端");
            }
            return true;
        case InstanceLock::Result::kHeldElsewhere:
            break;
    }
    // Also where no window of this one will ever show: the terminal it was started from.
    if (options_.log) {
        options_.log(std::string(kInstanceRefused) +
                     "（这个用户已有一个客户端在运行，它占着锁文件" + options_.lock_file.string() +
                     "；这一个不打开窗口就结束）");
    }
    ui::message_box(kInstanceRefused);
    refused_ = true;
    return false;
}

void ClientMainWindow::place_panels() {
    for (const PanelPlace& p : client_panel_places()) form_->control(p.name).move(p.left, p.top);
}

// ---- Settings ----------------------------------------------------------------------------

bool ClientMainWindow::read_start_settings() {
    if (options_.settings_file.empty()) {
        start_settings_ = ClientSettings::defaults();
        return false;
    }
    // Whatever a write stopped in the middle left behind goes first.
    remove_stale_settings_temporaries(options_.settings_file, options_.log);
    const SettingsFileRead read =
        read_client_settings(options_.settings_file, start_settings_, options_.log);
    settings_unreadable_ = read == SettingsFileRead::kUnreadable;
    if (read != SettingsFileRead::kRead) start_settings_ = ClientSettings::defaults();
    return read == SettingsFileRead::kRead;
}

void ClientMainWindow::show_start_settings() {
    const ClientSettings& s = start_settings_;
    form_->edit(n::kServerAddress).set_text(s.address);
    form_->edit(n::kServerPort).set_text(s.port);
    form_->edit(n::kNickname).set_text(s.nickname);
    form_->button(n::kAutoConnect).set_selection(s.auto_connect ? 1 : 0);
}

ClientSettings ClientMainWindow::current_settings() const {
    ClientSettings s = start_settings_;
    s.address = form_->edit(n::kServerAddress).text();
    s.port = form_->edit(n::kServerPort).text();
    s.nickname = form_->edit(n::kNickname).text();
    s.avatar_url = globals_.own_avatar_url;
    s.auto_connect = form_->button(n::kAutoConnect).selection() != 0;
    s.lyrics.lyrics_preset_index = form_->combo(n::kPresetCombo).selected();
    s.lyrics.lyrics_font_index = form_->combo(n::kFontCombo).selected();
    s.lyrics.lyrics_size_index = form_->combo(n::kSizeCombo).selected();
    s.lyrics.lyrics_bold = form_->combo(n::kBoldCombo).selected() == 1;
    return s;
}

void ClientMainWindow::write_settings() {
    // The server ended this client, or the file was never read: pz.ini keeps what it held.
    if (!options_.settings_file.empty() && !ended_by_server_ && !settings_unreadable_)
        write_client_settings(options_.settings_file, current_settings(), options_.log);
}

void ClientMainWindow::end_by_server() {
    // The listener is ended by the server: nothing is asked and pz.ini is not written.
    ended_by_server_ = true;
    form_->close();
}

void ClientMainWindow::close_chrome() {
    tray_->hide();
    ui::close_tip();
    if (profile_) profile_->close();
}

void ClientMainWindow::close_client_main_window() {
    form_->close();
}

void ClientMainWindow::minimize_to_tray() {
    ui::minimize_to_tray(*form_, *tray_);
}

void ClientMainWindow::handle_tray_event(int event) {
    ui::handle_tray_event(*form_, *tray_, *tray_menu_, event);
}

void ClientMainWindow::load_picture(std::string_view picture_box, const std::string& url) {
    auto it = picture_requests_.find(picture_box);
    if (it == picture_requests_.end())
        it = picture_requests_.emplace(std::string(picture_box), 0).first;
    const int request = ++it->second;
    const std::string box(picture_box);
    globals_.fetcher->fetch_picture(url, token(), [this, box, request](const FetchResult& r) {
        // A newer picture asked for meanwhile wins, whichever answer comes first.
        auto current = picture_requests_.find(box);
        if (current == picture_requests_.end() || current->second != request) return;
        form_->picture(box).set_image_bytes(r.ok() ? std::string_view(r.bytes)
                                                   : std::string_view());
    });
}

void ClientMainWindow::open_profile_window() {
    if (profile_ && !profile_->closed()) {
        profile_->show();
        return;
    }
    profile_ = std::make_unique<ProfileWindow>(*this);
    profile_->show();
}

void ClientMainWindow::profile_window_closed() {
    // The window may be in one of its own handlers: it goes at the next pass.
    runtime::after(0, token(), [this] {
        if (profile_ && profile_->closed()) profile_.reset();
    });
}

}  // namespace quarvel

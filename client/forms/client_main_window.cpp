#include "client/forms/client_main_window.h"

#include <utility>

#include "client/core/control_font.h"
#include "client/core/lyrics/colour_presets.h"
#include "client/core/service_addresses.h"
#include "client/core/text_values.h"
#include "client/forms/client_main_form.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_music_view.h"
#include "client/forms/client_pictures.h"
#include "client/forms/profile_window.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window_behaviours.h"

namespace quarvel {

namespace n = main_names;

namespace {

constexpr std::string_view kInstanceRefused = "客户端已打开！请勿重复打开！";
constexpr std::string_view kLyricsWelcome = "欢迎进入点歌客户端";

}  // namespace

ClientMainWindow::ClientMainWindow(ClientGlobals& globals, ClientWindowOptions options,
                                   ClientHooks hooks)
    : globals_(globals),
      options_(std::move(options)),
      hooks_(std::move(hooks)),
      form_((client_pictures::register_client_pictures(),
             std::make_unique<ui::FormWindow>(client_main_form()))),
      tray_(std::make_unique<ui::TrayIcon>(client_pictures::kAppIcon)) {
    // Boxes shown without a window around them (a second client's refusal) look like the rest.
    ui::set_program_theme(ui::Theme::Dark);
    tray_->set_tip("QuarvelClient！");
    tray_->set_handler([this](int event) { handle_tray_event(event); });
    form_->set_destroy_handler([this] { shutdown_main_window(); });
    bind_controls();
    init_main_window();
    if (refused_) {
        form_->close();
        return;
    }
    music_view_ = std::make_unique<ClientMusicView>(*this);
}

ClientMainWindow::~ClientMainWindow() {
    if (!form_->closed()) form_->close();
    shutdown_main_window();  // once only; close() may already have run it
    lifetime_.renew();
    profile_.reset();
    music_view_.reset();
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
            if (options_.log) options_.log("无法使用单实例锁文件：" + options_.lock_file.string());
            return true;
        case InstanceLock::Result::kHeldElsewhere:
            break;
    }
    ui::message_box(kInstanceRefused);
    return false;
}

void ClientMainWindow::init_main_window() {
    if (!ensure_single_instance()) {
        refused_ = true;
        return;
    }
    ClientGlobals& g = globals_;
    g.client_version = std::string(kClientVersion);
    g.request_gate.server_vip_type = std::string(kOrdinaryVipType);
    g.own_avatar_url.clear();
    g.admin_name.clear();
    for (const PanelPlace& p : client_panel_places()) form_->control(p.name).move(p.left, p.top);
    g.ui_font_12 = make_control_font(kFontFace, 12);
    g.ui_font_14 = make_control_font(kFontFace, 14);
    g.ui_font_20 = make_control_font(kFontFace, 20);
    g.request_gate.first_request = true;
    setup_main_lists();

    // The file is read once; the service addresses are needed from the update check on, the
    // rest is applied below in its place.
    const bool file_found = !options_.settings_file.empty() &&
                            read_client_settings(options_.settings_file, start_settings_);
    if (!file_found) start_settings_ = ClientSettings::defaults();
    g.services = service_addresses_from(start_settings_, options_.log);
    if (g.music) g.music->set_base_url(g.services.music.base_url());

    if (hooks_.check_for_update) hooks_.check_for_update(*this);
    if (hooks_.lyrics.create) hooks_.lyrics.create(*this);
    build_popup_menus();
    apply_start_settings(file_found);

    if (!g.own_avatar_url.empty()) load_picture(n::kAvatar, g.own_avatar_url);

    set_lyrics_font();
    if (colour_preset(g.lyrics.lyrics_preset_index) && hooks_.lyrics.apply_preset)
        hooks_.lyrics.apply_preset(*this, g.lyrics.lyrics_preset_index);
    if (hooks_.lyrics.set_text) hooks_.lyrics.set_text(*this, std::string(kLyricsWelcome));
    if (hooks_.lyrics.hide) hooks_.lyrics.hide(*this);
    form_->combo(n::kPresetCombo).set_selected(g.lyrics.lyrics_preset_index);
    form_->combo(n::kFontCombo).set_selected(g.lyrics.lyrics_font_index);
    form_->combo(n::kSizeCombo).set_selected(g.lyrics.lyrics_size_index);
    form_->combo(n::kBoldCombo).set_selected(g.lyrics.lyrics_bold ? 1 : 0);

    if (!g.admin_name.empty()) {
        auto add_bubble = [this](const FetchResult& avatar) {
            if (hooks_.add_admin_bubble) {
                hooks_.add_admin_bubble(*this, avatar.ok() ? avatar.bytes : Bytes(),
                                        globals_.admin_name, globals_.admin_notice);
            }
        };
        g.fetcher->fetch_picture(g.admin_avatar_url, token(), add_bubble);
    }
}

void ClientMainWindow::apply_start_settings(bool file_found) {
    ClientGlobals& g = globals_;
    const ClientSettings& s = start_settings_;
    form_->edit(n::kServerAddress).set_text(s.address);
    form_->edit(n::kServerPort).set_text(s.port);
    form_->edit(n::kNickname).set_text(s.nickname);
    g.own_avatar_url = s.avatar_url;
    form_->button(n::kAutoConnect).set_selection(s.auto_connect ? 1 : 0);
    g.lyrics = s.lyrics;
    ui::Control panel = form_->control(n::kSettingsPanel);
    if (!file_found || !s.auto_connect) {
        panel.set_visible(true);
        return;
    }
    int port = text_to_int(form_->edit(n::kServerPort).text());
    std::string address = form_->edit(n::kServerAddress).text();
    if (hooks_.connect_to_server) {
        hooks_.connect_to_server(*this, port, address, true);
    } else {
        panel.set_visible(true);
    }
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

void ClientMainWindow::shutdown_main_window() {
    // A refused second client ends without writing pz.ini.
    if (shut_down_ || refused_) return;
    shut_down_ = true;
    if (globals_.link_client) globals_.link_client->disconnect();
    if (globals_.audio_player) globals_.audio_player->free();
    // The server ended this client: pz.ini keeps what it held.
    if (!options_.settings_file.empty() && !ended_by_server_)
        write_client_settings(options_.settings_file, current_settings(), options_.log);
    tray_->hide();
    ui::close_tip();
    if (profile_) profile_->close();
    if (music_view_) music_view_->close_windows();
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

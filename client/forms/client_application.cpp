#include "client/forms/client_application.h"

#include <filesystem>
#include <utility>

#include "client/core/chat/emoticon_sets.h"
#include "client/core/control_font.h"
#include "client/core/music/desktop_folder.h"
#include "client/core/service_addresses.h"
#include "client/forms/client_main_names.h"
#include "platform/audio/audio_output.h"
#include "platform/runtime/window_poster.h"

namespace quarvel {

namespace n = main_names;

namespace {

// The emoticon sets' addresses travel beside the program, as pz.ini does.
std::filesystem::path emoticon_file(const ClientWindowOptions& options) {
    return options.settings_file.empty() ? std::filesystem::path(kEmoticonFile)
                                         : options.settings_file.parent_path() / kEmoticonFile;
}

std::unique_ptr<LyricsDisplay> lyrics_display(ClientAppOptions& options) {
    if (options.lyrics) return std::move(options.lyrics);
    return std::make_unique<DesktopLyricsDisplay>();
}

}  // namespace

ClientApplication::ClientApplication(ClientGlobals& globals, ClientAppOptions options)
    : globals_(globals),
      window_(globals, options.window),
      lyrics_(lyrics_display(options)),
      lyrics_view_(window_, *lyrics_),
      link_view_(window_, *lyrics_),
      playback_view_(window_, *lyrics_),
      chat_view_(window_),
      music_view_(window_),
      sender_(*globals.link_client),
      chat_(globals, sender_, chat_view_, measurer_, std::move(options.local_time)),
      room_(link_view_),
      labels_(link_view_),
      comments_(chat_, labels_, link_view_),
      playback_(globals, sender_, chat_, playback_view_, runtime::make_window_poster(),
                std::move(options.in_step)),
      link_(*globals.link_client, sender_, link_view_, chat_, room_, labels_, comments_, playback_),
      music_(music_view_, room_, sender_, runtime::make_window_poster(),
             globals.services.music.base_url(), desktop_folder()),
      link_controls_(window_, link_view_, link_, comments_),
      chat_controls_(window_, chat_),
      chat_input_(window_, chat_, emoticon_file(options.window)),
      music_controls_(window_, music_view_, music_) {
    window_.form().bind(n::kSoundSwitch, ui::EventKind::Click,
                        [this](const ui::UiEvent&) { playback_.toggle_sound(); });
    if (options.update) update_.emplace(std::move(*options.update));
    window_.form().set_destroy_handler([this] { shutdown_main_window(); });
}

ClientApplication::~ClientApplication() {
    window_.close_client_main_window();
    // Nothing waiting in the dispatcher reaches a core or a view that is going.
    link_.close();
    life_.renew();
}

bool ClientApplication::start() {
    init_main_window();
    if (window_.refused()) {
        window_.close_client_main_window();
        return false;
    }
    if (update_) update_->main_window_started(window_);
    // A finished update ends the program here, its settings read and written back.
    return !window_.form().closed();
}

void ClientApplication::init_main_window() {
    if (!window_.ensure_single_instance()) return;
    if (const std::string problem = audio_sink_setting_problem(); !problem.empty())
        if (window_.options().log) window_.options().log(problem);
    ClientGlobals& g = globals_;
    g.client_version = std::string(kClientVersion);
    g.own_avatar_url.clear();
    g.admin_name.clear();
    window_.place_panels();
    g.ui_font_12 = make_control_font(kFontFace, 12);
    g.ui_font_14 = make_control_font(kFontFace, 14);
    g.ui_font_20 = make_control_font(kFontFace, 20);
    link_controls_.start();
    window_.setup_main_lists();

    // The file is read once; the service addresses are needed from the update check on, the
    // rest is applied below in its place.
    const bool file_found = window_.read_start_settings();
    g.services = service_addresses_from(window_.start_settings(), window_.options().log);
    music_.set_base_url(g.services.music.base_url());

    if (update_) update_->check_for_update(window_);
    // The lyrics window at its default size.
    lyrics_->create();
    window_.build_popup_menus([this](const ui::UiEvent& e) { handle_menu_command(e); });
    apply_start_settings(file_found);

    if (!g.own_avatar_url.empty()) window_.load_picture(n::kAvatar, g.own_avatar_url);
    lyrics_view_.show_start_look();
    if (!g.admin_name.empty()) show_admin_notice();
}

void ClientApplication::apply_start_settings(bool file_found) {
    const ClientSettings& s = window_.start_settings();
    window_.show_start_settings();
    globals_.own_avatar_url = s.avatar_url;
    lyrics_view_.choices() = s.lyrics;
    if (!file_found || !s.auto_connect) {
        window_.form().control(n::kSettingsPanel).set_visible(true);
        return;
    }
    // Joining the room only to leave it at once for the update helps no one.
    if (update_ && update_->end_pending()) return;
    link_controls_.connect_at_start();
}

void ClientApplication::show_admin_notice() {
    globals_.fetcher->fetch_picture(
        globals_.admin_avatar_url, life_.token(), [this](const FetchResult& avatar) {
            chat_.room().add_text_bubble(kOtherSide, avatar.ok() ? avatar.bytes : Bytes(),
                                         globals_.admin_name, globals_.admin_notice);
        });
}

void ClientApplication::shutdown_main_window() {
    // A refused second client ends without writing pz.ini.
    if (window_.refused()) return;
    if (globals_.link_client) globals_.link_client->disconnect();
    if (globals_.audio_player) globals_.audio_player->free();
    window_.write_settings();
    window_.close_chrome();
    music_controls_.close_windows();
}

void ClientApplication::end_program() {
    if (update_) {
        update_->end_program();
    } else {
        window_.close_client_main_window();
    }
}

void ClientApplication::handle_menu_command(const ui::UiEvent& event) {
    const ClientMenuItems& m = window_.menu_items();
    const int id = event.item;
    if (id == m.lyrics_display) {
        lyrics_view_.switch_lyrics();
    } else if (id == m.about) {
        window_.show_about_box();
    } else if (id == m.exit) {
        window_.close_client_main_window();
    } else if (id == m.search_artist) {
        music_controls_.run_list_menu(ListMenuCommand::SearchArtist, SongList::Search);
    } else if (id == m.search_album) {
        music_controls_.run_list_menu(ListMenuCommand::SearchAlbum, SongList::Search);
    } else if (id == m.search_download) {
        music_controls_.run_list_menu(ListMenuCommand::Download, SongList::Search);
    } else if (id == m.track_artist) {
        music_controls_.run_list_menu(ListMenuCommand::SearchArtist, SongList::Tracks);
    } else if (id == m.track_album) {
        music_controls_.run_list_menu(ListMenuCommand::SearchAlbum, SongList::Tracks);
    } else if (id == m.track_download) {
        music_controls_.run_list_menu(ListMenuCommand::Download, SongList::Tracks);
    } else if (id == m.copy_picture) {
        window_.copy_playlist_picture();
    } else if (id == m.copy_text) {
        chat_controls_.copy_menu_element_text();
    } else if (id == m.delete_text || id == m.delete_card) {
        chat_controls_.delete_menu_row();
    } else if (id == m.clear_chat) {
        chat_controls_.clear_chat();
    }
}

}  // namespace quarvel

#include "client/forms/client_main.h"

#include <utility>

#include "client/forms/client_link_view.h"
#include "client/forms/client_lyrics_hooks.h"
#include "client/forms/client_main_window.h"
#include "client/forms/client_music_view.h"
#include "client/forms/client_playback_view.h"
#include "client/forms/client_update.h"
#include "platform/runtime/window_poster.h"
#include "platform/system/program_folder.h"
#include "platform/ui/stop_request.h"
#include "platform/ui/ui_application.h"
#include "toolkit/audio/audio_player.h"
#include "toolkit/json/json_document.h"

namespace quarvel {

namespace {

// Start hooks, once each, before the main window is loaded.
void run_start_hooks(const ClientHooks& hooks) {
    if (hooks.lyrics.init_module) hooks.lyrics.init_module();
    install_audio_library();
}

}  // namespace

ClientHooks make_client_hooks(ClientGlobals& globals) {
    ClientHooks hooks;
    // The desktop lyrics window.
    add_desktop_lyrics_hooks(hooks);
    // The server connection, the chat list and the chat input (setup_chat_list,
    // connect_to_server, toggle_server_connection, add_admin_bubble, chat_element_text,
    // delete_chat_row, clear_chat).
    std::shared_ptr<ClientLinkParts> link_parts = add_client_link_hooks(hooks, globals);
    // link_attached: in-step playback, the sound switch.
    add_in_step_playback_hooks(hooks, globals, std::move(link_parts),
                               runtime::make_window_poster());
    // check_for_update: the update check (attach_client_update, in client_main).
    // The music features: the search and playlist pages, the list menus' searches and the
    // song download, through the window's music side.
    hooks.open_search_page = [](ClientMainWindow& w) { w.music_view().open_search_page(); };
    hooks.open_playlist_page = [](ClientMainWindow& w) { w.music_view().open_playlist_page(); };
    hooks.search_songs = [](ClientMainWindow& w, const std::string& keyword, int /*page_size*/,
                            int page) {
        w.music_view().music().search.search_songs(keyword, page);
    };
    hooks.download_song = [](ClientMainWindow& w, std::string_view list, int row) {
        w.music_view().download_song(list, row);
    };
    return hooks;
}

void client_exit(std::unique_ptr<ClientGlobals>& globals) {
    free_client_globals(globals);
    free_json_module_globals();
}

int client_main(int argc, char** argv, ClientStartOptions options) {
    ui::UiApplication app(argc, argv);
    // From the start: Ctrl+C or a TERM closes the window the normal way, so the settings are
    // written as when the listener closes it, also during start-up.
    ui::catch_stop_signals();
    std::unique_ptr<ClientGlobals> globals = create_client_globals(runtime::make_window_poster());
    // The exit routine: runs when this function returns, after the window is gone.
    struct ExitRoutine {
        std::unique_ptr<ClientGlobals>& globals;
        ~ExitRoutine() { client_exit(globals); }
    } exit_routine{globals};

    ClientHooks hooks = make_client_hooks(*globals);
    run_start_hooks(hooks);

    ClientWindowOptions window_options;
    std::filesystem::path folder =
        options.run_directory.empty() ? program_folder() : options.run_directory;
    window_options.settings_file = folder / std::string(kClientSettingsFile);
    window_options.lock_file =
        options.lock_file.empty() ? default_instance_lock_path() : options.lock_file;
    // Made before the window: its download may still run, and end the program, once the
    // window is up.
    ClientUpdateOptions update_options;
    update_options.folder = folder;
    update_options.poster = runtime::make_window_poster();
    ClientUpdate update(std::move(update_options));
    attach_client_update(hooks, update);
    // Also while the update window holds start-up or a box waits for its answer: those are
    // dismissed first, and a download still running is ended with the program (its partial
    // file goes with it).
    ui::StopWatch stop_watch([&update] { update.end_program(); });
    ClientMainWindow window(*globals, std::move(window_options), std::move(hooks));
    // A second client ends here, before its window was ever shown.
    if (window.refused()) return 0;
    update.main_window_started(window);
    if (window.form().closed()) return 0;  // a finished update ended the program at start-up
    window.show();
    return app.run();
}

}  // namespace quarvel

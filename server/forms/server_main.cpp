#include "server/forms/server_main.h"

#include "platform/audio/media_player.h"
#include "platform/runtime/window_poster.h"
#include "platform/system/program_folder.h"
#include "platform/ui/stop_request.h"
#include "platform/ui/ui_application.h"
#include "platform/ui/window_behaviours.h"
#include "server/core/secret_box.h"
#include "server/core/song_player.h"
#include "server/forms/server_about.h"
#include "server/forms/server_account_view.h"
#include "server/forms/server_link_view.h"
#include "server/forms/server_playback_view.h"
#include "server/forms/server_speech_view.h"
#include "server/forms/server_task_view.h"
#include "server/forms/server_update.h"
#include "toolkit/audio/audio_player.h"
#include "toolkit/fetch/fetcher.h"
#include "toolkit/json/json_document.h"

namespace quarvel {

namespace {

void run_start_hooks() {
    for (const StartHook& hook : server_start_hooks()) hook.run();
}

}  // namespace

std::vector<StartHook> server_start_hooks() {
    // The audio library is put in place first, before anything could play.
    return {{"install_audio_library", install_audio_library},
            {"init_module_b", ui::init_module_b},
            {"init_module_c", ui::init_module_c}};
}

ServerHooks make_server_hooks(ServerGlobals& /*globals*/) {
    ServerHooks hooks;
    // check_for_server_update: the update check (attach_server_update, in server_main).
    // player_state, free_audio_library: playback (set when it is made; speech wraps the
    // latter).
    // delete_selected_task: the timed tasks (set when they are made).
    hooks.show_about = [](ServerMainWindow& window) { show_server_about(window); };
    return hooks;
}

void server_exit(std::unique_ptr<ServerGlobals>& globals) {
    free_server_globals(globals);
    free_json_module_globals();
}

int server_main(int argc, char** argv) {
    ui::UiApplication app(argc, argv);
    // From the start: Ctrl+C or a TERM closes the window the normal way, so the settings are
    // written and the service stops as when the operator closes it, also during start-up.
    ui::catch_stop_signals();
    std::unique_ptr<ServerGlobals> globals = create_server_globals();
    // The exit routine: runs when this function returns, after the window is gone.
    struct ExitRoutine {
        std::unique_ptr<ServerGlobals>& globals;
        ~ExitRoutine() { server_exit(globals); }
    } exit_routine{globals};

    run_start_hooks();

    ServerWindowOptions options;
    options.settings_file = program_folder() / std::string(kServerSettingsFile);
    options.key_folder = SecretBox::default_key_folder();
    // Made before the window: its download may still run, and end the program, once the
    // window is up.
    ServerUpdateOptions update_options;
    update_options.folder = program_folder();
    update_options.poster = runtime::make_window_poster();
    ServerUpdate update(std::move(update_options));
    ServerHooks hooks = make_server_hooks(*globals);
    attach_server_update(hooks, update);
    // Also while the update window holds start-up or a box waits for its answer: those are
    // dismissed first, and a download still running is ended with the program.
    ui::StopWatch stop_watch([&update] { update.end_program(); });
    // Made before the window so they are still there when the window's close stops the link,
    // stops what is being said, closes the login window and frees the audio library through
    // them.
    const WindowPoster poster = runtime::make_window_poster();
    Fetcher fetcher(poster);  // the account's avatar
    std::unique_ptr<LinkService> link_service;
    std::unique_ptr<Playback> playback;
    std::unique_ptr<TimedTasks> timed_tasks;
    std::unique_ptr<ServerSpeech> speech;
    std::unique_ptr<ServerAccount> account;
    ServerMainWindow window(*globals, std::move(options), std::move(hooks));
    link_service = make_link_service(window, poster, {});
    playback = make_playback(window, *link_service, make_audio_song_player(*globals->audio_player),
                             poster);
    timed_tasks = make_timed_tasks(window, *link_service, *playback, *globals->media_player);
    speech = make_server_speech(window, *link_service, *playback, *globals->media_player, poster);
    account = make_server_account(window, *link_service, fetcher, poster);
    update.main_window_started(window);
    if (window.form().closed()) return 0;  // a finished update ended the program at start-up
    window.show();
    return app.run();
}

}  // namespace quarvel

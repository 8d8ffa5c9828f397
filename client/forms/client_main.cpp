#include "client/forms/client_main.h"

#include <optional>
#include <string>
#include <utility>

#include "client/forms/client_application.h"
#include "platform/runtime/free_memory_clock.h"
#include "platform/runtime/window_poster.h"
#include "platform/system/memory_release.h"
#include "platform/system/open_file_limit.h"
#include "platform/system/program_folder.h"
#include "platform/ui/stop_request.h"
#include "platform/ui/ui_application.h"
#include "toolkit/audio/audio_player.h"
#include "toolkit/json/json_document.h"

namespace quarvel {

namespace {

std::string client_usage() {
    const std::string settings = (program_folder() / std::string(kClientSettingsFile)).string();
    return "Usage: QuarvelClient [--help | --version]\n"
           "\n"
           "The listener's song-request client: it connects to a QuarvelServer, searches and\n"
           "requests songs, chats, and plays the server's song in step. It opens its main\n"
           "window, so it needs a graphical display (DISPLAY or WAYLAND_DISPLAY).\n"
           "\n"
           "Settings: " +
           settings +
           "\n"
           "  section [Wind], GBK text; read when the window opens, written when it closes.\n"
           "One client per user: the lock is " +
           default_instance_lock_path().string() +
           "\n"
           "  (a second client shows a box and ends; see the README for two on one machine).\n"
           "Log: what the client has to say goes to standard error after \"QuarvelClient: \".\n"
           "Environment:\n"
           "  QUARVEL_AUDIO_SINK  not set or pulse: the PulseAudio sound server; when none\n"
           "                      answers, the sound switch shows its sound-card box;\n"
           "                      null: a silent output that keeps time (no sound server needed)\n"
           "Options:\n"
           "  -h, --help   print this and exit\n"
           "  --version    print the version and exit\n";
}

}  // namespace

void client_exit(std::unique_ptr<ClientGlobals>& globals) {
    free_client_globals(globals);
    free_json_module_globals();
}

int client_main(int argc, char** argv, ClientStartOptions options) {
    if (std::optional<int> done =
            ui::answer_before_start(argc, argv, "QuarvelClient", client_usage(),
                                    "QuarvelClient " + std::string(kClientVersion)))
        return *done;
    // Before anything opens a file: the window system, threads and sockets all take descriptors.
    raise_open_file_limit();
    set_heap_thresholds();
    ui::UiApplication app(argc, argv, "QuarvelClient");
    // What a burst of large buffers left free in the heaps goes back after a moment's rest.
    runtime::FreeMemoryClock free_memory;
    // From the start: Ctrl+C or a TERM closes the window the normal way, so the settings are
    // written as when the listener closes it, also during start-up.
    ui::catch_stop_signals();
    std::unique_ptr<ClientGlobals> globals = create_client_globals(runtime::make_window_poster());
    // The exit routine: runs when this function returns, after the window is gone.
    struct ExitRoutine {
        std::unique_ptr<ClientGlobals>& globals;
        ~ExitRoutine() { client_exit(globals); }
    } exit_routine{globals};
    install_audio_library();

    const std::filesystem::path folder =
        options.run_directory.empty() ? program_folder() : options.run_directory;
    ClientAppOptions client_options;
    client_options.window.settings_file = folder / std::string(kClientSettingsFile);
    client_options.window.lock_file =
        options.lock_file.empty() ? default_instance_lock_path() : options.lock_file;
    ClientUpdateOptions update;
    update.folder = folder;
    update.poster = runtime::make_window_poster();
    client_options.update = std::move(update);
    ClientApplication client(*globals, std::move(client_options));
    // Also while the update window holds start-up or a box waits for its answer: those are
    // dismissed first, and a download still running is ended with the program (its partial
    // file goes with it).
    ui::StopWatch stop_watch([&client] { client.end_program(); });
    // A second client ends here, before its window was ever shown; so does a client whose
    // finished update ended it during start-up.
    if (!client.start()) return 0;
    client.show();
    return app.run();
}

}  // namespace quarvel

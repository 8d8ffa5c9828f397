#include "server/forms/server_main.h"

#include <optional>
#include <string>
#include <utility>

#include "platform/runtime/free_memory_clock.h"
#include "platform/system/memory_release.h"
#include "platform/system/open_file_limit.h"
#include "platform/system/program_folder.h"
#include "platform/ui/stop_request.h"
#include "platform/ui/ui_application.h"
#include "server/core/secret_box.h"
#include "server/forms/server_application.h"
#include "toolkit/audio/audio_player.h"
#include "toolkit/json/json_document.h"

namespace quarvel {

namespace {

std::string server_usage() {
    const std::string settings = (program_folder() / std::string(kServerSettingsFile)).string();
    return "Usage: QuarvelServer [--help | --version]\n"
           "\n"
           "The song-request server: it runs on the machine with the loudspeakers, takes the\n"
           "listeners' clients over TCP, keeps the request queue and plays the songs. It opens\n"
           "its main window, so it needs a graphical display (DISPLAY or WAYLAND_DISPLAY).\n"
           "\n"
           "Settings: " +
           settings +
           "\n"
           "  section [Wind], GBK text; read when the window opens, written when it closes.\n"
           "  The service listens on its 端口 (800 when empty). With the server closed, change a\n"
           "  key from a shell: bash scripts/set-ini-key.sh " +
           settings +
           " 端口 18260\n"
           "Log: every line of the log box also goes to standard error after \"QuarvelServer: \".\n"
           "Environment:\n"
           "  QUARVEL_AUDIO_SINK  pulse: the PulseAudio sound server only; null: a silent output\n"
           "                      that keeps time; not set: the sound server when one answers,\n"
           "                      else the silent output (the log says so)\n"
           "Options:\n"
           "  -h, --help   print this and exit\n"
           "  --version    print the version and exit\n";
}

}  // namespace

void server_exit(std::unique_ptr<ServerGlobals>& globals) {
    free_server_globals(globals);
    free_json_module_globals();
}

int server_main(int argc, char** argv) {
    if (std::optional<int> done =
            ui::answer_before_start(argc, argv, "QuarvelServer", server_usage(),
                                    "QuarvelServer " + std::string(kServerVersion)))
        return *done;
    // Before anything opens a file: the window system, threads and sockets all take descriptors.
    raise_open_file_limit();
    set_heap_thresholds();
    ui::UiApplication app(argc, argv, "QuarvelServer");
    // What a burst of large buffers left free in the heaps goes back after a moment's rest.
    runtime::FreeMemoryClock free_memory;
    // From the start: Ctrl+C or a TERM closes the window the normal way, so the settings are
    // written and the service stops as when the operator closes it, also during start-up.
    ui::catch_stop_signals();
    std::unique_ptr<ServerGlobals> globals = create_server_globals();
    // The exit routine: runs when this function returns, after the window is gone.
    struct ExitRoutine {
        std::unique_ptr<ServerGlobals>& globals;
        ~ExitRoutine() { server_exit(globals); }
    } exit_routine{globals};
    // Before anything could play.
    install_audio_library();

    ServerApplicationOptions options;
    options.window.settings_file = program_folder() / std::string(kServerSettingsFile);
    options.window.key_folder = SecretBox::default_key_folder();
    options.update.folder = program_folder();
    ServerApplication server(*globals, std::move(options));
    if (!server.start()) return 0;  // a finished update ended the program at start-up
    return app.run();
}

}  // namespace quarvel

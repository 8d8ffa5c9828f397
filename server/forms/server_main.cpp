#include "server/forms/server_main.h"

#include <string>
#include <utility>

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

void server_exit(std::unique_ptr<ServerGlobals>& globals) {
    free_server_globals(globals);
    free_json_module_globals();
}

int server_main(int argc, char** argv) {
    // Before anything opens a file: the window system, threads and sockets all take descriptors.
    raise_open_file_limit();
    release_large_blocks_at_once();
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

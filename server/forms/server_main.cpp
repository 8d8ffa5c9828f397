#include "server/forms/server_main.h"

#include <filesystem>
#include <system_error>

#include "platform/ui/ui_application.h"
#include "platform/ui/window_behaviours.h"
#include "server/core/secret_box.h"

namespace quarvel {

namespace {

// The program's own folder: settings live beside the program, wherever it was started from.
std::filesystem::path run_directory() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

// Start hooks, once each, before the main window is loaded. The audio library's installation
// runs first here once the audio player exists.
void run_start_hooks() {
    ui::init_module_b();
    ui::init_module_c();
}

}  // namespace

ServerHooks make_server_hooks(ServerGlobals& /*globals*/) {
    ServerHooks hooks;
    // toggle_server: the link service.
    // check_for_server_update: the update check.
    // request_speech_token: the speech service.
    // menu_command: the link service's command routine for the four menus.
    // player_state, stop_link_service, free_audio_library: the player and the link service.
    return hooks;
}

void server_exit(std::unique_ptr<ServerGlobals>& globals) {
    free_server_globals(globals);
    // The JSON library's own globals are freed here once the JSON document is in use.
}

int server_main(int argc, char** argv) {
    ui::UiApplication app(argc, argv);
    std::unique_ptr<ServerGlobals> globals = create_server_globals();
    // The exit routine: runs when this function returns, after the window is gone.
    struct ExitRoutine {
        std::unique_ptr<ServerGlobals>& globals;
        ~ExitRoutine() { server_exit(globals); }
    } exit_routine{globals};

    run_start_hooks();

    ServerWindowOptions options;
    options.settings_file = run_directory() / std::string(kServerSettingsFile);
    options.key_folder = SecretBox::default_key_folder();
    ServerMainWindow window(*globals, std::move(options), make_server_hooks(*globals));
    window.show();
    return app.run();
}

}  // namespace quarvel

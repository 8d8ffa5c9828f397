#pragma once
// The entry of QuarvelServer: start-up in its fixed order, the message loop, and the exit
// routine that frees the global objects.

#include <memory>
#include <string_view>
#include <vector>

#include "server/core/server_globals.h"
#include "server/forms/server_main_window.h"

namespace quarvel {

int server_main(int argc, char** argv);

// A start hook: run once after the global objects exist and before the main window loads.
struct StartHook {
    std::string_view name;
    int (*run)();
};
// The start hooks in the order they run.
std::vector<StartHook> server_start_hooks();

// Frees the global objects when the program ends.
void server_exit(std::unique_ptr<ServerGlobals>& globals);

// The hooks through which features plug into the main window; features add themselves here.
ServerHooks make_server_hooks(ServerGlobals& globals);

}  // namespace quarvel

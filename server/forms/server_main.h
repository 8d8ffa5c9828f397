#pragma once
// The entry of QuarvelServer: start-up in its fixed order, the message loop, and the exit
// routine that frees the global objects.

#include <memory>

#include "server/core/server_globals.h"
#include "server/forms/server_main_window.h"

namespace quarvel {

int server_main(int argc, char** argv);

// Frees the global objects when the program ends.
void server_exit(std::unique_ptr<ServerGlobals>& globals);

// The hooks through which features plug into the main window; features add themselves here.
ServerHooks make_server_hooks(ServerGlobals& globals);

}  // namespace quarvel

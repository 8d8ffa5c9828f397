#pragma once
// The entry of QuarvelServer: start-up in its fixed order, the application and its message
// loop, and the exit routine that frees the global objects.

#include <memory>

#include "server/core/server_globals.h"

namespace quarvel {

int server_main(int argc, char** argv);

// Frees the global objects when the program ends.
void server_exit(std::unique_ptr<ServerGlobals>& globals);

}  // namespace quarvel

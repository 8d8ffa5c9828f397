#pragma once
// The entry of QuarvelClient: the global objects, the program object with its start-up in the
// fixed order, the message loop, and the exit routine that frees the global objects.

#include <filesystem>
#include <memory>

#include "client/core/client_globals.h"

namespace quarvel {

struct ClientStartOptions {
    std::filesystem::path run_directory;  // where pz.ini lives; empty: the program's own folder
    std::filesystem::path lock_file;      // empty: the user's lock file
};

int client_main(int argc, char** argv, ClientStartOptions options = {});

// Frees the global objects when the program ends.
void client_exit(std::unique_ptr<ClientGlobals>& globals);

}  // namespace quarvel

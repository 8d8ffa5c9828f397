#pragma once
// The folder of the running program: both programs keep their settings and their downloaded
// updates beside themselves, wherever they were started from.

#include <filesystem>

namespace quarvel {

// The folder that holds the program's file; the working folder when the system cannot say.
std::filesystem::path program_folder();

}  // namespace quarvel

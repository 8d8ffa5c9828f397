#pragma once
// Replaces a file's contents in one step: a reader sees either the old or the new file,
// never a half-written one, even when the program stops in the middle of writing.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// Writes `bytes` to a temporary file beside `path`, flushes it and renames it over `path`.
// A new file gets `new_mode`; an existing file keeps its mode. False on any failure, in which
// case `path` is unchanged and `error`, when given, holds the system's error number.
bool write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                           unsigned new_mode = 0644, int* error = nullptr);

// A writer stopped in the middle (killed, or the machine went down) leaves its temporary file
// beside `path`. This removes those of `path`: regular files named exactly as the writer names
// them (".<file name>." and six letters or digits) that no writer holds at the moment (a writer
// keeps a lock on its temporary until it is renamed). Returns the names removed.
std::vector<std::string> remove_stale_temporaries(const std::filesystem::path& path);

}  // namespace quarvel

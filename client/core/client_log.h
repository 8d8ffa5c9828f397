#pragma once
// Where the client says what went wrong when no window is there to show it (a settings file
// that cannot be written at close, a lock file that cannot be opened): one line at a time.

#include <functional>
#include <string>

namespace quarvel {

using ClientLog = std::function<void(const std::string& line)>;

// The program's own log: standard error, one line each.
void log_to_stderr(const std::string& line);

}  // namespace quarvel

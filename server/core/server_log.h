#pragma once
// The server's log outside its window: every line of the log box also goes to standard error,
// so it can be read from the terminal, or after a crash, when the window is gone.

#include <string_view>

namespace quarvel {

// Writes "QuarvelServer: <line>" and a newline to standard error. Line breaks inside the line
// (a listener's chat text may hold them) become blanks, so one log line stays one line.
void server_log_to_stderr(std::string_view line);

}  // namespace quarvel

#pragma once
// The server's log outside its window: every line of the log box also goes to standard error,
// so it can be read from the terminal, or after a crash, when the window is gone.

#include <string_view>

namespace quarvel {

// Writes "QuarvelServer: <line>" and a newline to standard error. Line breaks and other control
// characters inside the line (a listener's chat text may hold them) become blanks, so one log
// line stays one line and nothing a listener wrote drives the terminal.
void server_log_to_stderr(std::string_view line);

}  // namespace quarvel

#pragma once
// A program's log on standard error: what can still be read from the terminal, or after a
// crash, when no window is there to show it. Both programs write their lines through it.

#include <string_view>

namespace quarvel {

// Writes "<program>: <line>" and a newline to standard error as one piece, flushed at once.
// The line goes as it is; a caller that needs one line per entry removes its line breaks.
void log_line_to_stderr(std::string_view program, std::string_view line);

}  // namespace quarvel

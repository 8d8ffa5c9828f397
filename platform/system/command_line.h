#pragma once
// What a program's command line asks before anything else starts: --help and --version are
// answered on standard output, without a window or a display.

#include <optional>
#include <string_view>

namespace quarvel {

// Prints `usage` for --help (or -h) and `version` for --version, each followed by a newline.
// The status the program must end with when it printed one; nothing when it is to start.
std::optional<int> answer_command_line(int argc, char** argv, std::string_view usage,
                                       std::string_view version);

}  // namespace quarvel

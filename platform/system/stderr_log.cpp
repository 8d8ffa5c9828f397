#include "platform/system/stderr_log.h"

#include <cstdio>
#include <string>

namespace quarvel {

void log_line_to_stderr(std::string_view program, std::string_view line) {
    std::string text;
    text.reserve(program.size() + 2 + line.size() + 1);
    text.append(program).append(": ").append(line) += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace quarvel

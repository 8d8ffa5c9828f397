#include "server/core/server_log.h"

#include <cstdio>

namespace quarvel {

std::string server_stderr_line(std::string_view line) {
    std::string text = "QuarvelServer: ";
    text.reserve(text.size() + line.size() + 1);
    for (char c : line) text += (c == '\r' || c == '\n') ? ' ' : c;
    text += '\n';
    return text;
}

void server_log_to_stderr(std::string_view line) {
    const std::string text = server_stderr_line(line);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace quarvel

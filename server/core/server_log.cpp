#include "server/core/server_log.h"

#include <string>

#include "platform/system/stderr_log.h"

namespace quarvel {

void server_log_to_stderr(std::string_view line) {
    std::string one_line(line);
    for (char& c : one_line) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    log_line_to_stderr("QuarvelServer", one_line);
}

}  // namespace quarvel

#include "client/core/client_log.h"

#include "platform/system/stderr_log.h"

namespace quarvel {

void log_to_stderr(const std::string& line) {
    log_line_to_stderr("QuarvelClient", line);
}

}  // namespace quarvel

#include "server/core/server_log.h"

#include "base/text/display_text.h"
#include "platform/system/stderr_log.h"

namespace quarvel {

void server_log_to_stderr(std::string_view line) {
    log_line_to_stderr("QuarvelServer", display_safe_blanks(line));
}

}  // namespace quarvel

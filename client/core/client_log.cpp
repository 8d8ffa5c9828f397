#include "client/core/client_log.h"

#include <cstdio>

namespace quarvel {

void log_to_stderr(const std::string& line) {
    std::fprintf(stderr, "QuarvelClient: %s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace quarvel

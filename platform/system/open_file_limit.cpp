#include "platform/system/open_file_limit.h"

#include <sys/resource.h>

#include <fstream>

namespace quarvel {

std::size_t raise_open_file_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    rlim_t wanted = limit.rlim_max;
    if (wanted == RLIM_INFINITY) {
        // No hard limit: the kernel's per-process ceiling is the most it allows.
        std::ifstream in("/proc/sys/fs/nr_open");
        unsigned long long ceiling = 0;
        wanted = in >> ceiling && ceiling > 0 ? static_cast<rlim_t>(ceiling) : limit.rlim_cur;
    }
    if (wanted > limit.rlim_cur) {
        rlimit raised = limit;
        raised.rlim_cur = wanted;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? static_cast<std::size_t>(-1)
                                           : static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace quarvel

#pragma once
// Figures the benches read: percentiles of their samples, and what /proc tells of a process
// and of the bench's own threads.

#include <dirent.h>
#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace quarvel::bench {

// Nearest rank: the smallest value with at least p (0..1) of the values at or below it; 0 for
// none.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// A figure of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline long proc_status_kb(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    const std::string prefix = std::string(key) + ":";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    }
    return 0;
}

// From here the process's VmHWM counts anew; false when that is not allowed.
inline bool reset_peak(pid_t pid) {
    std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

// The bench's own threads and their names.
struct OwnThread {
    pid_t id;
    std::string name;
};
inline std::vector<OwnThread> own_threads() {
    std::vector<OwnThread> threads;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return threads;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        threads.push_back({static_cast<pid_t>(std::atoi(entry->d_name)), name});
    }
    closedir(dir);
    return threads;
}

// The ids of the bench's threads whose name starts with `prefix`.
inline std::vector<pid_t> threads_named(const std::string& prefix) {
    std::vector<pid_t> ids;
    for (const OwnThread& thread : own_threads()) {
        if (thread.name.rfind(prefix, 0) == 0) ids.push_back(thread.id);
    }
    return ids;
}

}  // namespace quarvel::bench

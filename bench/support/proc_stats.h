#pragma once
// Figures the benches read: percentiles of their samples, and what /proc tells of a process
// and of the bench's own threads.

#include <dirent.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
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

// Microseconds from `start` to now on the steady clock.
inline double us_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

// Settings that name services on a port where nothing answers: nothing is fetched, and nothing
// leaves the machine.
inline constexpr const char* kNoServicesSettings =
    "[Wind]\nmusic_host=127.0.0.1:9\nupdate_url=http://127.0.0.1:9/u.txt\n";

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

// CPU seconds (user + system) the calling thread has used.
inline double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// User + system CPU in clock ticks from a /proc stat file: /proc/<pid>/stat for a process,
// /proc/self/task/<tid>/stat for one of the bench's threads; 0 when it cannot be read.
inline long long proc_cpu_ticks(const std::string& stat_path) {
    std::ifstream in(stat_path);
    std::string line;
    std::getline(in, line);
    // The fields after the command's closing parenthesis (a name may hold blanks and
    // parentheses); utime and stime are the 12th and 13th of them.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    long long ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12) ticks += std::atoll(field.c_str());
    }
    return ticks;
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

// Prints the cost of the JSON library on the callers' path (UTF-8 bytes of a music-service
// answer -> JsonDocument::parse_utf8 -> tree -> freed) beside RapidJSON's UTF-8 parse of the
// same bytes in the same run, the peak memory a parsed document takes against its input, and
// the cost of path queries. Every figure is one line with its ratio, so the gap shows at once.

#include <malloc.h>
#include <rapidjson/document.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/text/text_encoding.h"
#include "bench_documents.h"
#include "toolkit/json/json_document.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best wall time of `run` in seconds over enough repetitions to last about `budget` seconds.
double best_seconds(const std::function<void()>& run, double budget = 1.0) {
    double best = 1e30, total = 0;
    int rounds = 0;
    while ((total < budget || rounds < 5) && rounds < 2000) {
        const auto start = Clock::now();
        run();
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::min(best, s);
        total += s;
        ++rounds;
    }
    return best;
}

volatile std::size_t g_sink = 0;

double mb_of(std::size_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// One timed figure against RapidJSON's time on the same bytes: ratio = RapidJSON's time / ours,
// so 1.00x or more means at least as fast as RapidJSON.
void print_timed(const char* document, const char* what, std::size_t bytes, double seconds,
                 double rapid_seconds) {
    std::printf("%-8s %-40s %8.2f ms %8.1f MB/s   speed vs RapidJSON %5.2fx\n", document, what,
                seconds * 1e3, mb_of(bytes) / seconds, rapid_seconds / seconds);
}

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') {
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
        }
    }
    return -1;
}

// Peak resident memory that `make` adds while it builds and holds a document, measured in a
// child process whose peak is reset first (so earlier runs do not count). Bytes; -1 when the
// system cannot tell.
long peak_bytes(const std::function<void()>& make) {
    std::fflush(stdout);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        malloc_trim(0);
        {
            std::ofstream clear("/proc/self/clear_refs");
            clear << "5";
        }
        const long before = status_kb("VmRSS");
        make();
        const long peak = status_kb("VmHWM");
        const long result = (before < 0 || peak < 0) ? -1 : (peak - before) * 1024;
        if (write(pipe_fds[1], &result, sizeof result) != sizeof result) _exit(1);
        _exit(0);
    }
    close(pipe_fds[1]);
    long result = -1;
    if (read(pipe_fds[0], &result, sizeof result) != sizeof result) result = -1;
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
}

void compare(const char* name, const std::string& utf8) {
    const std::size_t bytes = utf8.size();
    const quarvel::Bytes utf16 = quarvel::utf8_to_utf16(utf8);

    const double rapid = best_seconds([&] {
        rapidjson::Document doc;
        doc.Parse(utf8.data(), utf8.size());
        g_sink = g_sink + (doc.HasParseError() ? 0 : doc.MemberCount());
    });
    // RapidJSON again with its allocator on memory kept from round to round, as the library's
    // dropped blocks are kept for the next tree: a system where fresh pages are dear shows
    // that cost apart from the parsing itself.
    static std::vector<char> pool_memory(64u << 20);
    const double rapid_warm = best_seconds([&] {
        rapidjson::MemoryPoolAllocator<> pool(pool_memory.data(), pool_memory.size());
        rapidjson::Document doc(&pool);
        doc.Parse(utf8.data(), utf8.size());
        g_sink = g_sink + (doc.HasParseError() ? 0 : doc.MemberCount());
    });
    const double ours = best_seconds([&] {
        quarvel::JsonDocument doc;
        doc.parse_utf8(utf8);
        g_sink = g_sink + static_cast<std::size_t>(doc.get_count_utf16());
    });
    const double ours_utf16 = best_seconds([&] {
        quarvel::JsonDocument doc;
        doc.parse_utf16(utf16);
        g_sink = g_sink + static_cast<std::size_t>(doc.get_count_utf16());
    });
    // The same document object parsed again and again, as the programs' global documents are.
    quarvel::JsonDocument reused;
    const double ours_reused = best_seconds([&] {
        reused.parse_utf8(utf8);
        g_sink = g_sink + static_cast<std::size_t>(reused.get_count_utf16());
    });
    const double nlohmann_time = best_seconds([&] {
        const auto doc = nlohmann::json::parse(utf8);
        g_sink = g_sink + doc.size();
    });

    std::printf("\n%s: %.2f MB of UTF-8\n", name, mb_of(bytes));
    print_timed(name, "RapidJSON Document::Parse (UTF-8)", bytes, rapid, rapid);
    print_timed(name, "RapidJSON, pool memory kept warm", bytes, rapid_warm, rapid);
    print_timed(name, "JsonDocument::parse_utf8, tree freed", bytes, ours, rapid);
    print_timed(name, "JsonDocument::parse_utf8, document reused", bytes, ours_reused, rapid);
    print_timed(name, "JsonDocument::parse_utf16, tree freed", bytes, ours_utf16, rapid);
    print_timed(name, "nlohmann::json::parse", bytes, nlohmann_time, rapid);
    std::printf("%-8s %-40s %8.2f ms              speed vs warm RapidJSON %5.2fx\n", name,
                "JsonDocument::parse_utf8, tree freed", ours * 1e3, rapid_warm / ours);

    const long ours_peak = peak_bytes([&] {
        quarvel::JsonDocument doc;
        doc.parse_utf8(utf8);
        g_sink = g_sink + static_cast<std::size_t>(doc.get_count_utf16());
    });
    const long rapid_peak = peak_bytes([&] {
        rapidjson::Document doc;
        doc.Parse(utf8.data(), utf8.size());
        g_sink = g_sink + (doc.HasParseError() ? 0 : doc.MemberCount());
    });
    for (const auto& [what, peak] :
         {std::pair<const char*, long>{"JsonDocument peak memory", ours_peak},
          std::pair<const char*, long>{"RapidJSON peak memory", rapid_peak}}) {
        if (peak < 0) {
            std::printf("%-8s %-40s   (not measurable here)\n", name, what);
        } else {
            std::printf("%-8s %-40s %8.1f MB   %5.2fx the input\n", name, what,
                        mb_of(static_cast<std::size_t>(peak)),
                        static_cast<double>(peak) / static_cast<double>(bytes));
        }
    }
}

void path_queries() {
    const std::string utf8 = quarvel::bench::make_song_array(1000);
    quarvel::JsonDocument doc;
    if (!doc.parse_utf8(utf8)) {
        std::printf("song array did not parse\n");
        return;
    }
    std::printf("\nPath queries on {\"songs\":[1,000 songs of 5 artists]} (%.0f KB)\n",
                static_cast<double>(utf8.size()) / 1024.0);
    constexpr int kQueries = 20000;
    for (const int index : {0, 999}) {
        const std::string text = "songs[" + std::to_string(index) + "].ar[3].name";
        const quarvel::Bytes path = quarvel::utf8_to_utf16(text);
        const double query = best_seconds(
            [&] {
                for (int q = 0; q < kQueries; ++q)
                    g_sink = g_sink + doc.get_text_utf16(path).size();
            },
            0.3);
        std::printf("paths    get_text_utf16(\"%s\")%*s %8.0f ns\n", text.c_str(),
                    static_cast<int>(24 - text.size()), "", query / kQueries * 1e9);
    }
    // A whole walk as the callers do it: one path per element.
    const double walk = best_seconds([&] {
        const int count = doc.get_count_utf16(quarvel::utf8_to_utf16("songs"));
        for (int i = 0; i < count; ++i) {
            g_sink = g_sink + doc.get_text_utf16(quarvel::utf8_to_utf16(
                                                     "songs[" + std::to_string(i) + "].ar[3].name"))
                                  .size();
        }
    });
    std::printf("paths    walking all 1,000 songs one path each       %8.3f ms\n", walk * 1e3);
}

}  // namespace

int main() {
    compare("search", quarvel::bench::make_search_result(500 * 1024));
    compare("playlist", quarvel::bench::make_playlist(5 * 1024 * 1024));
    path_queries();
    return 0;
}

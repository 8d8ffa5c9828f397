// Prints the cost of the JSON library's parse (UTF-8 bytes of a music-service answer ->
// JsonDocument::parse_utf8 -> tree -> freed) beside RapidJSON's parse of the same bytes, like
// for like: the same work, in the same memory state, in the same run. Timings are
// taken as pairs, one of each in turn, so that a change of the shared machine's speed touches
// both; each figure is the median, and the ratio the median of the pairs' ratios.
//
//   warm   both on memory kept from round to round: RapidJSON's pool on a buffer kept, the
//          library's block cache raised to hold the whole tree
//   cold   one parse each in a fresh process, on pages the process has never touched
//   as run both as they come, parsed again and again in one process and freed each time: the
//          library gives its blocks back to the system (all but a small cache), RapidJSON
//          gives its memory to the C library's heap, which may keep it for the next round
//
// With the cold pairs, the resident memory of the fresh process: its peak above the start while
// the document is built, and what is still held once the document is freed, after one answer
// and after four. Among the other ways in, the path the client's music readers take: the
// answer converted to UTF-16, then JsonDocument::parse_utf16, the conversion timed with it.
//
//   json_parse_bench                            every figure
//   json_parse_bench --one ours|rapid FILE      one cold parse of FILE; figures on stdout

#include <fcntl.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/text/text_encoding.h"
#include "bench/support/programs.h"
#include "bench_documents.h"
#include "toolkit/json/json_arena.h"
#include "toolkit/json/json_document.h"

namespace {

using Clock = std::chrono::steady_clock;

volatile std::size_t g_sink = 0;

double seconds_of(const std::function<void()>& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double mb_of(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM"); -1 when the system cannot tell.
// Read without the heap, so that reading it leaves no block behind that could keep the heap
// from shrinking.
long status_kb(const char* field) {
    char text[8192];
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return -1;
    text[n] = '\0';
    const std::size_t length = std::strlen(field);
    for (const char* line = text; line && *line; line = std::strchr(line, '\n')) {
        if (*line == '\n') ++line;
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            return std::strtol(line + length + 1, nullptr, 10);
        }
    }
    return -1;
}

// ---- The two parses, as the callers make them ----

void parse_ours(const std::string& utf8) {
    quarvel::JsonDocument doc;
    doc.parse_utf8(utf8);
    g_sink = g_sink + static_cast<std::size_t>(doc.get_count_utf16());
}

void parse_rapid(const std::string& utf8) {
    rapidjson::Document doc;
    doc.Parse(utf8.data(), utf8.size());
    g_sink = g_sink + (doc.HasParseError() ? 0 : doc.MemberCount());
}

// ---- One cold parse in this fresh process (--one) ----

int run_one(const std::string& which, const char* path) {
    std::string utf8;
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        utf8 = bytes.str();
    }
    if (utf8.empty()) return 1;
    const bool ours = which == "ours";
    const auto parse = [&] { ours ? parse_ours(utf8) : parse_rapid(utf8); };
    const int clear = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (clear >= 0) {
        [[maybe_unused]] const ssize_t n = write(clear, "5", 1);  // the peak starts again here
        close(clear);
    }
    const long before = status_kb("VmRSS");
    const double seconds = seconds_of(parse);
    const long peak = status_kb("VmHWM");
    const long after_one = status_kb("VmRSS");
    for (int i = 0; i < 3; ++i) parse();
    const long after_four = status_kb("VmRSS");
    std::printf("%.9f %ld %ld %ld %ld\n", seconds, before, peak, after_one, after_four);
    return 0;
}

struct ColdRun {
    double seconds = 0;
    long before_kb = -1, peak_kb = -1, after_one_kb = -1, after_four_kb = -1;
};

// Runs this program again with --one and reads what it prints.
bool cold_run(const std::string& which, const std::string& file, ColdRun& out) {
    const quarvel::bench::Finished run =
        quarvel::bench::run_program({"/proc/self/exe", "--one", which, file});
    return run.status == 0 &&
           std::sscanf(run.output.c_str(), "%lf %ld %ld %ld %ld", &out.seconds, &out.before_kb,
                       &out.peak_kb, &out.after_one_kb, &out.after_four_kb) == 5;
}

// ---- Pairs ----

struct Pairs {
    std::vector<double> ours, theirs, ratio;

    void add(double a, double b) {
        ours.push_back(a);
        theirs.push_back(b);
        if (b > 0) ratio.push_back(a / b);
    }
};

// Pairs of `a` and `b` in turn (the first of a pair alternating), for about `budget` seconds,
// at least `least` pairs; the first pair warms up and is left out.
Pairs time_pairs(const std::function<void()>& a, const std::function<void()>& b, double budget,
                 int least = 11) {
    Pairs pairs;
    double spent = 0;
    for (int round = 0; round < 2001 && (spent < budget || round <= least); ++round) {
        double ta, tb;
        if (round % 2) {
            tb = seconds_of(b);
            ta = seconds_of(a);
        } else {
            ta = seconds_of(a);
            tb = seconds_of(b);
        }
        spent += ta + tb;
        if (round > 0) pairs.add(ta, tb);
    }
    return pairs;
}

void print_pairs(const char* what, const Pairs& p, const char* theirs = "RapidJSON") {
    std::printf("  %-50s ours %8.2f ms, %s %8.2f ms: ours takes %5.2fx (%zu pairs)\n", what,
                median(p.ours) * 1e3, theirs, median(p.theirs) * 1e3, median(p.ratio),
                p.ratio.size());
}

void compare(const char* name, const std::string& utf8) {
    std::printf("\n%s: %.2f MB of UTF-8\n", name, mb_of(static_cast<double>(utf8.size())));

    // Warm: memory kept from round to round by both.
    const std::size_t default_cache = quarvel::JsonArena::block_cache_limit();
    quarvel::JsonArena::set_block_cache_limit(std::size_t{256} << 20);
    static std::vector<char> pool_memory(std::size_t{128} << 20);
    const Pairs warm = time_pairs(
        [&] { parse_ours(utf8); },
        [&] {
            rapidjson::MemoryPoolAllocator<> pool(pool_memory.data(), pool_memory.size());
            rapidjson::Document doc(&pool);
            doc.Parse(utf8.data(), utf8.size());
            g_sink = g_sink + (doc.HasParseError() ? 0 : doc.MemberCount());
        },
        2.0);
    quarvel::JsonArena::set_block_cache_limit(default_cache);

    // Cold: a fresh process for each parse.
    char path[] = "/tmp/json_parse_bench_XXXXXX";
    const int fd = mkstemp(path);
    bool written =
        fd >= 0 && write(fd, utf8.data(), utf8.size()) == static_cast<ssize_t>(utf8.size());
    if (fd >= 0) close(fd);
    Pairs cold;
    std::vector<ColdRun> cold_ours, cold_rapid;
    for (int i = 0; written && i < 10; ++i) {
        ColdRun a, b;
        const bool ok = i % 2 ? (cold_run("rapid", path, b) && cold_run("ours", path, a))
                              : (cold_run("ours", path, a) && cold_run("rapid", path, b));
        if (!ok) {
            written = false;
            break;
        }
        if (i == 0) continue;  // the program's own first start, with its files not yet cached
        cold.add(a.seconds, b.seconds);
        cold_ours.push_back(a);
        cold_rapid.push_back(b);
    }
    unlink(path);

    // As run: both as they come, every tree freed.
    const Pairs as_run = time_pairs([&] { parse_ours(utf8); }, [&] { parse_rapid(utf8); }, 2.0);

    std::printf("  like for like, the same bytes, the same memory state:\n");
    print_pairs("warm: memory kept from round to round", warm);
    if (cold.ratio.empty()) {
        std::printf("  cold: (no fresh process could be run)\n");
    } else {
        print_pairs("cold: one parse in a fresh process", cold);
    }
    print_pairs("as run: again and again, every tree freed", as_run);

    if (!cold_ours.empty()) {
        const auto memory = [&](const char* who, const std::vector<ColdRun>& runs) {
            std::vector<double> peak, one, four;
            for (const ColdRun& r : runs) {
                peak.push_back(static_cast<double>(r.peak_kb - r.before_kb) * 1024);
                one.push_back(static_cast<double>(r.after_one_kb - r.before_kb) * 1024);
                four.push_back(static_cast<double>(r.after_four_kb - r.before_kb) * 1024);
            }
            std::printf(
                "  %-10s resident memory in a fresh process: peak +%.1f MB (%.2fx the input); "
                "still held once freed: %+.2f MB after one answer, %+.2f MB after four\n",
                who, mb_of(median(peak)), median(peak) / static_cast<double>(utf8.size()),
                mb_of(median(one)), mb_of(median(four)));
        };
        memory("ours", cold_ours);
        memory("RapidJSON", cold_rapid);
    }

    // The library's other ways in, against RapidJSON as it comes.
    quarvel::JsonDocument reused;
    const Pairs reused_pairs = time_pairs(
        [&] {
            reused.parse_utf8(utf8);
            g_sink = g_sink + static_cast<std::size_t>(reused.get_count_utf16());
        },
        [&] { parse_rapid(utf8); }, 1.0);
    reused.clear();
    const Pairs utf16_pairs = time_pairs(
        [&] {
            quarvel::JsonDocument doc;
            doc.parse_utf16(quarvel::utf8_to_utf16(utf8));
            g_sink = g_sink + static_cast<std::size_t>(doc.get_count_utf16());
        },
        [&] { parse_rapid(utf8); }, 1.0);
    const Pairs nlohmann_pairs = time_pairs(
        [&] {
            const auto doc = nlohmann::json::parse(utf8);
            g_sink = g_sink + doc.size();
        },
        [&] { parse_rapid(utf8); }, 1.0, 5);
    std::printf("  other ways in, as run:\n");
    print_pairs("JsonDocument::parse_utf8 into one document reused", reused_pairs);
    print_pairs("UTF-16 conversion + parse_utf16 (client readers)", utf16_pairs);
    std::printf("  %-50s %8.2f ms, RapidJSON %8.2f ms: %5.2fx RapidJSON's time (%zu pairs)\n",
                "nlohmann::json::parse", median(nlohmann_pairs.ours) * 1e3,
                median(nlohmann_pairs.theirs) * 1e3, median(nlohmann_pairs.ratio),
                nlohmann_pairs.ratio.size());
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
    const auto best = [](const std::function<void()>& run) {
        double least = 1e30;
        for (int i = 0; i < 15; ++i) least = std::min(least, seconds_of(run));
        return least;
    };
    for (const int index : {0, 999}) {
        const std::string text = "songs[" + std::to_string(index) + "].ar[3].name";
        const quarvel::Bytes path = quarvel::utf8_to_utf16(text);
        const double query = best([&] {
            for (int q = 0; q < kQueries; ++q) g_sink = g_sink + doc.get_text_utf16(path).size();
        });
        std::printf("paths    get_text_utf16(\"%s\")%*s %8.0f ns\n", text.c_str(),
                    static_cast<int>(24 - text.size()), "", query / kQueries * 1e9);
    }
    // A whole walk as the callers do it: one path per element.
    const double walk = best([&] {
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

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--one") == 0) return run_one(argv[2], argv[3]);
    compare("search", quarvel::bench::make_search_result(500 * 1024));
    compare("playlist", quarvel::bench::make_playlist(5 * 1024 * 1024));
    path_queries();
    return 0;
}

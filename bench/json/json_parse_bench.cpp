// Prints the cost of the JSON library's parse of a music-service answer beside RapidJSON's
// parse of the same bytes, like for like: the same work (parse, read each song's name and id,
// free: what the programs do with each answer), in the same memory state, in the same run.
// Timings are taken as pairs, one of each in turn, so that a change of the shared machine's
// speed touches both; each figure is the median, and the ratio the median of the pairs' ratios.
//
//   as run  what users pay: each library in a process of its own, answer after answer, every
//           tree freed; the library's blocks wait in its pool for the next answer, RapidJSON's
//           memory goes back to the C library's heap. With the minor page faults per answer.
//   warm    both on memory kept from round to round: RapidJSON's pool on a buffer kept, the
//           library's blocks in its pool
//   cold    one answer each in a fresh process, on pages the process has never touched
//
// With the cold pairs, the resident memory of the fresh process: its peak above the start once
// the document is built and once it is read, and what is still held at once when it is freed,
// after one answer and after four; with the as-run processes, what each still holds a few
// seconds after its last answer was freed. Among the other ways in, the path the client's music
// readers take: the answer converted to UTF-16, then JsonDocument::parse_utf16, the conversion
// timed with it. The load average is printed at the start and the end.
//
//   json_parse_bench                            every figure
//   json_parse_bench --one ours|rapid FILE      one cold answer of FILE; figures on stdout
//   json_parse_bench --serve ours|rapid FILE    answers on request (see Server)

#include <fcntl.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <sys/resource.h>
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
#include <thread>
#include <vector>

#include "base/text/text_encoding.h"
#include "bench/support/programs.h"
#include "bench_documents.h"
#include "toolkit/json/json_block_pool.h"
#include "toolkit/json/json_document.h"

namespace {

using Clock = std::chrono::steady_clock;

volatile std::size_t g_sink = 0;

// How long after its last answer a program's memory is looked at.
constexpr auto kHeldAfter = std::chrono::seconds(3);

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

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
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

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// ---- One answer, as the programs take it: parse, read each song's name and id, free ----

// Where the songs of an answer are: "result.songs" of a search, "playlist.tracks" of a playlist.
struct Answer {
    std::string utf8;
    std::string list;  // its path, dotted
};

std::string list_of(const std::string& utf8) {
    return utf8.find(R"("playlist":)") != std::string::npos ? "playlist.tracks" : "result.songs";
}

// Set by a cold run: the peak memory (VmHWM, kB) once the tree is built, before it is read.
long g_built_peak_kb = -1;
bool g_note_built_peak = false;

void note_built_peak() {
    if (g_note_built_peak) g_built_peak_kb = status_kb("VmHWM");
}

void answer_ours(const Answer& answer) {
    quarvel::JsonDocument doc;
    if (!doc.parse_utf8(answer.utf8)) return;
    note_built_peak();
    // The way the client's readers go: an element at a time, each member by its path.
    const quarvel::Bytes list = quarvel::utf8_to_utf16(answer.list);
    const quarvel::Bytes name = quarvel::utf8_to_utf16("name");
    const quarvel::Bytes id = quarvel::utf8_to_utf16("id");
    const int count = doc.get_count_utf16(list);
    std::size_t sum = 0;
    for (int i = 0; i < count; ++i) {
        const quarvel::JsonNode song = doc.get_element_utf16(list, i);
        sum += song.get_text_utf16(name).size();
        sum += static_cast<std::size_t>(song.get_int64_utf16(id));
    }
    g_sink = g_sink + sum;
}

template <typename Document>
void use_rapid(const Document& doc, const std::string& list_path) {
    if (doc.HasParseError() || !doc.IsObject()) return;
    const std::size_t dot = list_path.find('.');
    const std::string outer = list_path.substr(0, dot), inner = list_path.substr(dot + 1);
    const auto o = doc.FindMember(outer.c_str());
    if (o == doc.MemberEnd() || !o->value.IsObject()) return;
    const auto l = o->value.FindMember(inner.c_str());
    if (l == o->value.MemberEnd() || !l->value.IsArray()) return;
    std::size_t sum = 0;
    for (const auto& song : l->value.GetArray()) {
        if (!song.IsObject()) continue;
        const auto name = song.FindMember("name");
        if (name != song.MemberEnd() && name->value.IsString())
            sum += name->value.GetStringLength();
        const auto id = song.FindMember("id");
        if (id != song.MemberEnd() && id->value.IsInt64())
            sum += static_cast<std::size_t>(id->value.GetInt64());
    }
    g_sink = g_sink + sum;
}

void answer_rapid(const Answer& answer) {
    rapidjson::Document doc;
    doc.Parse(answer.utf8.data(), answer.utf8.size());
    note_built_peak();
    use_rapid(doc, answer.list);
}

// RapidJSON on a pool of memory kept from answer to answer.
void answer_rapid_warm(const Answer& answer) {
    static std::vector<char> pool_memory(std::size_t{128} << 20);
    rapidjson::MemoryPoolAllocator<> pool(pool_memory.data(), pool_memory.size());
    rapidjson::Document doc(&pool);
    doc.Parse(answer.utf8.data(), answer.utf8.size());
    use_rapid(doc, answer.list);
}

// The answer as it arrived: in one buffer of its size, read without growing anything, so that
// the C library's heap starts as the library under test leaves it (a large block the heap
// gave back before, such as that of a string grown while reading, would raise its thresholds
// and make it keep what RapidJSON frees).
Answer read_answer(const char* path) {
    Answer answer;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return answer;
    const off_t size = lseek(fd, 0, SEEK_END);
    if (size > 0 && lseek(fd, 0, SEEK_SET) == 0) {
        answer.utf8.resize(static_cast<std::size_t>(size));
        std::size_t got = 0;
        while (got < answer.utf8.size()) {
            const ssize_t n = read(fd, answer.utf8.data() + got, answer.utf8.size() - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        answer.utf8.resize(got);
    }
    close(fd);
    answer.list = list_of(answer.utf8);
    return answer;
}

// ---- One cold answer in this fresh process (--one) ----

int run_one(const std::string& which, const char* path) {
    const Answer answer = read_answer(path);
    if (answer.utf8.empty()) return 1;
    const bool ours = which == "ours";
    const auto take = [&] { ours ? answer_ours(answer) : answer_rapid(answer); };
    const int clear = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (clear >= 0) {
        [[maybe_unused]] const ssize_t n = write(clear, "5", 1);  // the peak starts again here
        close(clear);
    }
    const long before = status_kb("VmRSS");
    const long faults = minor_faults();
    g_note_built_peak = true;
    const double seconds = seconds_of(take);
    g_note_built_peak = false;
    const long faulted = minor_faults() - faults;
    const long peak = status_kb("VmHWM");
    const long after_one = status_kb("VmRSS");
    for (int i = 0; i < 3; ++i) take();
    const long after_four = status_kb("VmRSS");
    std::printf("%.9f %ld %ld %ld %ld %ld %ld\n", seconds, faulted, before, g_built_peak_kb, peak,
                after_one, after_four);
    return 0;
}

struct ColdRun {
    double seconds = 0;
    long faults = 0, before_kb = -1, built_kb = -1, peak_kb = -1, after_one_kb = -1,
         after_four_kb = -1;
};

// Runs this program again with --one and reads what it prints.
bool cold_run(const std::string& which, const std::string& file, ColdRun& out) {
    const quarvel::bench::Finished run =
        quarvel::bench::run_program({"/proc/self/exe", "--one", which, file});
    return run.status == 0 && std::sscanf(run.output.c_str(), "%lf %ld %ld %ld %ld %ld %ld",
                                          &out.seconds, &out.faults, &out.before_kb, &out.built_kb,
                                          &out.peak_kb, &out.after_one_kb, &out.after_four_kb) == 7;
}

// ---- Answers on request in a process of their own (--serve) ----

// Reads one command a line from stdin: "a" takes one answer and prints its seconds and minor
// page faults; "h" waits kHeldAfter and prints the kilobytes held above what the process held
// before its first answer. Ends at the end of its input.
int run_serve(const std::string& which, const char* path) {
    const Answer answer = read_answer(path);
    if (answer.utf8.empty()) return 1;
    const bool ours = which == "ours";
    const long before = status_kb("VmRSS");
    std::printf("ready\n");
    std::fflush(stdout);
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        if (c == 'a') {
            const long faults = minor_faults();
            const double seconds =
                seconds_of([&] { ours ? answer_ours(answer) : answer_rapid(answer); });
            std::printf("%.9f %ld\n", seconds, minor_faults() - faults);
        } else if (c == 'h') {
            std::this_thread::sleep_for(kHeldAfter);
            std::printf("%ld\n", status_kb("VmRSS") - before);
        } else {
            continue;
        }
        std::fflush(stdout);
    }
    return 0;
}

// A --serve process of this program, spoken to through pipes.
class Server {
  public:
    Server(const std::string& which, const std::string& file) {
        int to[2], from[2];
        if (pipe(to) != 0) return;
        if (pipe(from) != 0) {
            close(to[0]);
            close(to[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(to[0], STDIN_FILENO);
            dup2(from[1], STDOUT_FILENO);
            for (const int fd : {to[0], to[1], from[0], from[1]}) close(fd);
            execl("/proc/self/exe", "json_parse_bench", "--serve", which.c_str(), file.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to[0]);
        close(from[1]);
        in_ = fdopen(to[1], "w");
        out_ = fdopen(from[0], "r");
        char ready[16] = {};
        ok_ = pid_ > 0 && in_ && out_ && std::fscanf(out_, "%15s", ready) == 1 &&
              std::strcmp(ready, "ready") == 0;
    }
    ~Server() {
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool ok() const { return ok_; }
    // One answer: its seconds and minor faults as the process measured them.
    bool answer(double& seconds, long& faults) {
        return ok_ && ask('a') && std::fscanf(out_, "%lf %ld", &seconds, &faults) == 2;
    }
    // Asks for the memory held kHeldAfter from now (read with held()).
    bool ask_held() { return ok_ && ask('h'); }
    long held_kb() {
        long kb = -1;
        return ok_ && std::fscanf(out_, "%ld", &kb) == 1 ? kb : -1;
    }

  private:
    bool ask(char command) {
        return std::fprintf(in_, "%c\n", command) > 0 && std::fflush(in_) == 0;
    }

    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    bool ok_ = false;
};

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
// at least `least` pairs; the first pair warms up and is left out. Each function gives its
// time (false when it failed).
Pairs take_pairs(const std::function<bool(double&)>& a, const std::function<bool(double&)>& b,
                 double budget, int least = 11) {
    Pairs pairs;
    double spent = 0;
    for (int round = 0; round < 2001 && (spent < budget || round <= least); ++round) {
        double ta = 0, tb = 0;
        const bool ok = round % 2 ? b(tb) && a(ta) : a(ta) && b(tb);
        if (!ok) break;
        spent += ta + tb;
        if (round > 0) pairs.add(ta, tb);
    }
    return pairs;
}

Pairs time_pairs(const std::function<void()>& a, const std::function<void()>& b, double budget,
                 int least = 11) {
    return take_pairs([&](double& t) { return (t = seconds_of(a)), true; },
                      [&](double& t) { return (t = seconds_of(b)), true; }, budget, least);
}

void print_pairs(const char* what, const Pairs& p, const char* theirs = "RapidJSON") {
    std::printf("  %-44s ours %8.2f ms, %s %8.2f ms: ours takes %5.2fx (%zu pairs)\n", what,
                median(p.ours) * 1e3, theirs, median(p.theirs) * 1e3, median(p.ratio),
                p.ratio.size());
}

void compare(const char* name, const std::string& utf8) {
    const Answer answer{utf8, list_of(utf8)};
    std::printf("\n%s: %.2f MB of UTF-8 (load average %s)\n", name,
                mb_of(static_cast<double>(utf8.size())), load_average().c_str());

    char path[] = "/tmp/json_parse_bench_XXXXXX";
    const int fd = mkstemp(path);
    const bool written =
        fd >= 0 && write(fd, utf8.data(), utf8.size()) == static_cast<ssize_t>(utf8.size());
    if (fd >= 0) close(fd);

    // As run: each in a process of its own, answer after answer.
    Pairs as_run;
    std::vector<double> faults_ours, faults_rapid;
    long held_ours = -1, held_rapid = -1;
    if (written) {
        Server ours("ours", path), rapid("rapid", path);
        if (ours.ok() && rapid.ok()) {
            const auto run = [](Server& server, std::vector<double>& faults) {
                return [&server, &faults](double& seconds) {
                    long f = 0;
                    if (!server.answer(seconds, f)) return false;
                    faults.push_back(static_cast<double>(f));
                    return true;
                };
            };
            as_run = take_pairs(run(ours, faults_ours), run(rapid, faults_rapid), 3.0);
            // Both wait at once, then tell what they hold.
            if (ours.ask_held() && rapid.ask_held()) {
                held_ours = ours.held_kb();
                held_rapid = rapid.held_kb();
            }
        }
    }

    // Warm: memory kept from round to round by both.
    const Pairs warm =
        time_pairs([&] { answer_ours(answer); }, [&] { answer_rapid_warm(answer); }, 2.0);
    quarvel::JsonBlockPool::give_back_all();

    // Cold: a fresh process for each answer.
    Pairs cold;
    std::vector<ColdRun> cold_ours, cold_rapid;
    for (int i = 0; written && i < 10; ++i) {
        ColdRun a, b;
        const bool ok = i % 2 ? (cold_run("rapid", path, b) && cold_run("ours", path, a))
                              : (cold_run("ours", path, a) && cold_run("rapid", path, b));
        if (!ok) break;
        if (i == 0) continue;  // the program's own first start, with its files not yet cached
        cold.add(a.seconds, b.seconds);
        cold_ours.push_back(a);
        cold_rapid.push_back(b);
    }
    unlink(path);

    std::printf("  the same work (parse, read each song's name and id, free), the same state:\n");
    if (as_run.ratio.empty()) {
        std::printf("  as run: (no process of its own could be run)\n");
    } else {
        print_pairs("as run: answer after answer, own process", as_run);
        std::printf("  %-44s ours %8.0f,    RapidJSON %8.0f\n", "  minor page faults per answer",
                    median(faults_ours), median(faults_rapid));
    }
    print_pairs("warm: memory kept from round to round", warm);
    if (cold.ratio.empty()) {
        std::printf("  cold: (no fresh process could be run)\n");
    } else {
        print_pairs("cold: one answer in a fresh process", cold);
        std::vector<double> fo, fr;
        for (const ColdRun& r : cold_ours) fo.push_back(static_cast<double>(r.faults));
        for (const ColdRun& r : cold_rapid) fr.push_back(static_cast<double>(r.faults));
        std::printf("  %-44s ours %8.0f,    RapidJSON %8.0f\n", "  minor page faults per answer",
                    median(fo), median(fr));
    }

    if (!cold_ours.empty()) {
        const auto memory = [&](const char* who, const std::vector<ColdRun>& runs) {
            std::vector<double> built, peak, one, four;
            const auto above = [&](long kb, const ColdRun& r) {
                return static_cast<double>(kb - r.before_kb) * 1024;
            };
            for (const ColdRun& r : runs) {
                built.push_back(above(r.built_kb, r));
                peak.push_back(above(r.peak_kb, r));
                one.push_back(above(r.after_one_kb, r));
                four.push_back(above(r.after_four_kb, r));
            }
            const auto input = static_cast<double>(utf8.size());
            std::printf(
                "  %-10s resident memory in a fresh process: peak +%.1f MB built (%.2fx the "
                "input), +%.1f MB read (%.2fx); held at once when freed: %+.2f MB after one "
                "answer, %+.2f MB after four\n",
                who, mb_of(median(built)), median(built) / input, mb_of(median(peak)),
                median(peak) / input, mb_of(median(one)), mb_of(median(four)));
        };
        memory("ours", cold_ours);
        memory("RapidJSON", cold_rapid);
    }
    if (held_ours >= 0 && held_rapid >= 0) {
        std::printf(
            "  held %lld s after the last answer was freed (as-run processes): ours %+.2f "
            "MB, RapidJSON %+.2f MB\n",
            static_cast<long long>(kHeldAfter.count()),
            mb_of(static_cast<double>(held_ours) * 1024),
            mb_of(static_cast<double>(held_rapid) * 1024));
    }

    // The library's other ways in, against RapidJSON's plain parse in this process.
    quarvel::JsonDocument reused;
    const Pairs reused_pairs = time_pairs(
        [&] {
            reused.parse_utf8(utf8);
            g_sink = g_sink + static_cast<std::size_t>(reused.get_count_utf16());
        },
        [&] { answer_rapid(answer); }, 1.0);
    reused.clear();
    const Pairs utf16_pairs = time_pairs(
        [&] {
            quarvel::JsonDocument doc;
            doc.parse_utf16(quarvel::utf8_to_utf16(utf8));
            g_sink = g_sink + static_cast<std::size_t>(doc.get_count_utf16());
        },
        [&] { answer_rapid(answer); }, 1.0);
    const Pairs nlohmann_pairs = time_pairs(
        [&] {
            const auto doc = nlohmann::json::parse(utf8);
            g_sink = g_sink + doc.size();
        },
        [&] { answer_rapid(answer); }, 1.0, 5);
    std::printf("  other ways in, parse only, in this process:\n");
    print_pairs("parse_utf8 into one document reused", reused_pairs);
    print_pairs("UTF-16 conversion + parse_utf16 (readers)", utf16_pairs);
    std::printf("  %-44s %8.2f ms, RapidJSON %8.2f ms: %5.2fx RapidJSON's time (%zu pairs)\n",
                "nlohmann::json::parse", median(nlohmann_pairs.ours) * 1e3,
                median(nlohmann_pairs.theirs) * 1e3, median(nlohmann_pairs.ratio),
                nlohmann_pairs.ratio.size());
    quarvel::JsonBlockPool::give_back_all();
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
    if (argc == 4 && std::strcmp(argv[1], "--serve") == 0) return run_serve(argv[2], argv[3]);
    signal(SIGPIPE, SIG_IGN);  // a server that ended is read as a failure, not a signal
    std::printf("load average at the start: %s\n", load_average().c_str());
    compare("search", quarvel::bench::make_search_result(500 * 1024));
    compare("playlist", quarvel::bench::make_playlist(5 * 1024 * 1024));
    path_queries();
    std::printf("\nload average at the end: %s\n", load_average().c_str());
    return 0;
}

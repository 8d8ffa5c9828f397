// A LinkServer with many loopback LinkClients, broadcasting 歌曲时间 and
// 歌曲进度 every 500 ms the way the progress clock does: one message built
// and sent per connected client. Prints the server's CPU per broadcast and
// the delay until every client has each message.
//
//   link_fanout_bench [seconds=30] [clients=500]

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fakes/window_queue.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_client.h"
#include "toolkit/link/link_message.h"
#include "toolkit/link/link_server.h"

namespace {

using namespace quarvel;
using Clock = std::chrono::steady_clock;
using testing_support::WindowQueue;

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// CPU seconds (user + system) of the thread with that name, read from /proc.
double named_thread_cpu_seconds(const char* name) {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return 0;
    double total = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(base + "/comm");
        std::string thread_name;
        std::getline(comm, thread_name);
        if (thread_name != name) continue;
        std::ifstream stat(base + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        std::vector<std::string> fields;
        while (rest >> field) fields.push_back(field);
        // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
        if (fields.size() > 12) {
            total += (std::stod(fields[11]) + std::stod(fields[12])) / sysconf(_SC_CLK_TCK);
        }
    }
    closedir(dir);
    return total;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()));
    return values[at];
}

std::string two_digits(int v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", v % 100);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const int client_count = argc > 2 ? std::atoi(argv[2]) : 500;
    const int ticks = std::max(1, seconds * 2);

    // Each client holds a socket and a wake descriptor, the server one socket per client.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t wanted = static_cast<rlim_t>(client_count) * 4 + 64;
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }

    LinkOptions options;
    options.bind_address = "127.0.0.1";
    WindowQueue window;
    std::vector<LinkHandle> handles;
    LinkServer server(window.poster(), options);
    if (!server.start(0, [&](const LinkServerEvent& e) {
            if (e.kind == LinkServerEventKind::connected) handles.push_back(e.handle);
        })) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }

    // Arrival times per client and message, written by each client's own
    // thread (the client's handler runs in place here) and read after all
    // clients have disconnected.
    const int messages = ticks * 2;
    std::vector<std::vector<Clock::time_point>> arrived(client_count,
                                                        std::vector<Clock::time_point>(messages));
    std::vector<std::unique_ptr<LinkClient>> clients;
    for (int c = 0; c < client_count; ++c) {
        auto client = std::make_unique<LinkClient>([](WindowTask task) { task(); }, options);
        auto* mine = &arrived[c];
        const bool ok =
            client->connect(server.port(), "127.0.0.1", [mine](const LinkClientEvent& e) {
                if (e.kind != LinkClientEventKind::data) return;
                const auto now = Clock::now();
                std::string name;
                Bytes payload;
                split_link_message(e.data, name, payload);
                // Both payloads start with the tick number: "mm:ss | ..." or "n.5".
                const int tick = name == link_name::kSongTime ? std::atoi(payload.c_str()) * 60 +
                                                                    std::atoi(payload.c_str() + 3)
                                                              : std::atoi(payload.c_str());
                const int index = tick * 2 + (name == link_name::kSongTime ? 0 : 1);
                if (index >= 0 && index < static_cast<int>(mine->size())) (*mine)[index] = now;
            });
        if (!ok) {
            std::fprintf(stderr, "client %d cannot connect\n", c);
            return 1;
        }
        clients.push_back(std::move(client));
    }
    const auto connect_deadline = Clock::now() + std::chrono::seconds(30);
    while (static_cast<int>(handles.size()) < client_count && Clock::now() < connect_deadline) {
        window.run_until(Clock::now() + std::chrono::milliseconds(10));
    }
    if (static_cast<int>(handles.size()) < client_count) {
        std::fprintf(stderr, "only %zu clients connected\n", handles.size());
        return 1;
    }

    std::vector<Clock::time_point> sent_at(messages);
    double window_cpu = 0;
    const double io_cpu_before = named_thread_cpu_seconds("link-server");
    auto next = Clock::now();
    for (int tick = 0; tick < ticks; ++tick) {
        window.run_until(next);
        const double cpu_start = thread_cpu_seconds();
        // As the progress clock does: the time label, then the progress value,
        // each built for and sent to one client after another.
        const std::string time_text =
            two_digits(tick / 60) + ":" + two_digits(tick % 60) + " | 04:56";
        sent_at[tick * 2] = Clock::now();
        for (LinkHandle h : handles) {
            server.send(h, build_link_message(link_name::kSongTime, link_text_payload(time_text)));
        }
        const std::string progress = std::to_string(tick) + ".5";
        sent_at[tick * 2 + 1] = Clock::now();
        for (LinkHandle h : handles) {
            server.send(h,
                        build_link_message(link_name::kSongProgress, link_text_payload(progress)));
        }
        window_cpu += thread_cpu_seconds() - cpu_start;
        next += std::chrono::milliseconds(500);
    }
    window.run_until(Clock::now() + std::chrono::milliseconds(1000));
    const double io_cpu = named_thread_cpu_seconds("link-server") - io_cpu_before;
    for (auto& client : clients) client->disconnect();
    server.stop();

    std::vector<double> all_delay_ms;
    std::vector<double> each_delay_ms;
    int missing = 0;
    for (int m = 0; m < messages; ++m) {
        double worst = 0;
        bool complete = true;
        for (int c = 0; c < client_count; ++c) {
            if (arrived[c][m] == Clock::time_point{}) {
                complete = false;
                ++missing;
                continue;
            }
            const double ms =
                std::chrono::duration<double, std::milli>(arrived[c][m] - sent_at[m]).count();
            each_delay_ms.push_back(ms);
            worst = std::max(worst, ms);
        }
        if (complete) all_delay_ms.push_back(worst);
    }

    const int broadcasts = messages;
    std::printf("fan-out: %d clients, %d s, %d broadcasts (歌曲时间 + 歌曲进度 every 500 ms)\n",
                client_count, seconds, broadcasts);
    std::printf(
        "  server CPU per broadcast: window thread (build + queue) %.3f ms, "
        "link thread (write) %.3f ms, total %.3f ms\n",
        window_cpu * 1e3 / broadcasts, io_cpu * 1e3 / broadcasts,
        (window_cpu + io_cpu) * 1e3 / broadcasts);
    std::printf(
        "  delay until every client has the message: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
        percentile(all_delay_ms, 0.50), percentile(all_delay_ms, 0.99),
        percentile(all_delay_ms, 1.0));
    std::printf("  delay per client and message: p50 %.2f ms, p99 %.2f ms\n",
                percentile(each_delay_ms, 0.50), percentile(each_delay_ms, 0.99));
    std::printf("  messages missing: %d of %lld\n", missing,
                static_cast<long long>(broadcasts) * client_count);
    return missing == 0 ? 0 : 1;
}

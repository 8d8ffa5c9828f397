// Fan-out of the progress clock's two broadcasts (歌曲时间 and 歌曲进度) from a
// LinkServer to many loopback LinkClients, measured against a floor taken in
// the same run: the same framed bytes written with plain send() calls to as
// many LinkClients again, one call per client for what the link writes to it
// in one call. The floor is written from as many threads as the link has I/O
// threads, each to the clients the link's thread of its number has (like for
// like: several threads writing at once cost the system more than one), and,
// every other tick, from one thread, which shows that cost apart.
//
// Each tick broadcasts both kinds over the link, waits until every client has
// them, then does the same over plain sockets. The first ticks are warm-up
// and left out. Delays run from the broadcast call to the moment a client's
// handler has the message; a broadcast's delay is that of its last client.
//
// The two kinds go out back to back, as the clock sends them, and the link
// writes both to a client in one call (its threads gather for a moment what is
// queued behind the message that woke them), as does the floor; with apart=1
// each kind waits until the one before it has reached every client, on both
// paths, and each is a call of its own. The two paths take turns at going
// first in a tick.
//
//   link_fanout_bench [ticks=250] [clients=500] [period_ms=100] [warmup_ticks=5] [apart=0]
//                     [io_threads=0, by the cores] [readers=0]
//
// With readers=0 every client is a LinkClient with a thread of its own, as a
// listener's program is. With readers=N the clients are plain sockets that N
// threads read with epoll and reassemble: the server's work is the same, and
// the machine it shares with its clients is far less crowded.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/proc_stats.h"
#include "tests/fakes/window_queue.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_client.h"
#include "toolkit/link/link_framing.h"
#include "toolkit/link/link_message.h"
#include "toolkit/link/link_server.h"

namespace {

using namespace quarvel;
using Clock = std::chrono::steady_clock;
using bench::percentile;
using bench::thread_cpu_seconds;
using testing::WindowQueue;

constexpr int kKinds = 2;  // 0: 歌曲时间, 1: 歌曲进度
const char* const kKindNames[kKinds] = {"歌曲时间", "歌曲进度"};

// The CPU clocks of the link server's threads (every thread whose name starts
// with "link-", the clients' excepted), or of the clients' threads. Each is the kernel's per-thread
// scheduler clock, which counts to the nanosecond where /proc's figures count
// in 10 ms steps; looked up once, as walking /proc costs CPU of its own.
std::vector<clockid_t> thread_clocks(bool clients) {
    std::vector<clockid_t> clocks;
    for (const bench::OwnThread& thread : bench::own_threads()) {
        const std::string& name = thread.name;
        const bool client = name == "link-client" || name == "bench-reader";
        if (clients ? !client : (name.rfind("link-", 0) != 0 || client)) continue;
        const auto tid = static_cast<clockid_t>(thread.id);
        clocks.push_back(static_cast<clockid_t>((~tid) * 8) | 6);
    }
    return clocks;
}

// The link server's I/O threads running now (link-io-0, link-io-1, ...).
int link_io_thread_count() {
    return static_cast<int>(bench::threads_named("link-io-").size());
}

double cpu_seconds(const std::vector<clockid_t>& clocks) {
    double total = 0;
    for (clockid_t clock : clocks) {
        timespec ts{};
        if (clock_gettime(clock, &ts) == 0) {
            total += static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
        }
    }
    return total;
}

std::string two_digits(int v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", v % 100);
    return text;
}

// The two messages of one tick, as the progress clock builds them.
Bytes build_tick_message(int tick, int kind) {
    if (kind == 0) {
        const std::string text = two_digits(tick / 60) + ":" + two_digits(tick % 60) + " | 04:56";
        return build_link_message(link_name::kSongTime, link_text_payload(text));
    }
    return build_link_message(link_name::kSongProgress,
                              link_text_payload(std::to_string(tick) + ".5"));
}

// One group of clients and when each of them had each message.
struct Group {
    Group(int client_count, int messages)
        : arrived(static_cast<std::size_t>(client_count),
                  std::vector<Clock::time_point>(static_cast<std::size_t>(messages))),
          delivered(static_cast<std::size_t>(messages)) {}

    std::vector<std::unique_ptr<LinkClient>> clients;
    // Written by each client's own thread (its handler runs in place) and
    // read once every client has the message, or after they are all gone.
    std::vector<std::vector<Clock::time_point>> arrived;
    std::vector<std::atomic<int>> delivered;
    std::vector<Clock::time_point> sent_at;

    // Each client gets every message, in order: the n-th one it handles is
    // message n, so the handler need not take the message apart (which
    // would only load the machine the server runs on).
    LinkClientHandler handler(int client) {
        auto next = std::make_shared<std::size_t>(0);
        return [this, client, next](const LinkClientEvent& e) {
            if (e.kind != LinkClientEventKind::data) return;
            const auto now = Clock::now();
            const std::size_t index = (*next)++;
            if (index >= delivered.size()) return;
            arrived[static_cast<std::size_t>(client)][index] = now;
            delivered[index].fetch_add(1);
        };
    }

    bool wait_delivered(int index, int count, Clock::time_point deadline) const {
        while (delivered[static_cast<std::size_t>(index)].load() < count) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }

    // Per kind: the delay of each measured broadcast until its last client had it.
    std::vector<double> broadcast_delays(int kind, int first_tick, int ticks, int& missing) const {
        std::vector<double> out;
        for (int tick = first_tick; tick < ticks; ++tick) {
            const auto m = static_cast<std::size_t>(tick * kKinds + kind);
            double worst = 0;
            bool complete = true;
            for (const auto& mine : arrived) {
                if (mine[m] == Clock::time_point{}) {
                    complete = false;
                    ++missing;
                    continue;
                }
                worst = std::max(
                    worst, std::chrono::duration<double, std::milli>(mine[m] - sent_at[m]).count());
            }
            if (complete) out.push_back(worst);
        }
        return out;
    }
};

// Clients without a thread each: plain sockets that a few threads read with
// epoll, reassembling as a client does. They take far less of the machine the
// server shares with them than a thread per client does.
class SharedReaders {
  public:
    explicit SharedReaders(int threads) {
        for (int i = 0; i < threads; ++i) epolls_.push_back(epoll_create1(EPOLL_CLOEXEC));
    }
    ~SharedReaders() {
        stop();
        for (auto& s : sockets_) close(s->fd);
        for (int ep : epolls_) close(ep);
    }

    void add(int fd, LinkClientHandler handler) {
        auto s = std::make_unique<Socket>();
        s->fd = fd;
        s->handler = std::move(handler);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = s.get();
        epoll_ctl(epolls_[sockets_.size() % epolls_.size()], EPOLL_CTL_ADD, fd, &ev);
        sockets_.push_back(std::move(s));
    }

    // Returns once every thread carries its name, so that its CPU clock can be found.
    void start() {
        for (int ep : epolls_) threads_.emplace_back([this, ep] { run(ep); });
        while (named_.load() < static_cast<int>(threads_.size())) std::this_thread::yield();
    }
    void stop() {
        stopping_ = true;
        for (auto& t : threads_) t.join();
        threads_.clear();
    }

  private:
    struct Socket {
        int fd = -1;
        LinkReceiver receiver{LinkSide::client};
        LinkClientHandler handler;
    };

    void run(int ep) {
        pthread_setname_np(pthread_self(), "bench-reader");
        named_.fetch_add(1);
        epoll_event events[64];
        char buffer[65536];
        std::vector<LinkReceived> received;
        while (!stopping_.load()) {
            const int n = epoll_wait(ep, events, 64, 50);
            for (int i = 0; i < n; ++i) {
                auto* s = static_cast<Socket*>(events[i].data.ptr);
                for (;;) {
                    const ssize_t got = recv(s->fd, buffer, sizeof buffer, 0);
                    if (got <= 0) break;
                    received.clear();
                    s->receiver.feed(std::string_view(buffer, static_cast<std::size_t>(got)),
                                     received);
                    for (LinkReceived& r : received)
                        s->handler({LinkClientEventKind::data, std::move(r.payload)});
                    if (static_cast<std::size_t>(got) < sizeof buffer) break;
                }
            }
        }
    }

    std::vector<int> epolls_;
    std::vector<std::unique_ptr<Socket>> sockets_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> named_{0};
};

int connect_loopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int listen_loopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd, 64) != 0) {
        return -1;
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

void print_delay_line(const char* kind, const std::vector<double>& link,
                      const std::vector<double>& raw) {
    const double p99 = percentile(link, 0.99);
    const double raw_p99 = percentile(raw, 0.99);
    std::printf(
        "  %s delivery p99: %.2f ms (p50 %.2f, p95 %.2f, max %.2f; %zu broadcasts) | raw send() "
        "floor p99 %.2f ms (p50 %.2f) | ratio %.2f | goal p99 < 10 ms: %s\n",
        kind, p99, percentile(link, 0.50), percentile(link, 0.95), percentile(link, 1.0),
        link.size(), raw_p99, percentile(raw, 0.50), raw_p99 > 0 ? p99 / raw_p99 : 0,
        p99 < 10.0 ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
    const int measured_ticks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 250;
    const int client_count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
    const auto period = std::chrono::milliseconds(argc > 3 ? std::max(1, std::atoi(argv[3])) : 100);
    const int warmup_ticks = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    const bool apart = argc > 5 && std::atoi(argv[5]) != 0;
    const int ticks = warmup_ticks + measured_ticks;
    const int messages = ticks * kKinds;

    // Two groups of clients, each with a socket and a wake descriptor, and one
    // socket per client on the serving side of each.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t wanted = static_cast<rlim_t>(client_count) * 6 + 64;
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }

    LinkOptions options;
    options.bind_address = "127.0.0.1";
    // Every client comes from 127.0.0.1 and none joins: the bounds for a room of listeners on
    // many machines would close them.
    options.max_connections_per_address = options.max_connections =
        static_cast<std::size_t>(client_count) * 2 + 16;
    options.join_time_limit = std::chrono::hours(24);
    if (argc > 6) options.io_threads = std::atoi(argv[6]);
    const int reader_threads = argc > 7 ? std::max(0, std::atoi(argv[7])) : 0;
    WindowQueue window;
    std::vector<LinkHandle> handles;
    LinkServer server(window.poster(), options);
    if (!server.start(0, [&](const LinkServerEvent& e) {
            if (e.kind == LinkServerEventKind::connected) handles.push_back(e.handle);
        })) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    int raw_port = 0;
    const int raw_listener = listen_loopback(raw_port);
    if (raw_listener < 0) {
        std::fprintf(stderr, "cannot listen for the floor\n");
        return 1;
    }

    Group link(client_count, messages);
    Group raw(client_count, messages);
    link.sent_at.resize(static_cast<std::size_t>(messages));
    raw.sent_at.resize(static_cast<std::size_t>(messages));
    std::vector<int> raw_fds;
    SharedReaders readers(std::max(1, reader_threads));
    for (int c = 0; c < client_count; ++c) {
        if (reader_threads > 0) {
            // One at a time, each taken up before the next: the backlog is 10.
            const std::size_t before = handles.size();
            const int to_link = connect_loopback(server.port());
            const int to_raw = connect_loopback(raw_port);
            if (to_link < 0 || to_raw < 0 ||
                !window.run_until([&] { return handles.size() > before; })) {
                std::fprintf(stderr, "client %d cannot connect\n", c);
                return 1;
            }
            readers.add(to_link, link.handler(c));
            readers.add(to_raw, raw.handler(c));
        } else {
            auto to_link = std::make_unique<LinkClient>([](WindowTask task) { task(); }, options);
            auto to_raw = std::make_unique<LinkClient>([](WindowTask task) { task(); }, options);
            if (!to_link->connect(server.port(), "127.0.0.1", link.handler(c)) ||
                !to_raw->connect(raw_port, "127.0.0.1", raw.handler(c))) {
                std::fprintf(stderr, "client %d cannot connect\n", c);
                return 1;
            }
            link.clients.push_back(std::move(to_link));
            raw.clients.push_back(std::move(to_raw));
        }
        const int fd = accept4(raw_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "cannot accept client %d\n", c);
            return 1;
        }
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        raw_fds.push_back(fd);
    }
    if (reader_threads > 0) readers.start();
    const auto connect_deadline = Clock::now() + std::chrono::seconds(30);
    while (static_cast<int>(handles.size()) < client_count && Clock::now() < connect_deadline) {
        window.run_until(Clock::now() + std::chrono::milliseconds(10));
    }
    if (static_cast<int>(handles.size()) < client_count) {
        std::fprintf(stderr, "only %zu clients connected\n", handles.size());
        return 1;
    }

    const std::vector<clockid_t> link_clocks = thread_clocks(false);
    const std::vector<clockid_t> client_clocks = thread_clocks(true);
    const int io_threads = std::max(1, link_io_thread_count());
    const double clients_before = cpu_seconds(client_clocks);
    double build_cpu = 0;
    double queue_cpu = 0;
    double io_cpu = 0;
    // The floor's CPU and its measured ticks: [0] written by one thread, [1] by as many
    // threads as the link has, each to the clients the link's thread of its number has.
    double raw_cpu[2] = {0, 0};
    int raw_ticks[2] = {0, 0};
    int late = 0;
    bool fell_short = false;

    // Over the link: one message built per broadcast and queued, framed once,
    // for every client.
    const auto link_round = [&](int tick, bool measured) {
        const double io_before = cpu_seconds(link_clocks);
        for (int kind = 0; kind < kKinds; ++kind) {
            const int m = tick * kKinds + kind;
            const double t0 = thread_cpu_seconds();
            const Bytes message = build_tick_message(tick, kind);
            const double t1 = thread_cpu_seconds();
            link.sent_at[static_cast<std::size_t>(m)] = Clock::now();
            server.broadcast(handles, message);
            const double t2 = thread_cpu_seconds();
            if (measured) {
                build_cpu += t1 - t0;
                queue_cpu += t2 - t1;
            }
            if (apart || kind == kKinds - 1) {
                const auto deadline = Clock::now() + std::chrono::seconds(2);
                for (int k = apart ? kind : 0; k <= kind; ++k) {
                    late += link.wait_delivered(tick * kKinds + k, client_count, deadline) ? 0 : 1;
                }
            }
        }
        if (measured) io_cpu += cpu_seconds(link_clocks) - io_before;
    };

    // The floor: the same bytes written with plain send() calls, as the link
    // writes them: back to back, both kinds go to a client in one call, as the
    // link gathers what is queued for a connection into one write; apart, one
    // call each. One thread writes to every client, or `writers` threads each
    // write to every writers-th client, as the link's I/O threads share them
    // (the link hands connections round its threads in turn).
    const auto floor_round = [&](int tick, bool measured, int writers) {
        const int groups = apart ? kKinds : 1;
        for (int group = 0; group < groups; ++group) {
            const int first_kind = apart ? group : 0;
            const int last_kind = apart ? group : kKinds - 1;
            Bytes frames;
            for (int kind = first_kind; kind <= last_kind; ++kind) {
                frames += frame_link_message(LinkMessageId::from_counter(6),
                                             build_tick_message(tick, kind));
            }
            const auto sent = Clock::now();
            for (int kind = first_kind; kind <= last_kind; ++kind) {
                raw.sent_at[static_cast<std::size_t>(tick * kKinds + kind)] = sent;
            }
            std::vector<double> spent(static_cast<std::size_t>(writers), 0.0);
            const auto write_share = [&](int writer) {
                const double t0 = thread_cpu_seconds();
                for (std::size_t i = static_cast<std::size_t>(writer); i < raw_fds.size();
                     i += static_cast<std::size_t>(writers)) {
                    if (::send(raw_fds[i], frames.data(), frames.size(), MSG_NOSIGNAL) !=
                        static_cast<ssize_t>(frames.size())) {
                        fell_short = true;
                    }
                }
                spent[static_cast<std::size_t>(writer)] = thread_cpu_seconds() - t0;
            };
            if (writers == 1) {
                write_share(0);
            } else {
                std::vector<std::thread> threads;
                for (int w = 0; w < writers; ++w) threads.emplace_back(write_share, w);
                for (std::thread& t : threads) t.join();
            }
            if (measured) {
                for (double s : spent) raw_cpu[writers == 1 ? 0 : 1] += s;
            }
            const auto deadline = Clock::now() + std::chrono::seconds(2);
            for (int kind = first_kind; kind <= last_kind; ++kind) {
                late += raw.wait_delivered(tick * kKinds + kind, client_count, deadline) ? 0 : 1;
            }
        }
        if (measured) ++raw_ticks[writers == 1 ? 0 : 1];
    };

    // The two floors take turns from tick to tick, and the link and the
    // floor at going first: the one that goes first finds the machine after
    // the pause between ticks, the other right after work.
    auto next = Clock::now();
    for (int tick = 0; tick < ticks && !fell_short; ++tick) {
        window.run_until(next);
        next += period;
        const bool measured = tick >= warmup_ticks;
        const int writers = (tick / 2) % 2 == 0 ? io_threads : 1;
        if (tick % 2 == 0) {
            link_round(tick, measured);
            floor_round(tick, measured, writers);
        } else {
            floor_round(tick, measured, writers);
            link_round(tick, measured);
        }
    }
    if (fell_short) {
        std::fprintf(stderr, "plain send() fell short\n");
        return 1;
    }
    const double clients_cpu = cpu_seconds(client_clocks) - clients_before;
    readers.stop();
    for (auto& client : link.clients) client->disconnect();
    for (auto& client : raw.clients) client->disconnect();
    server.stop();
    for (int fd : raw_fds) close(fd);
    close(raw_listener);

    int missing = 0;
    const int broadcasts = measured_ticks * kKinds;
    std::printf(
        "fan-out: %d clients, %d measured broadcasts (%d ticks of 歌曲时间 + 歌曲进度, every %lld "
        "ms, after %d warm-up ticks; kinds %s; %s)\n",
        client_count, broadcasts, measured_ticks, static_cast<long long>(period.count()),
        warmup_ticks, apart ? "apart" : "back to back",
        reader_threads > 0
            ? (std::to_string(reader_threads) + " reader threads for all clients").c_str()
            : "a thread per client");
    for (int kind = 0; kind < kKinds; ++kind) {
        print_delay_line(kKindNames[kind],
                         link.broadcast_delays(kind, warmup_ticks, ticks, missing),
                         raw.broadcast_delays(kind, warmup_ticks, ticks, missing));
    }
    const double link_ms = (queue_cpu + io_cpu) * 1e3 / broadcasts;
    const auto floor_ms = [&](int which) {
        return raw_ticks[which] > 0 ? raw_cpu[which] * 1e3 / (raw_ticks[which] * kKinds) : 0.0;
    };
    const double shared_ms = io_threads > 1 ? floor_ms(1) : floor_ms(0);
    const double ratio = shared_ms > 0 ? link_ms / shared_ms : 0;
    std::printf(
        "  link CPU per broadcast: %.3f ms (queueing %.3f + %d link threads %.3f) | raw send() "
        "floor from %d thread%s, as the link writes: %.3f ms | ratio %.2f | goal <= 1.20: %s\n",
        link_ms, queue_cpu * 1e3 / broadcasts, io_threads, io_cpu * 1e3 / broadcasts, io_threads,
        io_threads > 1 ? "s" : "", shared_ms, ratio, ratio <= 1.2 ? "met" : "missed");
    if (io_threads > 1) {
        // Writing from several threads at once costs the system more than from
        // one: the link's share of that is its choice of threads, not its work.
        std::printf(
            "  raw send() floor from one thread: %.3f ms per broadcast | link against it: %.2f\n",
            floor_ms(0), floor_ms(0) > 0 ? link_ms / floor_ms(0) : 0);
    }
    std::printf("  building the message (not the link's work): %.3f ms per broadcast\n",
                build_cpu * 1e3 / broadcasts);
    // The clients share the machine with the server; what they take is not
    // there for the link's threads.
    std::printf("  the clients' own CPU, both groups: %.1f us per message and client\n",
                clients_cpu * 1e6 / (2.0 * ticks * kKinds * client_count));
    std::printf("  messages missing: %d; broadcasts not complete within 2 s: %d\n", missing, late);
    return missing == 0 ? 0 : 1;
}

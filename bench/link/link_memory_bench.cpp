// A LinkServer under hostile peers, with a small stand-in for the server's
// link service on the window thread (a join marks the connection joined and
// is answered; a chat is relayed to everyone joined; a position request is
// answered; a song request is relayed). Three kinds of hostile connection,
// many of each:
//   - peers that join, send chats, and never read a byte;
//   - peers that never join and keep a message just under the small limit
//     unfinished, adding a byte every 10 s;
//   - peers that never join and announce a 16 MiB message, then trickle.
// Meanwhile a well-behaved client joins, chats and requests once a second.
// Prints the process's peak RSS against its baseline plus the link's memory
// budget, how each kind fared, and how the well-behaved client fared.
//
//   link_memory_bench [per_kind=1000] [budget_mib=256] [time_limit_s=10] [attack_s=30]

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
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
using testing::WindowQueue;

constexpr std::size_t kMiB = 1024 * 1024;

// A figure from /proc/self/status, in bytes.
std::size_t status_bytes(const char* key) {
    return static_cast<std::size_t>(bench::proc_status_kb(getpid(), key)) * 1024;
}

Bytes random_bytes(std::size_t n, std::mt19937& random) {
    Bytes out(n, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

// The stand-in for the server's link service.
struct StandIn {
    LinkServer* server = nullptr;
    std::vector<LinkHandle> joined;
    std::size_t joined_disconnected = 0;  // only the peers that never read join
    std::string request_list;             // grows with every song request, as the queue does
    std::size_t relayed = 0;              // broadcasts made
    std::size_t queued = 0;               // messages queued by them
    std::size_t refused = 0;              // messages the link refused

    void handle(const LinkServerEvent& e) {
        if (e.kind == LinkServerEventKind::disconnected) {
            const auto it = std::find(joined.begin(), joined.end(), e.handle);
            if (it != joined.end()) {
                ++joined_disconnected;
                joined.erase(it);
            }
            return;
        }
        if (e.kind != LinkServerEventKind::data) return;
        std::string name;
        Bytes payload;
        split_link_message(e.data, name, payload);
        if (name == link_name::kUserJoin) {
            server->mark_joined(e.handle);
            if (std::find(joined.begin(), joined.end(), e.handle) == joined.end())
                joined.push_back(e.handle);
            server->send(e.handle, build_link_message(link_name::kLoginState,
                                                      link_fields_payload({"1", "0"})));
        } else if (name == link_name::kSendText) {
            relay(build_link_message(link_name::kReceivedText, payload));
        } else if (name == link_name::kGetPlayPosition) {
            server->send(e.handle, build_link_message(link_name::kPlayPosition,
                                                      link_text_payload("1234567")));
        } else if (name == link_name::kRequestSong) {
            request_list += "row g【*】c some song g【*】c some singer g【*】c " +
                            std::to_string(request_list.size()) + "\n";
            relay(build_link_message(link_name::kRequestList, link_text_payload(request_list)));
        }
    }

    void relay(const Bytes& message) {
        const std::size_t n = server->broadcast(joined, message);
        ++relayed;
        queued += n;
        refused += joined.size() - n;
    }
};

// Plain sockets that misbehave; one thread drives them all.
class Hostiles {
  public:
    enum Kind { never_reads = 0, unfinished_small = 1, announces_large = 2 };
    static constexpr int kKinds = 3;

    Hostiles(const LinkServer& server, int per_kind)
        : server_(server), port_(server.port()), per_kind_(per_kind) {}
    ~Hostiles() {
        stop();
        for (auto& s : sockets_) close(s.fd);
    }

    void start(Clock::duration length) {
        thread_ = std::thread([this, length] { run(length); });
    }
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool done() const { return done_.load(); }
    // Seconds it took to open them all; 0 while not all are open.
    double open_seconds() const { return all_open_ ? open_s_ : 0; }

    int opened(Kind kind) const { return opened_[kind]; }
    int closed(Kind kind) const { return closed_[kind]; }
    double mean_life_s(Kind kind) const {
        return closed_[kind] == 0 ? 0 : life_s_[kind] / closed_[kind];
    }

  private:
    struct Socket {
        int fd = -1;
        Kind kind = never_reads;
        bool closed = false;
        Clock::time_point opened;
        Clock::time_point next_byte;
        Bytes rest;  // what a trickling peer still has to send, a byte at a time
    };

    // Connects one at a time and lets the server take each up before the
    // next: the listening backlog is only 10.
    int connect_one() {
        const std::size_t before = server_.client_count();
        const int fd = connect_raw();
        const auto limit = Clock::now() + std::chrono::milliseconds(50);
        while (fd >= 0 && server_.client_count() == before && Clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return fd;
    }

    int connect_raw() {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        // A small receive window: the server's data piles up on its side.
        int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        // Segments the size a LAN carries rather than loopback's 64 KiB, which
        // would let the kernel buffer over a megabyte for each of these peers.
        int segment = 1460;
        setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            return -1;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
        return fd;
    }

    // Best effort: a hostile peer does not care what the server took.
    static void put(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    void open_one(Kind kind, const Bytes& join, const Bytes& chat, const Bytes& small_wire,
                  const Bytes& large_header, std::mt19937& random, LinkClientIdSequence& ids) {
        Socket s;
        s.fd = connect_one();
        if (s.fd < 0) return;
        s.kind = kind;
        s.opened = Clock::now();
        s.next_byte = s.opened + std::chrono::seconds(10);
        switch (kind) {
            case never_reads:
                // Joins, then two chats every joined user gets, two song
                // requests that send the growing list to every joined user,
                // and position requests answered to itself alone.
                put(s.fd, join);
                {
                    Bytes asks;
                    for (int i = 0; i < 1000; ++i) {
                        asks += frame_link_message(
                            ids.next(), build_link_message(link_name::kGetPlayPosition, ""));
                    }
                    put(s.fd, asks);
                }
                for (int i = 0; i < 2; ++i) {
                    put(s.fd, chat);
                    put(s.fd,
                        frame_link_message(
                            ids.next(),
                            build_link_message(
                                link_name::kRequestSong,
                                link_fields_payload({"h", std::to_string(random() % 100000)}))));
                }
                break;
            case unfinished_small:
                put(s.fd, std::string_view(small_wire).substr(0, small_wire.size() - 100));
                s.rest = small_wire.substr(small_wire.size() - 100);
                break;
            case announces_large:
                put(s.fd, large_header);
                s.rest = Bytes(100, 'x');
                break;
        }
        ++opened_[kind];
        sockets_.push_back(std::move(s));
    }

    void run(Clock::duration length) {
        std::mt19937 random(99);
        LinkClientIdSequence ids;
        const Bytes join = frame_link_message(
            ids.next(),
            build_link_message(link_name::kUserJoin, link_fields_payload({"h", "10.0.0.9"})));
        const Bytes chat = frame_link_message(
            ids.next(),
            build_link_message(link_name::kSendText,
                               link_fields_payload({"u", "h", random_bytes(32 * 1024, random)})));
        // Just under the small limit for a connection that has not joined.
        const Bytes small_wire = frame_link_message(ids.next(), random_bytes(60 * 1024, random));
        // The first chunk of a 16 MiB envelope, written out by hand so that
        // the driver itself never holds 16 MiB.
        const Bytes large_header = [&] {
            const std::uint32_t payload = 16 * kMiB - 64;
            const LinkMessageId id = ids.next();
            const std::string head = "<Msg" + std::string(id.text()) + ">" +
                                     std::to_string(payload) + "</Msg" + std::string(id.text()) +
                                     ">";
            const auto total = static_cast<std::uint32_t>(head.size() + payload);
            Bytes chunk = "EMSG" + std::string(id.text());
            for (std::uint32_t v : {total, 0u, static_cast<std::uint32_t>(kLinkChunkDataMax)}) {
                for (int i = 0; i < 4; ++i)
                    chunk.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
            }
            return chunk + head + random_bytes(kLinkChunkDataMax - head.size(), random);
        }();
        const auto started = Clock::now();
        int next_kind = 0;
        int next_index = 0;
        while (!stopping_ && Clock::now() - started < length) {
            // Opens a batch at a time, watching those already open in between.
            for (int batch = 0; batch < 100 && next_kind < kKinds; ++batch) {
                open_one(static_cast<Kind>(next_kind), join, chat, small_wire, large_header, random,
                         ids);
                if (++next_index == per_kind_) {
                    next_index = 0;
                    ++next_kind;
                }
            }
            if (next_kind == kKinds && !all_open_) {
                all_open_ = true;
                open_s_ = std::chrono::duration<double>(Clock::now() - started).count();
            }
            const auto now = Clock::now();
            for (Socket& s : sockets_) {
                if (s.closed) continue;
                pollfd p{s.fd, POLLRDHUP, 0};
                if (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
                    s.closed = true;
                    ++closed_[s.kind];
                    life_s_[s.kind] += std::chrono::duration<double>(now - s.opened).count();
                    continue;
                }
                if (!s.rest.empty() && now >= s.next_byte) {
                    put(s.fd, std::string_view(s.rest).substr(0, 1));
                    s.rest.erase(0, 1);
                    s.next_byte = now + std::chrono::seconds(10);
                }
            }
            if (all_open_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        done_ = true;
    }

    const LinkServer& server_;
    int port_;
    int per_kind_;
    std::vector<Socket> sockets_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> done_{false};
    std::atomic<bool> all_open_{false};
    double open_s_ = 0;
    int opened_[kKinds] = {};
    int closed_[kKinds] = {};
    double life_s_[kKinds] = {};
};

// The well-behaved client: its handler runs on its own thread and notes replies.
struct GoodPeer {
    std::mutex mutex;
    std::map<std::string, int> replies;
    std::map<std::string, Clock::time_point> last_reply;

    int count(const std::string& name) {
        std::lock_guard lock(mutex);
        return replies[name];
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int per_kind = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const std::size_t budget = (argc > 2 ? std::max(8, std::atoi(argv[2])) : 256) * kMiB;
    const int time_limit_s = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
    const int attack_s = argc > 4 ? std::max(1, std::atoi(argv[4])) : 30;

    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t wanted = static_cast<rlim_t>(per_kind) * 3 * 2 + 256;
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }

    LinkOptions options;
    options.bind_address = "127.0.0.1";
    options.memory_budget = budget;
    options.message_time_limit = std::chrono::seconds(time_limit_s);
    // The hostile peers all come from 127.0.0.1 and need not join: what is measured here is the
    // memory budget, not the bounds on connections.
    options.max_connections_per_address = options.max_connections =
        static_cast<std::size_t>(per_kind) * 6 + 64;
    options.join_time_limit = std::chrono::hours(24);
    WindowQueue window;
    LinkServer server(window.poster(), options);
    StandIn service;
    service.server = &server;
    if (!server.start(0, [&](const LinkServerEvent& e) { service.handle(e); })) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }

    GoodPeer good;
    LinkClient client([](WindowTask task) { task(); }, options);
    const bool connected =
        client.connect(server.port(), "127.0.0.1", [&](const LinkClientEvent& e) {
            if (e.kind != LinkClientEventKind::data) return;
            std::string name;
            Bytes payload;
            split_link_message(e.data, name, payload);
            std::lock_guard lock(good.mutex);
            ++good.replies[name];
            good.last_reply[name] = Clock::now();
        });
    if (!connected) {
        std::fprintf(stderr, "the well-behaved client cannot connect\n");
        return 1;
    }
    // One round of everything before the attack, so the baseline has it all warm.
    struct Action {
        std::string_view sent;
        std::string_view reply;
        Bytes payload;
    };
    const std::vector<Action> actions = {
        {link_name::kUserJoin, link_name::kLoginState, link_fields_payload({"good", "10.0.0.2"})},
        {link_name::kSendText, link_name::kReceivedText, link_fields_payload({"u", "good", "hi"})},
        {link_name::kRequestSong, link_name::kRequestList, link_fields_payload({"good", "42"})},
        {link_name::kGetPlayPosition, link_name::kPlayPosition, Bytes()},
    };
    int rounds = 0;
    int answered = 0;
    double worst_reply_ms = 0;
    auto do_round = [&](Clock::time_point deadline) {
        std::vector<int> before;
        for (const Action& a : actions) before.push_back(good.count(std::string(a.reply)));
        const auto sent_at = Clock::now();
        for (const Action& a : actions) client.send(build_link_message(a.sent, a.payload));
        ++rounds;
        std::vector<bool> seen(actions.size(), false);
        while (Clock::now() < deadline) {
            window.run_until(Clock::now() + std::chrono::milliseconds(5));
            bool all = true;
            for (std::size_t i = 0; i < actions.size(); ++i) {
                if (!seen[i] && good.count(std::string(actions[i].reply)) > before[i]) {
                    seen[i] = true;
                    ++answered;
                    std::lock_guard lock(good.mutex);
                    worst_reply_ms =
                        std::max(worst_reply_ms,
                                 std::chrono::duration<double, std::milli>(
                                     good.last_reply[std::string(actions[i].reply)] - sent_at)
                                     .count());
                }
                all = all && seen[i];
            }
            if (all) return;
        }
    };
    do_round(Clock::now() + std::chrono::seconds(5));
    rounds = answered = 0;
    worst_reply_ms = 0;
    window.run_until(Clock::now() + std::chrono::milliseconds(200));

    const std::size_t baseline = status_bytes("VmRSS");
    bench::reset_peak(getpid());  // the peak RSS starts afresh from the present RSS
    Hostiles hostiles(server, per_kind);
    hostiles.start(std::chrono::seconds(attack_s));
    // The link's own count, looked at every millisecond from a thread of its own.
    std::atomic<std::size_t> peak_held{0};
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        while (watching.load()) {
            peak_held = std::max(peak_held.load(), server.held_bytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    auto next_round = Clock::now() + std::chrono::seconds(1);
    while (!hostiles.done()) {
        window.run_until(Clock::now() + std::chrono::milliseconds(20));
        if (Clock::now() >= next_round) {
            do_round(Clock::now() + std::chrono::seconds(5));
            next_round = Clock::now() + std::chrono::seconds(1);
        }
    }
    const std::size_t peak = status_bytes("VmHWM");
    watching = false;
    watcher.join();

    const bool still_connected = client.is_connected();
    hostiles.stop();
    client.disconnect();
    server.stop();

    const char* const kind_names[] = {"join, chat, never read", "never join, 60 KiB unfinished",
                                      "never join, 16 MiB announced"};
    std::printf(
        "hostile memory: %d connections of each kind, budget %zu MiB, message time limit %d s, "
        "attack %d s (all open after %.1f s)\n",
        per_kind, budget / kMiB, time_limit_s, attack_s, hostiles.open_seconds());
    for (int k = 0; k < Hostiles::kKinds; ++k) {
        const auto kind = static_cast<Hostiles::Kind>(k);
        // A peer that never reads cannot see the server close: the end of
        // the stream waits behind the data it leaves unread. The service's
        // disconnected events count those.
        const std::size_t closed = kind == Hostiles::never_reads
                                       ? service.joined_disconnected
                                       : static_cast<std::size_t>(hostiles.closed(kind));
        std::printf("  %-30s opened %d, closed by the server %zu", kind_names[k],
                    hostiles.opened(kind), closed);
        if (kind != Hostiles::never_reads)
            std::printf(" (seen closed after %.1f s on average)", hostiles.mean_life_s(kind));
        std::printf("\n");
    }
    const double over = static_cast<double>(peak > baseline ? peak - baseline : 0);
    std::printf(
        "  peak RSS %.1f MiB = baseline %.1f MiB + %.1f MiB | budget %zu MiB | ratio %.2f | goal "
        "<= 1.00: %s\n",
        static_cast<double>(peak) / kMiB, static_cast<double>(baseline) / kMiB, over / kMiB,
        budget / kMiB, over / static_cast<double>(budget),
        over <= static_cast<double>(budget) ? "met" : "missed");
    std::printf("  stand-in service: %zu broadcasts, %zu messages queued, %zu refused\n",
                service.relayed, service.queued, service.refused);
    std::printf(
        "  link's own count at its highest (looked at every ms): %.1f MiB | budget %zu MiB | ratio "
        "%.2f\n",
        static_cast<double>(peak_held.load()) / kMiB, budget / kMiB,
        static_cast<double>(peak_held.load()) / static_cast<double>(budget));
    std::printf(
        "  well-behaved client: %d rounds of join, chat, song request, position request; %d of %d "
        "answers within 5 s; slowest %.0f ms; still connected: %s\n",
        rounds, answered, rounds * static_cast<int>(actions.size()), worst_reply_ms,
        still_connected ? "yes" : "no");
    return still_connected && answered == rounds * static_cast<int>(actions.size()) &&
                   over <= static_cast<double>(budget)
               ? 0
               : 1;
}

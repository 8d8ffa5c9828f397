#pragma once
// The room a drive puts around a real QuarvelServer: the server process in a folder of its own,
// started as the operator starts it (a click on 启动), and listeners that speak the link on
// plain sockets, among them two honest ones who chat and time every line. Every address is on
// 127.0.0.1, and every wait has a limit.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/support/form_places.h"
#include "bench/support/proc_stats.h"
#include "bench/support/programs.h"
#include "server/forms/server_main_form.h"
#include "server/forms/server_main_names.h"
#include "tests/fakes/raw_socket.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_framing.h"
#include "toolkit/link/link_message.h"

namespace quarvel::bench {

using RoomClock = std::chrono::steady_clock;

inline double seconds_between(RoomClock::time_point a, RoomClock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Polls `condition` every millisecond until it holds or `limit` passes, on the calling thread
// (no event loop runs meanwhile).
inline bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto until = RoomClock::now() + limit;
    while (!condition()) {
        if (RoomClock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A connection to 127.0.0.1:port that gives up after `limit` (a full listen queue makes the
// system retry a connect for minutes). `receive_buffer` > 0 makes the socket's receive buffer
// that small before it connects. `source`, an address in 127.0.0.0/8, is where it comes from
// (a room's listeners come from machines of their own); the system's choice when empty.
// Invalid when it did not connect in time.
inline testing::RawSocket connect_within(int port, std::chrono::milliseconds limit,
                                         int receive_buffer = 0, const std::string& source = {}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return {};
    testing::RawSocket socket(fd);
    if (receive_buffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    if (!source.empty()) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        if (::inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
            (ntohl(from.sin_addr.s_addr) >> 24) != 127 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
            return {};
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) return {};
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return {};
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return {};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return socket;
}

// A 发送图片 as large as the server takes a listener's message: Base64 of noise, which does not
// compress.
inline Bytes largest_picture_message(const std::string& nickname) {
    std::string noise((6u << 20) - 1024, 'A');
    unsigned state = 12345;
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (char& ch : noise) {
        state = state * 1103515245u + 12345u;
        ch = kAlphabet[(state >> 16) % 64];
    }
    return build_link_message(link_name::kSendPicture,
                              link_fields_payload({"http://127.0.0.1/b.png", nickname, noise}));
}

// ---- The server process ---------------------------------------------------------------------

struct ServerStart {
    std::string music_host = {};
    // More keys of its sys.ini (besides the port, the music host and unanswered update and
    // speech addresses).
    std::vector<std::pair<std::string, std::string>> settings = {};
    // Its output; empty: thrown away.
    std::string log_path = {};
    // Files put beside the program before it starts: name, bytes.
    std::vector<std::pair<std::string, std::string>> files = {};
    // The open-file limit it starts with (soft, hard); none: the drive's own.
    std::optional<std::pair<long, long>> open_files = {};
};

class ServerProcess {
  public:
    ServerProcess(const std::filesystem::path& binary, const std::filesystem::path& folder,
                  int port, const ServerStart& start, const VirtualDisplay& display)
        : port_(port), display_(display) {
        const ProgramFolder copy(binary.string(), folder.string(), "QuarvelServer",
                                 /*fresh=*/true);
        folder_ = copy.folder;
        // The program's own settings file, written as it writes it; nothing it names is outside
        // this machine.
        const std::string closed = "http://127.0.0.1:1";
        std::vector<std::pair<std::string, std::string>> settings = {
            {"端口", std::to_string(port)},
            {"music_host", start.music_host},
            {"update_url", closed + "/none"},
            {"speech_token_host", closed},
            {"speech_tts_host", closed}};
        settings.insert(settings.end(), start.settings.begin(), start.settings.end());
        copy.write_settings("sys.ini", settings);
        for (const auto& [name, bytes] : start.files) {
            std::ofstream(std::filesystem::path(folder_) / name, std::ios::binary) << bytes;
        }

        std::map<std::string, std::string> environment = copy.environment();
        environment["QT_QPA_PLATFORM"] = "xcb";
        environment["DISPLAY"] = display.name();
        std::vector<std::string> arguments{copy.program};
        if (start.open_files) {
            // prlimit sets the limit and execs the program in its place: the same process.
            arguments.insert(arguments.begin(),
                             {"/usr/bin/prlimit",
                              "--nofile=" + std::to_string(start.open_files->first) + ":" +
                                  std::to_string(start.open_files->second),
                              "--"});
        }
        process_ = std::make_unique<ChildProcess>(
            arguments, environment, start.log_path.empty() ? "/dev/null" : start.log_path,
            copy.folder);
    }

    pid_t pid() const { return process_->pid(); }
    ChildProcess& process() { return *process_; }
    const std::string& folder() const { return folder_; }

    // Waits for the main window and clicks 启动 as the operator does; true once it listens.
    bool start_service() {
        window_ = display_.find_window(pid(), "QuarvelServer", std::chrono::seconds(15));
        if (window_.empty()) return false;
        const Point start = centre_of(server_main_form(), server_names::kStartButton);
        for (int click = 0; click < 3; ++click) {
            display_.click(window_, start.x, start.y);
            for (int i = 0; i < 50; ++i) {
                if (connect_within(port_, std::chrono::milliseconds(2000)).valid()) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        return false;
    }
    const std::string& window() const { return window_; }

    long rss_kb() const { return proc_status_kb(pid(), "VmRSS"); }
    long peak_kb() const { return proc_status_kb(pid(), "VmHWM"); }
    // From here VmHWM counts anew; false when that is not allowed.
    bool reset_peak() const { return bench::reset_peak(pid()); }

    void stop() { process_->kill_now(); }

  private:
    int port_;
    const VirtualDisplay& display_;
    std::string folder_;
    std::string window_;
    std::unique_ptr<ChildProcess> process_;
};

// ---- A link peer on a plain socket ----------------------------------------------------------

struct PeerOptions {
    std::chrono::milliseconds connect_limit{10000};
    // False: nothing it is sent is ever read (its receive buffer is made small too).
    bool reads = true;
    // Reads only until its join is answered, then never again.
    bool stops_reading_after_join = false;
    // The address it comes from (see connect_within).
    std::string source = {};
};

// The address in 127.0.0.0/8 that listener `index` of a group comes from: each its own.
inline std::string listener_address(int group, int index) {
    return "127." + std::to_string(group) + "." + std::to_string(index / 250) + "." +
           std::to_string(index % 250 + 1);
}

// Speaks the link as a client does: frames what it sends and reassembles what comes. Received
// messages go to `on_message` on the peer's own thread, or are read and dropped without it.
class Peer {
  public:
    using OnMessage = std::function<void(const std::string& name, const Bytes& payload)>;

    explicit Peer(int port, OnMessage on_message = {}, PeerOptions options = {})
        : on_message_(std::move(on_message)), options_(options) {
        const bool reads = options.reads && !options.stops_reading_after_join;
        socket_ = connect_within(port, options.connect_limit, reads ? 0 : 4096, options.source);
        if (socket_.valid() && options.reads) reader_ = std::thread([this] { read_loop(); });
    }
    ~Peer() { close(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool valid() const { return socket_.valid(); }

    bool send(std::string_view name, std::string_view payload) {
        return send_message(build_link_message(name, payload));
    }
    bool send_message(std::string_view message) {
        std::lock_guard lock(send_mutex_);
        if (!socket_.valid() || closed_) return false;
        return socket_.write_all(frame_link_message(ids_.next(), message));
    }
    bool join(std::string_view nickname) {
        return send(link_name::kUserJoin, link_fields_payload({nickname, "127.0.0.1"}));
    }
    // Messages of that name received so far.
    int count(std::string_view name) {
        std::lock_guard lock(count_mutex_);
        return counts_[std::string(name)];
    }
    bool joined() { return count(link_name::kLoginState) > 0; }
    // When its join was answered (登录状态 read off the socket).
    std::optional<RoomClock::time_point> joined_at() {
        std::lock_guard lock(count_mutex_);
        return joined_at_;
    }
    // The most rows a queue the server sent held.
    std::size_t queue_rows() {
        std::lock_guard lock(count_mutex_);
        return queue_rows_;
    }
    // The server closed the connection (its reader saw the end).
    bool ended() const { return ended_; }

    void close() {
        closed_ = true;
        if (socket_.valid()) ::shutdown(socket_.fd(), SHUT_RDWR);
        if (reader_.joinable()) reader_.join();
        std::lock_guard lock(send_mutex_);
        socket_.reset();
    }

  private:
    void read_loop() {
        LinkReceiver receiver(LinkSide::client);
        std::vector<char> buffer(kLinkReadSize);
        while (!closed_) {
            pollfd p{socket_.fd(), POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            const ssize_t got = ::recv(socket_.fd(), buffer.data(), buffer.size(), 0);
            if (got <= 0) break;
            std::vector<LinkReceived> out;
            if (!receiver.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), out))
                break;
            bool stop = false;
            for (LinkReceived& r : out) {
                std::string name;
                Bytes payload;
                split_link_message(r.payload, name, payload);
                {
                    std::lock_guard lock(count_mutex_);
                    ++counts_[name];
                    if (name == link_name::kLoginState && !joined_at_) {
                        joined_at_ = RoomClock::now();
                        stop = options_.stops_reading_after_join;
                    }
                    if (name == link_name::kRequestList)
                        queue_rows_ =
                            std::max(queue_rows_, parse_request_list_payload(payload).size());
                }
                if (on_message_) on_message_(name, payload);
            }
            // From here on it reads nothing: what the server sends piles up.
            if (stop) return;
        }
        if (!closed_) ended_ = true;
    }

    OnMessage on_message_;
    PeerOptions options_;
    testing::RawSocket socket_;
    LinkClientIdSequence ids_;
    std::mutex send_mutex_;
    std::mutex count_mutex_;
    std::map<std::string, int> counts_;
    std::optional<RoomClock::time_point> joined_at_;
    std::size_t queue_rows_ = 0;
    std::atomic<bool> closed_{false};
    std::atomic<bool> ended_{false};
    std::thread reader_;
};

// How long a newcomer took from its connect to the answer of its join; none when it was not
// answered within `limit`.
inline std::optional<double> timed_join(int port, const std::string& nickname,
                                        std::chrono::milliseconds limit,
                                        const std::string& source = {}) {
    const auto from = RoomClock::now();
    Peer peer(port, {}, {.connect_limit = limit, .source = source});
    if (!peer.valid()) return std::nullopt;
    peer.join(nickname);
    const auto left =
        limit - std::chrono::duration_cast<std::chrono::milliseconds>(RoomClock::now() - from);
    if (!wait_until([&] { return peer.joined(); }, std::max(left, std::chrono::milliseconds(0))))
        return std::nullopt;
    return seconds_between(from, *peer.joined_at());
}

// Two honest listeners: 甲 says a line every 50 ms, 乙 notes when each arrives.
class HonestChat {
  public:
    explicit HonestChat(int port)
        : receiver_(port,
                    [this](const std::string& name, const Bytes& payload) {
                        if (name != link_name::kReceivedText || payload.size() > 256) return;
                        const std::vector<std::string> fields = link_payload_fields(payload);
                        if (fields.size() != 3 || fields[1] != "甲") return;
                        const long seq = std::atol(fields[2].c_str() + 5);  // after "ping "
                        std::lock_guard lock(mutex_);
                        arrived_[seq] = RoomClock::now();
                    }),
          sender_(port) {}
    ~HonestChat() { stop(); }

    bool join() {
        sender_.join("甲");
        receiver_.join("乙");
        return wait_until([&] { return sender_.joined() && receiver_.joined(); },
                          std::chrono::milliseconds(10000));
    }

    void start() {
        ticker_ = std::thread([this] {
            while (!stopping_) {
                if (paused_) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                const long seq = next_++;
                {
                    std::lock_guard lock(mutex_);
                    sent_[seq] = RoomClock::now();
                }
                sender_.send(link_name::kSendText,
                             link_fields_payload(
                                 {"http://127.0.0.1/a.png", "甲", "ping " + std::to_string(seq)}));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    // While paused 甲 says nothing (a picture of the log box shows what else came).
    void pause(bool paused) { paused_ = paused; }
    // Messages of that name 乙 received so far.
    int received(std::string_view name) { return receiver_.count(name); }

    void stop() {
        stopping_ = true;
        // Closing first frees a line stuck in a send to a server that stopped reading.
        sender_.close();
        if (ticker_.joinable()) ticker_.join();
        receiver_.close();
    }

    struct Pause {
        double seconds = 0;
        bool still_waiting = false;  // the longest had not arrived at `to`
        int lines = 0;
        // Lines sent at least `grace` before `to` that had not arrived by `to`.
        int lost = 0;
    };
    // The longest any line sent in [from, to] took, counted up to `to` for one still on its way.
    Pause longest(RoomClock::time_point from, RoomClock::time_point to,
                  std::chrono::milliseconds grace = std::chrono::milliseconds(5000)) {
        std::lock_guard lock(mutex_);
        Pause pause;
        for (const auto& [seq, sent] : sent_) {
            if (sent < from || sent > to) continue;
            ++pause.lines;
            auto it = arrived_.find(seq);
            const bool waiting = it == arrived_.end() || it->second > to;
            if (waiting && sent + grace <= to) ++pause.lost;
            const double took = seconds_between(sent, waiting ? to : it->second);
            if (took > pause.seconds) {
                pause.seconds = took;
                pause.still_waiting = waiting;
            }
        }
        return pause;
    }

  private:
    std::mutex mutex_;
    std::map<long, RoomClock::time_point> sent_;
    std::map<long, RoomClock::time_point> arrived_;
    Peer receiver_;
    Peer sender_;
    std::atomic<long> next_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> paused_{false};
    std::thread ticker_;
};

}  // namespace quarvel::bench

// Runs the real QuarvelServer and QuarvelClient through what a hostile peer, a broken music
// service and a careless user do to the bounds on sockets, streams, picture bursts, cards and
// settings files, and prints per case what an honest listener lived through and what the
// program under test paid:
//
//   join   the longest an honest newcomer waited from its connect to the answer of its join
//          (登录状态); "fail" when one was not answered within 5 s
//   chat   the longest an honest chat line took through the server (甲 says a line every 50 ms,
//          乙 times it; in the flood and the soak every listener's line to every listener). For
//          the client cases it is the client's answer time: the drive, as the server, sends
//          谁登陆了 and times the 聊天时间 the client answers with on its window thread
//   +MB    the resident memory of the program under test above its idle figure (VmHWM after a
//          reset of the peak, or sampled VmRSS where the reset is not allowed)
//   lost   chat lines, pictures, songs or settings keys that did not arrive or were not kept
//   crash  the program ended (how: exit status or signal), or its output shows an abort
//
// and a figure of each case's own. A table at the end holds each case to the thresholds: join
// <= 1 s, chat <= 1 s, +150 MB at most, the next song within the margin after an endless
// stream's length, pz.ini keeps every key, nothing lost, no crash.
//
//   resource_bounds_drive [--server PATH] [--client PATH] [--work DIR] [--display :N]
//                         [--soak-minutes M] [--flood-seconds S] [--stream-limit S]
//                         [--shots DIR] [--keep] [--list] [case ...]
//
// No case named: all of them, in the order --list gives; a name given picks that case (or the
// cases that start with it). Each case runs against fresh programs in a fresh folder under the
// work folder (a temporary one by default, removed at the end unless --keep): a copy of the
// program, its settings file, HOME and XDG_RUNTIME_DIR, the null sound sink. The drive starts
// an Xvfb of its own (unless --display names one) on which it clicks 启动 and the client's
// sound switch with xdotool. Every address it uses or writes into a settings file is on
// 127.0.0.1: the fake music service and the endless stream are the drive's own, and the update,
// avatar and speech addresses name a port nobody listens on. The hostile connections come from
// 127.0.0.9, the honest listeners from 127.0.0.1, and the listeners of the flood, the soak and
// the picture bursts each from an address of its own in 127.0.0.0/8, as from machines of their
// own (a bound per address holds for one machine, not for the room). Every wait has a limit; every
// process the drive starts is ended with the case.
//
// Needs a Release build with the benchmarks, Xvfb, xdotool, prlimit and lame (for the MP3s).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/text/text_encoding.h"
#include "bench/support/event_loop.h"
#include "bench/support/form_places.h"
#include "bench/support/proc_stats.h"
#include "bench/support/programs.h"
#include "bench/support/room_peers.h"
#include "bench/support/server_peer.h"
#include "bench/support/terminal_text.h"
#include "client/forms/client_main_form.h"
#include "client/forms/client_main_names.h"
#include "platform/runtime/window_poster.h"
#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/fake_music_service.h"
#include "tests/fakes/raw_socket.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_message.h"

namespace {

using namespace quarvel;
namespace fs = std::filesystem;
namespace n = link_name;
using bench::ChildProcess;
using bench::HonestChat;
using bench::Peer;
using bench::seconds_between;
using bench::ServerProcess;
using bench::ServerStart;
using bench::wait_until;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// kJoinLimit is how long a timed join may wait before it counts as not answered at all; kJoinGoal
// is the pass mark print_table holds the longest answered join to. A join answered after 3 s is
// therefore answered, but it fails.
constexpr milliseconds kJoinLimit{5000};
constexpr double kJoinGoal = 1.0;
constexpr double kChatGoal = 1.0;
// print_table compares this with the larger of the server's and the client's peak above idle,
// counted in megabytes of 1024 KiB.
constexpr double kMemoryGoalMb = 150.0;
// The endless stream's song: its detail says this long, and it ends at most this margin later.
constexpr int kEndlessSongSeconds = 8;
// endless_case adds these three: the next song must start within 8 + 10 + 2 = 20 s of the endless
// one's start.
constexpr int kSongMargin = 10;
// What the request clock and the start of a stream may add to the margin.
constexpr int kSongSlack = 2;
// Written into every settings file the drive makes, as the avatar, update and avatar-service
// address.
constexpr const char* kClosedHttp = "http://127.0.0.1:1";
// Where the hostile connections come from: one address. The honest listeners come from
// 127.0.0.1, and the listeners of a room or a picture burst each from an address of its own.
constexpr std::uint32_t kHostileAddress = 0x7f000009;
// The same address as kHostileAddress in dotted form, for the helpers that take a text address.
// kHostileAddress stays in host byte order and goes through htonl where a socket is bound to it.
constexpr const char* kHostileText = "127.0.0.9";

// Blocks the calling thread. It is used for settling pauses between steps, never as the limit of a
// wait.
void sleep_ms(long ms) {
    std::this_thread::sleep_for(milliseconds(ms));
}

// Formats one double through a printf pattern into a 64-byte buffer, so output beyond 63
// characters is cut off.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// ---- Options --------------------------------------------------------------------------------

struct Options {
    // The defaults are paths fixed at build time. Unless --list is given, main checks that both
    // exist before any case runs and makes them absolute.
    fs::path server = QUARVEL_SERVER_PROGRAM;
    fs::path client = QUARVEL_CLIENT_PROGRAM;
    // Empty means main makes a folder named after the drive's pid under TMPDIR or /tmp. It then
    // removes that folder at the end unless keep is set.
    fs::path work;
    // Empty means the drive starts its own Xvfb; otherwise the display named here is used as it
    // is.
    std::string display;
    // Length of soak-50 in minutes. main reads it with atof, so a fraction such as 0.5 gives a 30
    // s soak.
    double soak_minutes = 10;
    // Length of flood-200 in seconds.
    int flood_seconds = 10;
    // The longest endless_case waits for the next song, counted from the start of the endless one.
    int stream_limit = 60;
    // Folder for screenshots; left empty, it makes Drive::screenshot do nothing.
    fs::path shots;
    bool keep = false;
    bool list = false;
    // Case names or name prefixes from the command line; empty runs every case.
    std::vector<std::string> cases;
};

// ---- What a case found ----------------------------------------------------------------------

struct Outcome {
    std::string name = {};
    std::string program = {};  // the program under test: "server" or "client"
    std::string note = {};     // why a case could not run, when it could not
    // The longest join and whether one failed (was not answered within the limit).
    std::optional<double> join_s = {};
    // Set by add_join on any unanswered join. join_s still keeps the longest answered one, so both
    // can hold at once.
    bool join_failed = false;
    // The longest chat line (or client answer), and whether it had still not come at the end.
    std::optional<double> chat_s = {};
    bool chat_waiting = false;
    // The program's resident figure when its MemoryWatch began; it is printed beside the peak but
    // not judged.
    std::optional<double> idle_mb = {};
    // The peak above idle of the program under test. Only when this is set do print_outcome print
    // a memory line and the table fill its +MB cell.
    std::optional<double> above_mb = {};
    std::optional<double> client_above_mb = {};  // the client beside a server under test
    std::string lost = {};                       // what was counted
    // Left empty, nothing was counted: the table prints "-" and passes the column. Cases that call
    // ServerCase::finish get it set there, and afterwards only widen it to true.
    std::optional<bool> lost_any = {};
    // Filled from how_it_ended; any text here fails the case in the table.
    std::string crash = {};  // empty: none
    // Free lines printed under the case; the table does not judge them.
    std::vector<std::string> figures = {};
    // The case's own threshold.
    std::string check_name = {};
    // Empty means the case has no threshold of its own, and that column passes.
    std::optional<bool> check = {};

    // Keeps the longest answered join and flags any unanswered one. For joins of 0.2 s, none and
    // 0.7 s, join_s ends at 0.7 and join_failed is true.
    void add_join(std::optional<double> took) {
        if (!took) {
            join_failed = true;
            return;
        }
        join_s = std::max(join_s.value_or(0.0), *took);
    }
    void add_figure(std::string text) { figures.push_back(std::move(text)); }
};

// How a program ended, or nothing while it runs; its log is looked at for an abort too.
std::string how_it_ended(ChildProcess& program, const fs::path& log) {
    // Stays empty while the program runs. A running program whose log holds no abort sign
    // therefore gives the empty string the table reads as no crash.
    std::string ended;
    if (!program.running()) {
        const int status = program.wait_status();
        // A death by signal is told by number and name, any other end by its exit status. Even
        // status 0 gives text here, so callers read this before they end the program themselves.
        if (WIFSIGNALED(status)) {
            ended = std::string("killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                    strsignal(WTERMSIG(status)) + ")";
        } else {
            ended = "exited with status " + std::to_string(WEXITSTATUS(status));
        }
    }
    // The log is scanned whether or not the program ended. Only the first line holding any of the
    // signs is returned, cut to 160 characters, after the end status when there is one.
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        for (const char* sign : {"GLib-ERROR", "Too many open files", "terminate called",
                                 "Segmentation fault", "Aborted", "AddressSanitizer"}) {
            if (line.find(sign) == std::string::npos) continue;
            if (line.size() > 160) line = line.substr(0, 160) + "...";
            return (ended.empty() ? "" : ended + "; ") + "its output: " + line;
        }
    }
    return ended;
}

// The resident memory of a process above what it held when the watch began: sampled every
// 100 ms and read from VmHWM at the end where the peak could be reset.
class MemoryWatch {
  public:
    // The idle figure is read before the peak is reset and before the sampler starts. thread_ is
    // assigned last, in the body, after every member the sampler touches has been built.
    explicit MemoryWatch(pid_t pid) : pid_(pid) {
        idle_kb_ = bench::proc_status_kb(pid, "VmRSS");
        peak_kb_ = idle_kb_;
        // The result decides whether finish may use VmHWM. Without the reset only the 100 ms
        // samples count, so a rise shorter than one sample can be missed.
        peak_reset_ = bench::reset_peak(pid);
        thread_ = std::thread([this] {
            while (!stopping_) {
                sample();
                sleep_ms(100);
            }
        });
    }
    // finish returns at once when the sampler has already been joined, so the destructor after
    // record_memory adds nothing.
    ~MemoryWatch() { finish(); }
    MemoryWatch(const MemoryWatch&) = delete;
    MemoryWatch& operator=(const MemoryWatch&) = delete;

    // Stops and joins the sampler, then takes one last sample. With a reset peak it also folds in
    // VmHWM, which catches rises between samples; after this the peak no longer changes.
    void finish() {
        if (!thread_.joinable()) return;
        stopping_ = true;
        thread_.join();
        sample();
        if (peak_reset_) peak_kb_ = std::max(peak_kb_, bench::proc_status_kb(pid_, "VmHWM"));
    }
    // idle_kb_ is set only in the constructor, so it is read without the lock.
    double idle_mb() const { return static_cast<double>(idle_kb_) / 1024.0; }
    // Takes the lock because the sampler may still be writing peak_kb_ when finish has not run
    // yet.
    double peak_above_mb() {
        std::lock_guard lock(mutex_);
        return static_cast<double>(peak_kb_ - idle_kb_) / 1024.0;
    }
    // What it holds now above idle.
    double now_above_mb() const {
        // Read fresh from VmRSS rather than from the peak, so it shows what is still held. It goes
        // below zero when the process now holds less than at the start.
        return static_cast<double>(bench::proc_status_kb(pid_, "VmRSS") - idle_kb_) / 1024.0;
    }

  private:
    // The /proc read happens outside the lock; only taking the maximum is done under it.
    void sample() {
        const long now = bench::proc_status_kb(pid_, "VmRSS");
        std::lock_guard lock(mutex_);
        peak_kb_ = std::max(peak_kb_, now);
    }

    pid_t pid_;
    long idle_kb_ = 0;
    long peak_kb_ = 0;
    bool peak_reset_ = false;
    std::mutex mutex_;
    // Atomic because the sampler thread reads it while finish writes it.
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// ---- The drive ------------------------------------------------------------------------------

struct Drive {
    const Options& options;
    const bench::VirtualDisplay& display;
    // Songs for requests: numbered ones with a few bytes of audio, and short tones that play.
    fakes::FakeMusicService& music;
    // Ids of the 3 s tones main adds to music, 5001 to 5400. The list is empty when no MP3 could
    // be made, and the soak then requests nothing.
    std::vector<std::string> tone_ids;
    // The hard descriptor limit main found, with an unlimited one taken as 1048576. Cases pass it
    // as the hard half of the servers' open_files pairs.
    long hard_open_files = 0;

    // The shared fake service as host:port, the form both the settings files and ServerStart take.
    std::string music_host() const { return music.host() + ":" + std::to_string(music.port()); }
    // Removes whatever an earlier run left under the name before creating it, so each case starts
    // in an empty folder.
    fs::path folder(const std::string& name) const {
        const fs::path path = options.work / name;
        fs::remove_all(path);
        fs::create_directories(path);
        return path;
    }
    // Starts from the copy's own environment and points the Qt programs at the drive's X display
    // through the xcb platform.
    std::map<std::string, std::string> environment(const bench::ProgramFolder& copy) const {
        std::map<std::string, std::string> values = copy.environment();
        values["DISPLAY"] = display.name();
        values["QT_QPA_PLATFORM"] = "xcb";
        return values;
    }
    // Captures one window with ImageMagick's import. It does nothing without --shots or when the
    // window was never found.
    void screenshot(const std::string& window, const std::string& name) const {
        if (options.shots.empty() || window.empty()) return;
        fs::create_directories(options.shots);
        bench::run_program({"import", "-window", window, (options.shots / name).string()},
                           {{"DISPLAY", display.name()}});
    }
};

// A server with its service started and the honest pair chatting.
class ServerCase {
  public:
    // The steps run in order, and each failure leaves ok() false with why() naming the step.
    // server() and chat() assume ok(); chat_ is null when the service did not start.
    ServerCase(Drive& d, const std::string& name, ServerStart start = {})
        : folder_(d.folder(name)), port_(testing::closed_port()) {
        // An empty music_host means the drive's shared fake service; endless_case passes one of
        // its own.
        if (start.music_host.empty()) start.music_host = d.music_host();
        start.log_path = (folder_ / "server.log").string();
        server_ = std::make_unique<ServerProcess>(d.options.server, folder_ / "program", port_,
                                                  start, d.display);
        if (!server_->start_service()) {
            why_ = "the service did not start";
            return;
        }
        chat_ = std::make_unique<HonestChat>(port_);
        if (!chat_->join()) {
            why_ = "the honest listeners could not join";
            return;
        }
        chat_->start();
        // A 1.5 s pause between the pair starting to chat and the case starting its clock.
        sleep_ms(1500);
        ok_ = true;
    }
    // The honest pair stops before the server does. Both are checked for null, since either may be
    // missing after an early failure in the constructor.
    ~ServerCase() {
        if (chat_) chat_->stop();
        if (server_) server_->stop();
    }

    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }
    int port() const { return port_; }
    ServerProcess& server() { return *server_; }
    HonestChat& chat() { return *chat_; }
    const fs::path& folder() const { return folder_; }
    fs::path log() const { return folder_ / "server.log"; }

    // The honest pair's figures over [from, to] and how the server ended, into `o`.
    void finish(Outcome& o, Clock::time_point from, Clock::time_point to) {
        const HonestChat::Pause pause = chat_->longest(from, to);
        o.chat_s = pause.seconds;
        o.chat_waiting = pause.still_waiting;
        // Replaces o.lost rather than adding to it. Cases that add their own counts therefore do
        // so after calling finish, as endless_case, pictures_case and room_case do.
        o.lost = std::to_string(pause.lost) + " of " + std::to_string(pause.lines) +
                 " honest lines lost";
        o.lost_any = pause.lost > 0;
        // Read while the server may still be running; a server that is still up with no abort line
        // in its log gives an empty crash.
        o.crash = how_it_ended(server_->process(), log());
    }

  private:
    fs::path folder_;
    int port_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<HonestChat> chat_;
    std::string why_;
    bool ok_ = false;
};

// The note makes print_table show the case as not run and count it as failed. It is also the only
// thing main's exit status counts.
Outcome not_run(Outcome o, const std::string& why) {
    o.note = why;
    return o;
}

// Ends the watch first, so the peak includes the last sample and VmHWM before it is copied into
// the outcome.
void record_memory(Outcome& o, MemoryWatch& memory) {
    memory.finish();
    o.idle_mb = memory.idle_mb();
    o.above_mb = memory.peak_above_mb();
}

// A listener that requests songs and notes when each starts and who is online.
class Requester {
  public:
    // peer_ is the last member, so everything its callback touches is built before it and outlives
    // it. Every field the callback writes is guarded by mutex_.
    explicit Requester(int port)
        : peer_(port, [this](const std::string& name, const Bytes& payload) {
              std::lock_guard lock(mutex_);
              // Song starts and random picks both count as starts. Only the first start of an id
              // is kept, so a song that plays twice keeps its first time.
              if (name == n::kSongStarted || name == n::kSystemRandom) {
                  const auto fields = link_payload_fields(payload);
                  // fields[1] is taken as the song id; payloads with any other field count are
                  // ignored.
                  if (fields.size() == 2 && started_.count(fields[1]) == 0)
                      started_[fields[1]] = Clock::now();
              } else if (name == n::kOnlineUsers) {
                  // Both the parsed list and its raw text are kept: sees_user checks names, while
                  // line_feed_case looks into the raw text for line feeds.
                  users_ = parse_online_user_list_payload(payload);
                  online_raw_ = link_payload_text(payload);
              }
          }) {}

    // The nickname is kept for request's payload. The join may take up to 10 s before this gives
    // up.
    bool join(const std::string& nickname) {
        nickname_ = nickname;
        peer_.join(nickname);
        return wait_until([&] { return peer_.joined(); }, milliseconds(10000));
    }
    // Sends without waiting; whether the song started shows later through started().
    void request(const std::string& song_id) {
        peer_.send(n::kRequestSong, link_fields_payload({nickname_, song_id}));
    }
    std::optional<Clock::time_point> started(const std::string& song_id) {
        std::lock_guard lock(mutex_);
        auto it = started_.find(song_id);
        if (it == started_.end()) return std::nullopt;
        return it->second;
    }
    std::size_t songs_started() {
        std::lock_guard lock(mutex_);
        return started_.size();
    }
    bool sees_user(const std::string& user) {
        std::lock_guard lock(mutex_);
        return std::find(users_.begin(), users_.end(), user) != users_.end();
    }
    std::string online_text() {
        std::lock_guard lock(mutex_);
        return online_raw_;
    }
    Peer& peer() { return peer_; }

  private:
    std::mutex mutex_;
    std::map<std::string, Clock::time_point> started_;
    std::vector<std::string> users_;
    std::string online_raw_;
    std::string nickname_;
    Peer peer_;
};

// ---- Idle connections -----------------------------------------------------------------------

// Connections that connect and never say a word.
struct IdleConnections {
    // Held open for as long as the IdleConnections lives, which keeps the server's side of each
    // one open too.
    std::vector<testing::RawSocket> sockets;
    std::vector<double> connect_seconds;  // of each connect in a row
    double open_seconds = 0;
    // Counts connects that could not be made or not finished in time. For open_in_a_row it also
    // counts those never tried before its limit.
    int failed = 0;

    // `count` connects at once; each gives up after `limit`.
    void open_at_once(int port, int count, milliseconds limit) {
        // Every socket is bound to the hostile source address before it connects, so the server
        // sees all of them come from one machine.
        sockaddr_in source{};
        source.sin_family = AF_INET;
        source.sin_addr.s_addr = htonl(kHostileAddress);
        const auto from = Clock::now();
        std::vector<int> pending;
        for (int i = 0; i < count; ++i) {
            // Non-blocking, so every connect of the batch is started before any of them is waited
            // on.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            // When the socket cannot be made or bound, the attempt counts as failed and the loop
            // moves on.
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
                if (fd >= 0) ::close(fd);
                ++failed;
                continue;
            }
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // On loopback a connect can finish at once. EINPROGRESS puts it on the pending list,
            // and any other error counts as failed.
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                sockets.emplace_back(fd);
            } else if (errno == EINPROGRESS) {
                pending.push_back(fd);
            } else {
                ::close(fd);
                ++failed;
            }
        }
        // Pending connects are polled for writability in 100 ms slices until all finish or limit
        // passes. The limit runs from the first connect and covers the whole batch, not each
        // connect.
        while (!pending.empty() && Clock::now() - from < limit) {
            std::vector<pollfd> polls;
            for (int fd : pending) polls.push_back({fd, POLLOUT, 0});
            // A timeout or a poll error just polls again, as long as the limit allows.
            if (::poll(polls.data(), polls.size(), 100) <= 0) continue;
            std::vector<int> still;
            for (const pollfd& p : polls) {
                if (p.revents == 0) {
                    still.push_back(p.fd);
                    continue;
                }
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &length);
                // Writability alone does not say the connect worked; SO_ERROR does, and a refused
                // or reset connect counts as failed.
                if (error == 0) {
                    sockets.emplace_back(p.fd);
                } else {
                    ::close(p.fd);
                    ++failed;
                }
            }
            pending.swap(still);
        }
        // Whatever is still pending at the limit counts as failed and is closed. With 8 started, 6
        // connected and 2 pending at 30 s, failed grows by 2.
        failed += static_cast<int>(pending.size());
        for (int fd : pending) ::close(fd);
        // open_seconds covers the whole call, from the first socket to the last poll.
        open_seconds = seconds_between(from, Clock::now());
    }

    // `count` connects one after another, each timed; each gives up after `each`, all of them
    // after `limit`.
    void open_in_a_row(int port, int count, milliseconds each, milliseconds limit) {
        const auto from = Clock::now();
        // The row stops at limit even when count has not been reached.
        for (int i = 0; i < count && Clock::now() - from < limit; ++i) {
            const auto t = Clock::now();
            // Each connect comes from the hostile address and its time is recorded whether or not
            // it worked, so connect_seconds has one entry per attempt.
            testing::RawSocket s = bench::connect_within(port, each, 0, kHostileText);
            connect_seconds.push_back(seconds_between(t, Clock::now()));
            if (s.valid()) {
                sockets.push_back(std::move(s));
            } else {
                ++failed;
            }
        }
        // Connects never tried count as failed. With count 300 and the limit passing after 250
        // tries, 50 are added on top of those that failed.
        failed += count - static_cast<int>(connect_seconds.size());
        open_seconds = seconds_between(from, Clock::now());
    }

    // How many of them the server has closed.
    int closed_by_server() const {
        // Only looks: a socket with data waiting is peeked, never read, and counts as open.
        int closed = 0;
        for (const testing::RawSocket& s : sockets) {
            // A poll with zero timeout, so no event means the connection is still open.
            pollfd p{s.fd(), POLLIN | POLLRDHUP, 0};
            if (::poll(&p, 1, 0) <= 0) continue;
            char byte = 0;
            // A hang-up or error, or a peek that reads end of file, counts the connection as
            // closed by the server.
            if ((p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0 ||
                ::recv(s.fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
                ++closed;
        }
        return closed;
    }
};

// The descriptors a process holds open.
int open_descriptors(pid_t pid) {
    // Counts the entries of /proc/PID/fd. An error stops the count and returns what was counted so
    // far, 0 when the folder could not be opened, as after the process has gone.
    std::error_code error;
    int count = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error))
        ++count;
    return count;
}

// The server runs with a soft limit of 1024 and the given hard limit. 1020 idle connections plus
// the sockets it already holds for the honest pair and the requester, and the standard streams,
// exceed that soft limit.
Outcome unjoined_case(Drive& d, const std::string& name, long hard) {
    Outcome o{name, "server"};
    ServerCase c(d, name, {.open_files = std::make_pair(1024L, hard)});
    if (!c.ok()) return not_run(o, c.why());
    // The requester joins before the memory watch starts, so its connection is part of the idle
    // figure.
    Requester requester(c.port());
    if (!requester.join("点歌的人")) return not_run(o, "the requester could not join");
    MemoryWatch memory(c.server().pid());
    const auto from = Clock::now();
    // The server's descriptor count before any idle connection, the start of the growth the figure
    // reports.
    const int base = open_descriptors(c.server().pid());
    // A connect is done for the drive once the system has answered it, before the server has
    // taken it from its listen queue (which then drops the rest): a few at a time, each few
    // once the server holds them, until it stops taking them.
    IdleConnections idle;
    // The highest descriptor count seen so far; stalls counts the rounds in a row in which it did
    // not grow.
    int descriptors = base;
    int stalls = 0;
    // Stops once 1020 attempts have been made (connected plus failed), after 90 s, or when the
    // server ends.
    while (static_cast<int>(idle.sockets.size()) + idle.failed < 1020 &&
           Clock::now() - from < seconds(90) && c.server().process().running()) {
        // Eight at a time while the server keeps taking them; after three rounds without growth
        // the rest go in one batch. With 500 connected, none failed and stalls at 3, the batch is
        // 520.
        const int batch = std::min(stalls >= 3 ? 1020 : 8,
                                   1020 - static_cast<int>(idle.sockets.size()) - idle.failed);
        idle.open_at_once(c.port(), batch, seconds(30));
        const int wanted = descriptors + batch;
        // Waits up to 1 s for the server's count to rise by the batch. A round in which it does
        // not rise at all counts as a stall.
        wait_until([&] { return open_descriptors(c.server().pid()) >= wanted; },
                   milliseconds(1000));
        const int now = open_descriptors(c.server().pid());
        stalls = now > descriptors ? 0 : stalls + 1;
        descriptors = std::max(descriptors, now);
    }
    const double taken_s = seconds_between(from, Clock::now());
    // Three newcomers, one after another, while those stay open.
    int answered = 0;
    // Each newcomer is timed up to kJoinLimit, but answered counts only those within the 1 s goal.
    for (int i = 0; i < 3; ++i) {
        const auto took = bench::timed_join(c.port(), "新人" + std::to_string(i), kJoinLimit);
        o.add_join(took);
        if (took && *took <= kJoinGoal) ++answered;
    }
    // The chat goes on while the connections are held, and songs are requested: the server
    // fetches their details on workers.
    const auto hold_until = Clock::now() + seconds(15);
    // A request goes out on every 20th pass of 100 ms, about every 2 s. That gives ids 1 to 8 over
    // the 15 s, the 8 the figure names.
    for (int i = 0; Clock::now() < hold_until && c.server().process().running(); ++i) {
        if (i % 20 == 0) requester.request(std::to_string(1 + i / 20));
        sleep_ms(100);
    }
    // Counted before memory and finish, while the connections are still held; they close when idle
    // goes out of scope at return.
    const int closed = idle.closed_by_server();
    const auto to = Clock::now();
    record_memory(o, memory);
    // The honest figures cover the time from the first idle connect until now.
    c.finish(o, from, to);
    std::ostringstream figure;
    figure << "server at ulimit -n 1024 (hard " << hard << "): " << idle.sockets.size()
           << " of 1020 connected (" << idle.failed << " not); the server's descriptors grew from "
           << base << " to " << descriptors << " within " << format("%.1f", taken_s)
           << " s; newcomers joined within 1 s: " << answered << "/3; the server had closed "
           << closed << " of them after 15 s more; " << requester.peer().queue_rows()
           << " of the 8 songs requested meanwhile queued";
    o.add_figure(figure.str());
    return o;
}

Outcome accept_row_case(Drive& d, const std::string& name, int count, milliseconds limit) {
    Outcome o{name, "server"};
    // Enough descriptors for the connections: this case is about taking them in, not about
    // running out.
    ServerCase c(d, name, {.open_files = std::make_pair(4096L, d.hard_open_files)});
    if (!c.ok()) return not_run(o, c.why());
    MemoryWatch memory(c.server().pid());
    const auto from = Clock::now();
    IdleConnections idle;
    // Each connect may take 10 s, and the whole row the case's limit: 120 s for 300 connects, 240
    // s for 1017.
    idle.open_in_a_row(c.port(), count, seconds(10), limit);
    // One newcomer joins while the whole row of idle connections is still open.
    o.add_join(bench::timed_join(c.port(), "新人", kJoinLimit));
    const auto to = Clock::now();
    record_memory(o, memory);
    c.finish(o, from, to);
    const std::vector<double>& t = idle.connect_seconds;
    // The percentiles and the slow count take every attempt, failed ones included, with the time
    // each one took.
    const auto slow = std::count_if(t.begin(), t.end(), [](double s) { return s > 0.5; });
    std::ostringstream figure;
    figure << count << " connects in a row: " << idle.sockets.size() << " open after "
           << format("%.1f", idle.open_seconds) << " s; connect p50 "
           << format("%.3f", bench::percentile(t, 0.5)) << " s, p99 "
           << format("%.3f", bench::percentile(t, 0.99)) << " s, worst "
           << format("%.3f", t.empty() ? 0.0 : *std::max_element(t.begin(), t.end()))
           << " s; over 0.5 s: " << slow << "; not connected: " << idle.failed;
    o.add_figure(figure.str());
    return o;
}

// Each pass of the four churner threads connects from the hostile address and lets the socket go
// at the end of the pass, without joining; churned counts the connects that worked.
Outcome churn_case(Drive& d) {
    Outcome o{"churn-joins", "server"};
    ServerCase c(d, o.name, {.open_files = std::make_pair(4096L, d.hard_open_files)});
    if (!c.ok()) return not_run(o, c.why());
    MemoryWatch memory(c.server().pid());
    std::atomic<bool> stopping{false};
    std::atomic<long> churned{0};
    std::vector<std::thread> churners;
    for (int i = 0; i < 4; ++i) {
        // The threads capture c and the counters by reference, so they must be joined before c's
        // figures are read and before c is destroyed.
        churners.emplace_back([&] {
            while (!stopping) {
                testing::RawSocket s =
                    bench::connect_within(c.port(), milliseconds(3000), 0, kHostileText);
                if (s.valid()) ++churned;
            }
        });
    }
    const auto from = Clock::now();
    std::vector<double> joins;
    int failed = 0;
    // 90 timed joins, 50 ms apart, while the churn goes on. An unanswered join both marks
    // join_failed and adds to failed.
    for (int i = 0; i < 90; ++i) {
        const auto took = bench::timed_join(c.port(), "来去" + std::to_string(i), kJoinLimit);
        o.add_join(took);
        if (took) {
            joins.push_back(*took);
        } else {
            ++failed;
        }
        sleep_ms(50);
    }
    // The clock stops before the churn does, so the honest figures cover only time under churn.
    const auto to = Clock::now();
    stopping = true;
    for (std::thread& t : churners) t.join();
    record_memory(o, memory);
    c.finish(o, from, to);
    const auto slow = std::count_if(joins.begin(), joins.end(), [](double s) { return s > 1.0; });
    std::ostringstream figure;
    figure << "90 joins while 4 threads connect and close (" << churned.load()
           << " connections): join p50 " << format("%.3f", bench::percentile(joins, 0.5))
           << " s, worst " << format("%.3f", o.join_s.value_or(0)) << " s, over 1 s: " << slow
           << ", not answered within 5 s: " << failed;
    o.add_figure(figure.str());
    return o;
}

// ---- An endless song --------------------------------------------------------------------------

// An audio host that answers every request with the MP3 again and again, never ending, as fast
// as the taker reads.
class EndlessHost {
  public:
    // The listener is made first and the accept thread started after it, since the thread polls
    // the listener at once.
    explicit EndlessHost(std::string mp3) : mp3_(std::move(mp3)) {
        listener_ = testing::RawSocket::listen_any(port_);
        accepter_ = std::thread([this] { accept_loop(); });
    }
    ~EndlessHost() { stop(); }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/endless.mp3"; }
    double megabytes_sent() const { return static_cast<double>(sent_) / (1024.0 * 1024.0); }
    int connections() const { return connections_; }

    // The accept thread is joined before the workers, so workers_ no longer grows while it is
    // walked. Each thread polls in 100 ms slices and sees stopping_ within one slice; a second
    // stop finds nothing left to join.
    void stop() {
        stopping_ = true;
        if (accepter_.joinable()) accepter_.join();
        for (std::thread& t : workers_) t.join();
        workers_.clear();
    }

  private:
    void accept_loop() {
        while (!stopping_) {
            pollfd p{listener_.fd(), POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            // accept4 hands each worker a non-blocking socket, so its sends never block past its
            // polls.
            const int fd =
                ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) continue;
            // Each accepted connection gets a worker thread of its own, kept until stop.
            ++connections_;
            workers_.emplace_back([this, fd] { serve(fd); });
        }
    }
    // The request head is read only up to its blank line, at most 64 KiB, and never looked at:
    // every request gets the same endless answer.
    void serve(int fd) {
        testing::RawSocket socket(fd);
        std::string head;
        char buffer[4096];
        while (!stopping_ && head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            // A peer that closes or errors before its head is complete ends the worker without an
            // answer.
            if (got <= 0) return;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        // No Content-Length, so the body ends only when the connection does.
        std::string out =
            "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nConnection: close\r\n\r\n";
        std::size_t at = 0;
        while (!stopping_) {
            // Once the header has been sent in full, out becomes the MP3. It starts again from its
            // first byte each time it has all been sent, so the body repeats without end.
            if (at == out.size()) {
                out = mp3_;
                at = 0;
            }
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t put = ::send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL);
            // A full send buffer or an interrupt is tried again after the next poll. Any other
            // error, or a send of 0, means the taker is gone, and the worker ends.
            if (put < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (put <= 0) return;
            at += static_cast<std::size_t>(put);
            // Counts header and body bytes alike, for the figure of what was sent.
            sent_ += static_cast<std::size_t>(put);
        }
    }

    std::string mp3_;
    int port_ = 0;
    testing::RawSocket listener_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> sent_{0};
    std::atomic<int> connections_{0};
    std::thread accepter_;
    std::vector<std::thread> workers_;
};

// Builds the song detail JSON; dt is the length in milliseconds, so 8 s gives "dt":8000. The id
// goes in as a bare number and the name between quotes, exactly as given.
std::string song_detail(const std::string& id, const std::string& name, int length_s) {
    return R"({"songs":[{"id":)" + id + R"(,"name":")" + name +
           R"(","ar":[{"name":"A"}],"al":{"id":1,"name":"B","picUrl":""},"dt":)" +
           std::to_string(length_s * 1000) + R"(}],"code":200})";
}

// A client copied into a folder of its own, started with a pz.ini that joins at start.
struct ClientRun {
    // Built in the initializer list before the body, since the process is started from the copy's
    // program and folder.
    bench::ProgramFolder copy;
    std::unique_ptr<ChildProcess> process;
    std::string window;

    ClientRun(const Drive& d, const fs::path& folder, int port, const std::string& music_host,
              const std::string& nickname)
        : copy(d.options.client.string(), folder.string(), "QuarvelClient") {
        copy.write_settings("pz.ini", {{"IP", "127.0.0.1"},
                                       {"端口", std::to_string(port)},
                                       {"用户名", nickname},
                                       {"头像", std::string(kClosedHttp) + "/avatar.jpg"},
                                       {"开机启动", "真"},
                                       {"music_host", music_host},
                                       {"update_url", std::string(kClosedHttp) + "/khdgx.txt"},
                                       {"avatar_service", kClosedHttp}});
        // No emoticon set: its addresses are outside this machine.
        std::ofstream(folder / "emoticons.txt") << "# none\n";
        process = std::make_unique<ChildProcess>(std::vector<std::string>{copy.program},
                                                 d.environment(copy),
                                                 (folder / "client.log").string(), copy.folder);
        // Empty when no window of the client showed within 30 s; callers check it before clicking
        // or counting on the client.
        window = d.display.find_window(process->pid(), "QuarvelClient", seconds(30));
    }
    fs::path log() const { return fs::path(copy.folder) / "client.log"; }
};

Outcome endless_case(Drive& d) {
    Outcome o{"endless-stream", "server"};
    o.check_name = "next song";
    audio_testing::ToneSpec tone;
    tone.seconds = kEndlessSongSeconds;
    // Both tones come from the cache of MP3s made with lame. An empty path means none could be
    // made, and the case does not run.
    const std::string endless_mp3 = audio_testing::cached_tone_mp3(tone);
    tone.seconds = 5;
    tone.frequency = 600;
    const std::string next_mp3 = audio_testing::cached_tone_mp3(tone);
    if (endless_mp3.empty() || next_mp3.empty()) return not_run(o, "no MP3 (lame missing)");

    // The host serves the 8 s tone again and again on every connection.
    EndlessHost host(audio_testing::read_whole_file(endless_mp3));
    fakes::FakeMusicService music;
    // A fake music service of the case's own, so the routes below leave the drive's shared one
    // untouched.
    music.add_song({.id = "1",
                    .name = "Endless",
                    .artists = {"A"},
                    .mp3 = audio_testing::read_whole_file(endless_mp3)});
    music.add_song({.id = "2",
                    .name = "Next",
                    .artists = {"A"},
                    .mp3 = audio_testing::read_whole_file(next_mp3)});
    // The detail says 8 s (and 5 s); the stream of song 1 never ends.
    const auto detail = music.route_of("/song/detail");
    // The saved handler answers every id but 1 and 2, so the replacement changes only those two
    // details.
    music.route("/song/detail", [detail](const fakes::FakeRequest& r) {
        const std::string id = r.query_value("ids");
        if (id == "1")
            return fakes::FakeResponse::text(song_detail("1", "Endless", kEndlessSongSeconds),
                                             "application/json");
        if (id == "2")
            return fakes::FakeResponse::text(song_detail("2", "Next", 5), "application/json");
        return detail(r);
    });
    const auto song_url = music.route_of("/song/url");
    const std::string endless_url = host.url();
    // Only song 1's address leads to the endless host; song 2 and every other id keep the
    // service's own URLs.
    music.route("/song/url", [song_url, endless_url](const fakes::FakeRequest& r) {
        if (r.query_value("id") != "1") return song_url(r);
        return fakes::FakeResponse::text(R"({"data":[{"id":1,"url":")" + endless_url +
                                             R"(","br":320000,"size":320000,"md5":null,)"
                                             R"("code":200,"type":"mp3"}],"code":200})",
                                         "application/json");
    });
    const std::string music_host = "127.0.0.1:" + std::to_string(music.port());

    // The server fetches from this case's service rather than the drive's.
    ServerCase c(d, o.name, {.music_host = music_host});
    if (!c.ok()) return not_run(o, c.why());
    Requester room(c.port());
    if (!room.join("点歌的人")) return not_run(o, "the requester could not join");

    // A listener with its sound on, fetching the same songs.
    ClientRun client(d, c.folder() / "client", c.port(), music_host, "听众");
    std::string client_note;
    // Without a window, or without 听众 in the online list within 20 s, the case goes on with the
    // server alone and says so in a figure.
    if (client.window.empty() ||
        !wait_until([&] { return room.sees_user("听众"); }, milliseconds(20000))) {
        client_note = "the client did not join: its figures are missing";
    } else {
        // The sound switch's place comes from the client form's layout and is clicked on the real
        // window. A 1.5 s pause follows before the watches start.
        const bench::Point sound = bench::centre_of(client_main_form(), main_names::kSoundSwitch);
        d.display.click(client.window, sound.x, sound.y);
        sleep_ms(1500);
    }
    const bool with_client = client_note.empty();

    // Both watches start after the client has joined with its sound on, so that state is part of
    // their idle figures.
    MemoryWatch server_memory(c.server().pid());
    std::optional<MemoryWatch> client_memory;
    if (with_client) client_memory.emplace(client.process->pid());
    const auto from = Clock::now();
    room.request("1");
    // The endless song must start within 30 s. Otherwise the client is ended here, and the server
    // and the host by their destructors.
    if (!wait_until([&] { return room.started("1").has_value(); }, milliseconds(30000))) {
        client.process->end();
        return not_run(o, "the endless song did not start");
    }
    const auto first = *room.started("1");
    // Song 2 is queued behind the endless one at once. 3 s later a newcomer's join is timed while
    // the stream plays.
    room.request("2");
    sleep_ms(3000);
    o.add_join(bench::timed_join(c.port(), "新人", kJoinLimit));
    // Waits for song 2 up to stream_limit counted from the endless song's start. With 60 s and 4 s
    // already gone, that is 56 s more.
    wait_until([&] { return room.started("2").has_value(); },
               std::chrono::duration_cast<milliseconds>(seconds(d.options.stream_limit) -
                                                        (Clock::now() - first)));
    const std::optional<Clock::time_point> next = room.started("2");
    // A little longer, to see what is held once the next song plays.
    sleep_ms(5000);
    const auto to = Clock::now();
    // The held figures are read before finish and before the programs end, while both still run.
    const double server_held = server_memory.now_above_mb();
    record_memory(o, server_memory);
    double client_held = 0;
    if (client_memory) {
        client_held = client_memory->now_above_mb();
        client_memory->finish();
        o.client_above_mb = client_memory->peak_above_mb();
    }
    c.finish(o, from, to);
    // The client's end or abort line is added to crash after finish has set the server's, with a
    // "client" prefix to tell them apart.
    const std::string client_ended = how_it_ended(*client.process, client.log());
    if (!client_ended.empty())
        o.crash += (o.crash.empty() ? "client " : "; client ") + client_ended;
    client.process->end();
    // The host is stopped before its megabytes are read, so the count no longer moves.
    host.stop();

    // 8 + 10 + 2 = 20 s. after runs from the endless song's start to the next song's start, both
    // as the requester saw them.
    const double limit = kEndlessSongSeconds + kSongMargin + kSongSlack;
    std::ostringstream figure;
    if (next) {
        const double after = seconds_between(first, *next);
        figure << "the next song started " << format("%.1f", after)
               << " s after the endless one (its detail says " << kEndlessSongSeconds
               << " s; goal <= " << limit << " s)";
        o.check = after <= limit;
    } else {
        figure << "the next song did not start within " << d.options.stream_limit
               << " s of the endless one (its detail says " << kEndlessSongSeconds << " s)";
        o.check = false;
    }
    // finish has already set lost and lost_any from the honest lines; these lines only add to
    // them.
    o.lost += next ? "; no song lost" : "; the next request never started";
    o.lost_any = o.lost_any.value_or(false) || !next;
    o.add_figure(figure.str());
    o.add_figure("server: peak +" + format("%.0f", o.above_mb.value_or(0)) + " MB, held +" +
                 format("%.0f", server_held) + " MB at the end");
    if (with_client) {
        o.add_figure("client with its sound on: peak +" +
                     format("%.0f", o.client_above_mb.value_or(0)) + " MB, held +" +
                     format("%.0f", client_held) + " MB at the end");
    } else {
        o.add_figure(client_note);
    }
    o.add_figure("the endless host sent " + format("%.0f", host.megabytes_sent()) + " MB over " +
                 std::to_string(host.connections()) + " connections");
    return o;
}

// ---- Picture bursts -------------------------------------------------------------------------

Outcome pictures_case(Drive& d, const std::string& name, int senders, bool senders_read) {
    // senders_read false makes each sender stop reading once it has joined, so whatever the server
    // sends it piles up unread.
    Outcome o{name, "server"};
    ServerCase c(d, name);
    if (!c.ok()) return not_run(o, c.why());
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < senders; ++i) {
        // Each sender connects from an address of its own, from listener_address with 2 as its
        // first argument.
        peers.push_back(
            std::make_unique<Peer>(c.port(), Peer::OnMessage{},
                                   bench::PeerOptions{.stops_reading_after_join = !senders_read,
                                                      .source = bench::listener_address(2, i)}));
        peers.back()->join("图" + std::to_string(i));
    }
    // All senders must be joined within 20 s, or the case does not run.
    if (!wait_until(
            [&] {
                return std::all_of(peers.begin(), peers.end(),
                                   [](const auto& p) { return p->joined(); });
            },
            milliseconds(20000)))
        return not_run(o, "the senders could not join");
    // One message, built once and only read by every sending thread.
    const Bytes picture = bench::largest_picture_message("图");
    sleep_ms(1000);
    // The memory watch and 乙's picture count start after the joins and a 1 s pause, so only the
    // burst counts.
    MemoryWatch memory(c.server().pid());
    const int before = c.chat().received(n::kReceivedPicture);
    const auto from = Clock::now();
    std::vector<std::thread> sending;
    // All pictures go out at once, one thread per sender. A send may not return while the server
    // is slow to take it in.
    for (auto& p : peers) sending.emplace_back([&p, &picture] { p->send_message(picture); });
    sleep_ms(1000);
    // A newcomer's join is timed 1 s into the burst.
    o.add_join(bench::timed_join(c.port(), "新人", kJoinLimit));
    // Waits up to 30 s for 乙 to hold every picture, then 2 s more before the honest figures are
    // taken.
    wait_until([&] { return c.chat().received(n::kReceivedPicture) - before >= senders; },
               milliseconds(30000));
    sleep_ms(2000);
    const auto to = Clock::now();
    const int got = c.chat().received(n::kReceivedPicture) - before;
    record_memory(o, memory);
    c.finish(o, from, to);
    // The peers are closed first and the sending threads joined after, so the join does not wait
    // on a send that is still under way.
    for (auto& p : peers) p->close();
    for (std::thread& t : sending) t.join();
    o.lost +=
        "; 乙 received " + std::to_string(got) + " of " + std::to_string(senders) + " pictures";
    // Missing pictures turn lost_any true; finish has already set it from the honest lines.
    if (got < senders) o.lost_any = true;
    o.add_figure(std::to_string(senders) + " joined listeners" +
                 (senders_read ? "" : " that read nothing after their join") +
                 " send one picture each at once, 6 MiB as a message (" +
                 format("%.1f", static_cast<double>(picture.size()) / (1 << 20)) +
                 " MiB packed for the link)");
    return o;
}

// ---- Now-playing cards on a real client -----------------------------------------------------

Outcome cards_case(Drive& d, const std::string& name, int cards) {
    // The drive plays the server here. The client is the program under test, and chat_s is the
    // longest the client took to answer a probe.
    Outcome o{name, "client"};
    // The ServerPeer listens on a port given by port(), which the client's pz.ini then names.
    bench::ServerPeer peer(0);
    if (!peer.ok()) return not_run(o, "the drive could not listen");
    const fs::path folder = d.folder(name);
    ClientRun client(d, folder, peer.port(), d.music_host(), "listener");
    // The client must join within 30 s; run_until checks every 5 ms.
    if (!bench::run_until([&] { return peer.joined(); }, 30000, 5)) {
        client.process->end();
        return not_run(o, "the client did not join");
    }
    peer.start_probes();
    // Before the cards, probes run until more than five answers have come and quiet_ms passes 1.5
    // s. This is the same settle test that is used after the cards.
    bench::run_until([&] { return peer.answers() > 5 && peer.quiet_ms() > 1500; }, 15000, 5);
    std::vector<Bytes> messages;
    // The cards are built before the memory watch and the clock start. Their ids run 1 to 2000 and
    // round again, the numbered songs of the drive's service: card 2000 carries id 1.
    for (int i = 0; i < cards; ++i) {
        messages.push_back(build_link_message(
            n::kSongStarted, link_fields_payload({"点歌的人", std::to_string(1 + i % 2000)})));
    }
    MemoryWatch memory(client.process->pid());
    peer.reset_pauses();
    const int answers_before = peer.answers();
    const auto from = Clock::now();
    // Every card is sent back to back, without waiting on the client.
    for (const Bytes& m : messages) peer.send_message(m);
    // Answering again: a probe answered after the cards, then quick answers for 1.5 s.
    const bool settled = bench::run_until(
        [&] {
            // Settled when the client has ended, or when a probe after the cards was answered, the
            // quiet test passes and more than 2 s have gone. It waits 180 s at most.
            return !client.process->running() ||
                   (peer.answers() > answers_before && peer.quiet_ms() > 1500 &&
                    seconds_between(from, Clock::now()) > 2);
        },
        180000, 5);
    // The longest probe pause since reset_pauses, which came just before the cards.
    o.chat_s = peer.longest_pause_ms() / 1000.0;
    o.chat_waiting = !settled;
    peer.stop_probes();
    record_memory(o, memory);
    // Read before the TERM, so the end the TERM causes is not taken for a crash.
    o.crash = how_it_ended(*client.process, client.log());
    // TERM: the client closes the usual way.
    ::kill(client.process->pid(), SIGTERM);
    // Up to 10 s for the client to close itself; end then finishes whatever is left.
    bench::run_until([&] { return !client.process->running(); }, 10000, 20);
    client.process->end();
    o.add_figure(std::to_string(cards) +
                 " 歌曲播放 sent at once; the client answered a probe again after " +
                 format("%.2f", o.chat_s.value_or(0)) + " s" +
                 (settled ? "" : " (still not answering quickly after 180 s)"));
    return o;
}

// ---- Settings files -------------------------------------------------------------------------

// The key lines of a settings file's [Wind] section, as bytes: key -> value.
std::map<std::string, std::string> wind_keys(const std::string& bytes) {
    // Lines are split on '\n' with a trailing '\r' dropped, so CRLF and LF files read alike. Keys
    // and values stay raw bytes, not trimmed: "IP = x" gives the key "IP ".
    std::map<std::string, std::string> keys;
    std::istringstream in(bytes);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A section header after [Wind] ends the reading, so only the first [Wind] section counts.
        if (!line.empty() && line.front() == '[') {
            if (inside) break;
            inside = line == "[Wind]";
            continue;
        }
        const std::size_t equals = line.find('=');
        // Lines without '=' are skipped, and a key that appears twice keeps its first value.
        // "[Wind]\r\nIP=1\r\nIP=2\r\n[X]\r\nA=3" gives IP=1 only.
        if (inside && equals != std::string::npos)
            keys.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return keys;
}

// The first log line holding the part, cut to 200 characters; empty when there is none or the file
// cannot be read.
std::string first_line_with(const fs::path& log, const std::string& part) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find(part) != std::string::npos) return line.substr(0, 200);
    }
    return {};
}

// The check passes only if every key written below is still in [Wind] with the same bytes after
// the client has started on a 50 MiB file and closed on TERM.
Outcome pz_ini_case(Drive& d) {
    Outcome o{"pzini-50MB", "client"};
    o.check_name = "pz.ini keys";
    const fs::path folder = d.folder(o.name);
    bench::ProgramFolder copy(d.options.client.string(), folder.string(), "QuarvelClient");
    // 开机启动 is 假, so the client shows its window without joining. my_own_key is a key of the
    // drive's own naming and is checked like the rest.
    copy.write_settings("pz.ini", {{"IP", "127.0.0.1"},
                                   {"端口", "18999"},
                                   {"用户名", "听众甲"},
                                   {"头像", std::string(kClosedHttp) + "/me.jpg"},
                                   {"开机启动", "假"},
                                   {"预设方案", "2"},
                                   {"字体选择索引", "1"},
                                   {"字体大小索引", "12"},
                                   {"字体字形", "假"},
                                   {"music_host", "127.0.0.1:1"},
                                   {"update_url", std::string(kClosedHttp) + "/khdgx.txt"},
                                   {"avatar_service", kClosedHttp},
                                   {"my_own_key", "kept"}});
    const fs::path ini = folder / "pz.ini";
    // The keys are taken before the padding. The padding lines hold no '=', so they add nothing to
    // compare either way.
    const std::map<std::string, std::string> before =
        wind_keys(audio_testing::read_whole_file(ini));
    {
        // Padding of 100-byte lines, 98 'j' and CRLF, until the file reaches 50 MiB (52,428,800
        // bytes): a 400-byte file gets 524,284 lines. The block closes the stream before the size
        // is read again.
        std::ofstream junk(ini, std::ios::binary | std::ios::app);
        const std::string line = std::string(98, 'j') + "\r\n";
        for (auto size = fs::file_size(ini); size < (50u << 20); size += line.size()) junk << line;
    }
    const auto size_before = fs::file_size(ini);
    std::ofstream(folder / "emoticons.txt") << "# none\n";
    ChildProcess client({copy.program}, d.environment(copy), (folder / "client.log").string(),
                        copy.folder);
    const std::string window = d.display.find_window(client.pid(), "QuarvelClient", seconds(30));
    // Without a window the case still goes on; the note then shows it in the table as not run.
    if (window.empty()) o.note = "no main window within 30 s";
    // 2 s for the client to read the file before it is asked to close.
    sleep_ms(2000);
    // Read before the TERM, so the TERM's own end is not reported as a crash.
    o.crash = how_it_ended(client, folder / "client.log");
    ::kill(client.pid(), SIGTERM);
    wait_until([&] { return !client.running(); }, milliseconds(20000));
    // Counts as closing itself only when it ended within the 20 s and exited normally, not by a
    // signal.
    const bool closed_itself = !client.running() && client.exited_normally();
    client.end();
    const std::string after_bytes = audio_testing::read_whole_file(ini);
    const std::map<std::string, std::string> after = wind_keys(after_bytes);
    int kept = 0;
    std::string changed;
    // Each key from before must still be there with the same bytes. Keys that are gone or changed
    // are listed, with their GBK bytes shown as UTF-8.
    for (const auto& [key, value] : before) {
        auto it = after.find(key);
        if (it != after.end() && it->second == value) {
            ++kept;
            continue;
        }
        changed += (changed.empty() ? "" : ", ") + gbk_to_utf8(key) + " " +
                   (it == after.end()
                        ? std::string("gone")
                        : "\"" + gbk_to_utf8(value) + "\" -> \"" + gbk_to_utf8(it->second) + "\"");
    }
    // The check and the lost count come from the same comparison; no honest chat runs in this
    // case.
    o.check = kept == static_cast<int>(before.size());
    o.lost = std::to_string(before.size() - static_cast<std::size_t>(kept)) + " of " +
             std::to_string(before.size()) + " keys lost or changed";
    o.lost_any = !*o.check;
    o.add_figure("pz.ini " + std::to_string(size_before) + " bytes -> " +
                 std::to_string(after_bytes.size()) + " bytes after TERM (" +
                 (closed_itself ? "closed itself" : "had to be killed") + "); keys kept " +
                 std::to_string(kept) + "/" + std::to_string(before.size()) +
                 (changed.empty() ? "" : "; " + changed));
    // The client's own words about pz.ini in its log, if it wrote any.
    const std::string said = first_line_with(folder / "client.log", "pz.ini");
    o.add_figure("standard error on pz.ini: " + (said.empty() ? std::string("nothing") : said));
    return o;
}

// What the writer of a settings file leaves when it is killed mid-write, and a file of the
// user's with a like name that must stay.
const char* kPartialSuffix = ".Qv7x2Z";

// Places a partial file left by a killed write, and a .bak holding the same bytes, beside the
// program before it starts. The check passes when the partial one is gone 3 s after the window
// shows and the .bak is still there.
Outcome temp_file_case(Drive& d, bool server) {
    const std::string file = server ? "sys.ini" : "pz.ini";
    Outcome o{server ? "sysini-temp" : "pzini-temp", server ? "server" : "client"};
    o.check_name = "temp removed";
    // For the client this gives ".pz.ini" plus the suffix beside "pz.ini.bak"; both hold the same
    // half-written [Wind] lines.
    const std::string partial = "." + file + kPartialSuffix;
    const std::string keep = file + ".bak";
    const std::string half = "[Wind]\r\nIP=127.0.0.1\r\n";
    fs::path folder;
    std::unique_ptr<ServerProcess> server_process;
    std::unique_ptr<bench::ProgramFolder> copy;
    std::unique_ptr<ChildProcess> client;
    ChildProcess* program = nullptr;
    std::string window;
    // The server gets both files through ServerStart.files in its program folder, with its log one
    // level up in the case folder. The client's files are written beside its copy before it
    // starts.
    if (server) {
        folder = d.folder(o.name) / "program";
        server_process = std::make_unique<ServerProcess>(
            d.options.server, folder, testing::closed_port(),
            ServerStart{.music_host = d.music_host(),
                        .log_path = (d.options.work / o.name / "server.log").string(),
                        .files = {{partial, half}, {keep, half}}},
            d.display);
        program = &server_process->process();
        // Waits up to 30 s for the program's window; an empty id only adds a note.
        window = d.display.find_window(program->pid(), "QuarvelServer", seconds(30));
    } else {
        folder = d.folder(o.name);
        copy = std::make_unique<bench::ProgramFolder>(d.options.client.string(), folder.string(),
                                                      "QuarvelClient");
        copy->write_settings("pz.ini", {{"IP", "127.0.0.1"},
                                        {"开机启动", "假"},
                                        {"music_host", "127.0.0.1:1"},
                                        {"update_url", std::string(kClosedHttp) + "/khdgx.txt"},
                                        {"avatar_service", kClosedHttp}});
        std::ofstream(folder / partial, std::ios::binary) << half;
        std::ofstream(folder / keep, std::ios::binary) << half;
        std::ofstream(folder / "emoticons.txt") << "# none\n";
        client = std::make_unique<ChildProcess>(std::vector<std::string>{copy->program},
                                                d.environment(*copy),
                                                (folder / "client.log").string(), copy->folder);
        program = client.get();
        window = d.display.find_window(program->pid(), "QuarvelClient", seconds(30));
    }
    if (window.empty()) o.note = "no main window within 30 s";
    // 3 s after the window showed, or after its 30 s wait ran out, the folder is looked at.
    sleep_ms(3000);
    const bool partial_left = fs::exists(folder / partial);
    const bool keep_left = fs::exists(folder / keep);
    // Read before end, so ending the program here is not reported as a crash.
    o.crash = how_it_ended(*program,
                           server ? d.options.work / o.name / "server.log" : folder / "client.log");
    program->end();
    // Removing both files fails as surely as keeping both.
    o.check = !partial_left && keep_left;
    o.add_figure(partial + " placed before the start: " +
                 (partial_left ? "still there 3 s after the window showed" : "removed") + "; " +
                 keep + ": " + (keep_left ? "kept" : "REMOVED"));
    return o;
}

// ---- Control characters in names ------------------------------------------------------------

Outcome line_feed_case(Drive& d) {
    // Sends a nickname and a chat line that hold line feeds followed by text dressed as a server
    // notice. The check fails if the server's log shows a line beginning with that text, or if the
    // online list reaches listeners with a raw line feed in it.
    Outcome o{"nick-linefeed", "server"};
    o.check_name = "no forged line";
    ServerCase c(d, o.name);
    if (!c.ok()) return not_run(o, c.why());
    Requester observer(c.port());
    if (!observer.join("旁观")) return not_run(o, "the observer could not join");
    const auto from = Clock::now();
    // The text whose place at the start of a line the checks below look for.
    const std::string forged = "【系统】服务端已关闭";
    // The honest lines stop for a moment, so the log box's picture shows the hostile ones.
    c.chat().pause(true);
    sleep_ms(500);
    Peer hostile(c.port());
    // The nickname: a line feed, then the forged text.
    hostile.join("x\n" + forged);
    wait_until([&] { return hostile.joined(); }, kJoinLimit);
    // The chat line carries CRLF, then the forged text. Its fields follow the order Room::say
    // uses: avatar address, name, text.
    hostile.send(n::kSendText,
                 link_fields_payload({"http://127.0.0.1/a.png", "坏人", "y\r\n" + forged}));
    // Up to 5 s for the nickname to reach the online list the observer last received.
    wait_until([&] { return observer.online_text().find(forged) != std::string::npos; },
               milliseconds(5000));
    sleep_ms(1000);
    // Taken 1 s after the list arrived, while the honest lines are still paused.
    d.screenshot(c.server().window(), "nick-linefeed-server.png");
    c.chat().pause(false);
    // The honest chat resumes, and a newcomer's join is timed after the hostile lines.
    o.add_join(bench::timed_join(c.port(), "新人", kJoinLimit));
    sleep_ms(2000);
    const auto to = Clock::now();
    c.finish(o, from, to);
    // The log box goes to standard error line by line behind "QuarvelServer: ": a line that
    // starts with the forged text, or an entry that does, passes for the server's own.
    bool forged_line = false;
    std::ifstream in(c.log());
    for (std::string line; std::getline(in, line);) {
        // rfind at position 0 is a starts-with test; one matching line anywhere in the log sets
        // the flag.
        if (line.rfind(forged, 0) == 0 || line.rfind("QuarvelServer: " + forged, 0) == 0)
            forged_line = true;
    }
    const std::string online = observer.online_text();
    // Looks at the raw text of the last online list; a '\n' in it means the nickname's line feed
    // went through as it was.
    const bool raw_line_feed = online.find('\n') != std::string::npos;
    o.check = !forged_line && !raw_line_feed;
    o.add_figure(std::string("standard error ") +
                 (forged_line ? "SHOWS a forged 【系统】 line" : "shows no forged line") +
                 "; 在线用户 to listeners " +
                 (raw_line_feed ? "CARRIES the raw line feed" : "carries no line feed"));
    if (!d.options.shots.empty())
        o.add_figure("the log box: " + (d.options.shots / "nick-linefeed-server.png").string());
    return o;
}

// ---- A full room: the flood and the soak ----------------------------------------------------

struct RoomPlan {
    // churn_every_ms and request_every_ms of 0 mean no churn and no requests.
    std::string name;
    int listeners = 0;
    double lines_per_second = 0;  // each listener's
    double seconds = 0;
    int churn_every_ms = 0;    // one listener leaves and a new one joins in its place
    int request_every_ms = 0;  // one listener requests a song
};

// One connection of a listener's seat: joined at some moment, perhaps left later, and the
// lines it received.
struct Member {
    // Guards got, worst, late and left_at. The peer's callback takes only this lock.
    std::mutex mutex;
    // One flag per line id, sized to the room's max_lines_ when the member joins.
    std::vector<bool> got;
    double worst = 0;
    long late = 0;  // deliveries over a second
    // Stamped before the peer is made; note_joins times the join from here to the peer's
    // joined_at.
    Clock::time_point join_sent;
    std::optional<Clock::time_point> left_at;
    std::unique_ptr<Peer> peer;
};

class Room {
  public:
    // Room for 20% more lines than the plan, plus 1000. flood-200 over 10 s: 200 × 5 × 10 × 1.2 +
    // 1000 = 13,000 ids. A 10-minute soak: 50 × 4 × 600 × 1.2 + 1000 = 145,000.
    Room(int port, const RoomPlan& plan)
        : port_(port),
          max_lines_(static_cast<std::size_t>(plan.listeners * plan.lines_per_second *
                                              plan.seconds * 1.2) +
                     1000),
          sent_ns_(max_lines_) {}

    // Every connection stays in members_ for good, even after its seat is given a new one. That
    // way count() can still judge what a departed connection received.
    std::shared_ptr<Member> join(const std::string& nickname, int seat) {
        auto member = std::make_shared<Member>();
        member->got.assign(max_lines_, false);
        // The callback holds a plain pointer rather than the shared_ptr. The Member owns the Peer
        // that owns the callback, and a shared_ptr there would keep the Member alive by itself.
        Member* raw = member.get();
        member->join_sent = Clock::now();
        member->peer = std::make_unique<Peer>(
            port_,
            [this, raw](const std::string& name, const Bytes& payload) {
                if (name != n::kReceivedText) return;
                const auto fields = link_payload_fields(payload);
                // Only lines made by say count: three fields, the text being 'r' followed by the
                // line id; anything else is ignored.
                if (fields.size() != 3 || fields[2].size() < 2 || fields[2][0] != 'r') return;
                const long id = std::atol(fields[2].c_str() + 1);
                if (id < 0 || static_cast<std::size_t>(id) >= max_lines_) return;
                const long long sent = sent_ns_[id].load();
                // A stamp still 0 (a line id not yet stamped) gives a delivery time of 0. The
                // stamps are steady-clock nanoseconds, hence the division by 1e9.
                const double took =
                    sent == 0
                        ? 0
                        : static_cast<double>(Clock::now().time_since_epoch().count() - sent) / 1e9;
                std::lock_guard lock(raw->mutex);
                raw->got[static_cast<std::size_t>(id)] = true;
                raw->worst = std::max(raw->worst, took);
                if (took > 1.0) ++raw->late;
            },
            bench::PeerOptions{.source = bench::listener_address(1, seat)});
        member->peer->join(nickname);
        std::lock_guard lock(members_mutex_);
        members_.push_back(member);
        return member;
    }

    // Sends one line from `member` (a seat's current connection, joined).
    void say(const std::shared_ptr<Member>& member, int index) {
        // Ids past max_lines_ are used up but not sent, and lines() caps the count at max_lines_.
        const std::size_t id = next_line_++;
        if (id >= max_lines_) return;
        // Stamped before the send, so a line's delivery time includes the sending.
        sent_ns_[id] = Clock::now().time_since_epoch().count();
        member->peer->send(n::kSendText, link_fields_payload({"http://127.0.0.1/a.png",
                                                              "听众" + std::to_string(index),
                                                              "r" + std::to_string(id)}));
    }
    std::size_t lines() const { return std::min(next_line_.load(), max_lines_); }

    struct Count {
        long long expected = 0;
        long long delivered = 0;
        double worst = 0;
        long late = 0;
    };
    // A line counts for every connection that had its join answered before the line was sent
    // and did not leave within 5 s after it (a connection that leaves drops what is on its way).
    Count count() {
        // Takes members_mutex_ before each member's lock. join takes only the first and the
        // callbacks only the second, so the two never wait on each other in a ring.
        Count count;
        std::lock_guard lock(members_mutex_);
        const std::size_t total = lines();
        for (const auto& member : members_) {
            std::lock_guard member_lock(member->mutex);
            // A connection whose join was never answered expects no line.
            const auto joined = member->peer ? member->peer->joined_at() : std::nullopt;
            if (!joined) continue;
            const long long joined_ns = joined->time_since_epoch().count();
            // A line is due when it was sent after the join was answered and more than 5 s before
            // the leave. Joined at 10 s and left at 30 s, lines sent between 10 s and 25 s are
            // due.
            const long long left_ns =
                member->left_at ? member->left_at->time_since_epoch().count() - 5'000'000'000LL
                                : LLONG_MAX;
            for (std::size_t id = 0; id < total; ++id) {
                const long long sent = sent_ns_[id].load();
                if (sent <= joined_ns || sent >= left_ns) continue;
                ++count.expected;
                if (member->got[id]) ++count.delivered;
            }
            // worst and late cover every line a connection received, due or not.
            count.worst = std::max(count.worst, member->worst);
            count.late += member->late;
        }
        return count;
    }
    // Closes every connection ever joined, including those that already left their seats.
    void close_all() {
        std::lock_guard lock(members_mutex_);
        for (const auto& member : members_) {
            if (member->peer) member->peer->close();
        }
    }

  private:
    int port_;
    std::size_t max_lines_;
    std::vector<std::atomic<long long>> sent_ns_;
    std::atomic<std::size_t> next_line_{0};
    std::mutex members_mutex_;
    std::vector<std::shared_ptr<Member>> members_;
};

// Fills a room from the plan, sends its lines at an even pace across the seats, and optionally
// churns seats and requests songs. It then judges deliveries per connection, the joins, and the
// songs that had time to start.
Outcome room_case(Drive& d, const RoomPlan& plan) {
    Outcome o{plan.name, "server"};
    ServerCase c(d, plan.name, {.open_files = std::make_pair(4096L, d.hard_open_files)});
    if (!c.ok()) return not_run(o, c.why());
    Requester observer(c.port());
    // The observer joins first and only notes song starts for the 20 s rule.
    if (!observer.join("旁观")) return not_run(o, "the observer could not join");
    Room room(c.port(), plan);
    std::vector<std::shared_ptr<Member>> seats;
    // Each seat connects from an address of its own, from listener_address with 1 as its first
    // argument, and keeps it across churn.
    for (int i = 0; i < plan.listeners; ++i)
        seats.push_back(room.join("听众" + std::to_string(i), i));
    if (!wait_until(
            [&] {
                return std::all_of(seats.begin(), seats.end(),
                                   [](const auto& m) { return m->peer->joined(); });
            },
            milliseconds(120000)))
        return not_run(o, "the listeners could not all join within 120 s");
    // 2 s after every seat has joined, before the watch and the clock start.
    sleep_ms(2000);

    MemoryWatch memory(c.server().pid());
    const auto from = Clock::now();
    const auto until = from + milliseconds(static_cast<long>(plan.seconds * 1000));
    const double lines_per_second = plan.listeners * plan.lines_per_second;
    // The gap between lines across the whole room. flood-200 sends 200 × 5 = 1000 lines/s, a 1 ms
    // gap; soak-50 sends 50 × 4 = 200 lines/s, a 5 ms gap.
    const auto gap = std::chrono::nanoseconds(static_cast<long long>(1e9 / lines_per_second));
    auto next_line = from;
    // With churn_every_ms or request_every_ms at 0, these equal from, and the checks in the loop
    // skip that step altogether.
    auto next_churn = from + milliseconds(plan.churn_every_ms);
    auto next_request = from + milliseconds(plan.request_every_ms);
    std::vector<std::thread> newcomers;
    bool newcomer_sent = false;
    std::mutex joins_mutex;
    std::vector<double> join_times;
    int failed_joins = 0;
    int seat = 0;
    int churn_seat = 0;
    int request_seat = 0;
    std::size_t tone = 0;
    // Each song request with the moment it was sent, for the 20 s rule after the loop.
    std::vector<std::pair<std::string, Clock::time_point>> requests;
    // Joins that are still to be answered: the seat's new connection.
    std::vector<std::shared_ptr<Member>> joining;
    // Walks the connections whose joins are still to be answered. final marks every one still
    // unanswered as failed.
    const auto note_joins = [&](bool final) {
        for (auto it = joining.begin(); it != joining.end();) {
            auto& m = *it;
            const auto at = m->peer->joined_at();
            if (at) {
                std::lock_guard lock(joins_mutex);
                join_times.push_back(seconds_between(m->join_sent, *at));
                it = joining.erase(it);
            } else if (final || Clock::now() - m->join_sent > kJoinLimit) {
                std::lock_guard lock(joins_mutex);
                ++failed_joins;
                it = joining.erase(it);
            } else {
                ++it;
            }
        }
    };
    while (Clock::now() < until && c.server().process().running()) {
        const auto now = Clock::now();
        // One newcomer at half time, on a thread of its own so the loop keeps pace. join_times and
        // failed_joins are shared with note_joins under joins_mutex.
        if (!newcomer_sent && now - from > (until - from) / 2) {
            newcomer_sent = true;
            newcomers.emplace_back([&] {
                const auto took = bench::timed_join(c.port(), "新人", kJoinLimit);
                std::lock_guard lock(joins_mutex);
                if (took) {
                    join_times.push_back(*took);
                } else {
                    ++failed_joins;
                }
            });
        }
        if (plan.churn_every_ms > 0 && now >= next_churn) {
            next_churn += milliseconds(plan.churn_every_ms);
            const int i = churn_seat++ % plan.listeners;
            {
                // left_at is set under the member's lock before the close, so count() never sees a
                // closed connection without its leave time.
                std::lock_guard lock(seats[i]->mutex);
                seats[i]->left_at = Clock::now();
            }
            seats[i]->peer->close();
            // The seat gets a new connection from the same address. The old one stays in the
            // room's members for counting.
            seats[i] = room.join("听众" + std::to_string(i), i);
            joining.push_back(seats[i]);
        }
        if (plan.request_every_ms > 0 && now >= next_request && !d.tone_ids.empty()) {
            next_request += milliseconds(plan.request_every_ms);
            // Tones and seats both go round in turn. A seat still joining skips its request, but
            // the turn is still used up.
            const std::string id = d.tone_ids[tone++ % d.tone_ids.size()];
            const int i = request_seat++ % plan.listeners;
            if (seats[i]->peer->joined()) {
                seats[i]->peer->send(n::kRequestSong,
                                     link_fields_payload({"听众" + std::to_string(i), id}));
                requests.emplace_back(id, now);
            }
        }
        note_joins(false);
        // While the loop is behind, lines go out one after another without sleeping, since
        // continue skips the sleep until next_line passes now.
        if (now >= next_line) {
            // The next seat whose connection has joined says its line.
            for (int tries = 0; tries < plan.listeners; ++tries) {
                // When no seat has joined, no line goes out this turn, but next_line still moves
                // on by one gap.
                const int i = seat++ % plan.listeners;
                if (seats[i]->peer->joined()) {
                    room.say(seats[i], i);
                    break;
                }
            }
            next_line += gap;
            continue;
        }
        // Sleeps until the next line is due, at most 5 ms, so churn, requests and joins are looked
        // at least that often.
        std::this_thread::sleep_until(std::min(next_line, now + milliseconds(5)));
    }
    // The end of sending, from which the 20 s rule for songs is measured.
    const auto sent_until = Clock::now();
    for (std::thread& t : newcomers) t.join();
    // What is on its way arrives, or 30 s pass.
    const std::size_t lines = room.lines();
    // Checks every 500 ms, for up to 30 s, whether every due delivery has come.
    for (const auto drained = Clock::now() + seconds(30); Clock::now() < drained; sleep_ms(500)) {
        const Room::Count count = room.count();
        if (count.delivered >= count.expected) break;
    }
    // The final call marks joins still unanswered as failed.
    note_joins(true);
    // Songs requested up to 20 s before the end have had their time to start.
    int songs_due = 0;
    int songs_started = 0;
    for (const auto& [id, at] : requests) {
        // A request sent less than 20 s before sending stopped is not judged.
        if (sent_until - at < seconds(20)) continue;
        ++songs_due;
        if (observer.started(id)) ++songs_started;
    }
    const auto to = Clock::now();
    record_memory(o, memory);
    c.finish(o, from, to);
    // Counted again after the drain and finish, and before close_all.
    const Room::Count count = room.count();
    room.close_all();
    {
        std::lock_guard lock(joins_mutex);
        for (double t : join_times) o.add_join(t);
        for (int i = 0; i < failed_joins; ++i) o.add_join(std::nullopt);
    }
    // The larger of the honest pair's longest pause and the room's worst delivery.
    o.chat_s = std::max(o.chat_s.value_or(0), count.worst);
    // finish's honest-line text is saved here and put back at the end of the rebuilt lost.
    const std::string honest = o.lost;
    const bool honest_lost = o.lost_any.value_or(false);
    const long long lost = count.expected - count.delivered;
    o.lost = std::to_string(lines) + " lines, " + std::to_string(count.expected) +
             " deliveries due, " + std::to_string(count.delivered) + " delivered, " +
             std::to_string(lost) + " lost";
    o.lost_any = honest_lost || lost > 0;
    if (plan.request_every_ms > 0) {
        o.lost += "; songs started " + std::to_string(songs_started) + " of " +
                  std::to_string(songs_due) + " requested 20 s or more before the end";
        if (songs_started < songs_due) o.lost_any = true;
    }
    o.lost += "; " + honest;
    std::ostringstream figure;
    figure << plan.listeners << " listeners, " << plan.lines_per_second << " lines/s each for "
           << format("%.0f", plan.seconds) << " s";
    if (plan.churn_every_ms > 0)
        figure << ", a leave and a join every " << plan.churn_every_ms << " ms ("
               << join_times.size() << " joins timed, " << failed_joins << " not answered)";
    if (plan.request_every_ms > 0)
        figure << ", a request every " << plan.request_every_ms << " ms (" << requests.size()
               << " requests)";
    figure << "; deliveries over 1 s: " << count.late;
    o.add_figure(figure.str());
    return o;
}

// ---- The cases ------------------------------------------------------------------------------

struct Case {
    // The name --list shows and the command line matches by prefix.
    std::string name;
    std::string what;
    std::function<Outcome(Drive&)> run;
};

// The order here is the order of --list and of the run. The room cases copy their lengths from
// options when this is called.
std::vector<Case> all_cases(const Options& options) {
    return {
        {"unjoined-1020", "1,020 connections that never join, server at ulimit -n 1024:1024",
         [](Drive& d) { return unjoined_case(d, "unjoined-1020", 1024); }},
        {"unjoined-1020-hard", "the same with the hard limit as the system gives it",
         [](Drive& d) { return unjoined_case(d, "unjoined-1020-hard", d.hard_open_files); }},
        {"accept-300", "300 connects in a row",
         [](Drive& d) { return accept_row_case(d, "accept-300", 300, seconds(120)); }},
        {"accept-1017", "1,017 idle connections opened in a row",
         [](Drive& d) { return accept_row_case(d, "accept-1017", 1017, seconds(240)); }},
        {"churn-joins", "90 joins under connect/disconnect churn", churn_case},
        {"endless-stream", "a song whose stream never ends; a client with its sound on",
         endless_case},
        {"pictures-10", "10 listeners send the largest picture at once",
         [](Drive& d) { return pictures_case(d, "pictures-10", 10, true); }},
        {"pictures-20-unread", "20 listeners that do not read send the largest picture",
         [](Drive& d) { return pictures_case(d, "pictures-20-unread", 20, false); }},
        {"cards-1000", "1,000 歌曲播放 to a real client",
         [](Drive& d) { return cards_case(d, "cards-1000", 1000); }},
        {"cards-10000", "10,000 歌曲播放 to a real client",
         [](Drive& d) { return cards_case(d, "cards-10000", 10000); }},
        {"pzini-50MB", "a 50 MB pz.ini: start and close the client", pz_ini_case},
        {"pzini-temp", "a .pz.ini.XXXXXX of a killed write beside the client",
         [](Drive& d) { return temp_file_case(d, false); }},
        {"sysini-temp", "a .sys.ini.XXXXXX of a killed write beside the server",
         [](Drive& d) { return temp_file_case(d, true); }},
        {"nick-linefeed", "a nickname and a chat line holding line feeds", line_feed_case},
        {"flood-200", "200 listeners, 5 lines a second each",
         [flood = options.flood_seconds](Drive& d) {
             // No churn and no requests: 200 × 5 lines a second for flood_seconds.
             return room_case(d, {.name = "flood-200",
                                  .listeners = 200,
                                  .lines_per_second = 5,
                                  .seconds = static_cast<double>(flood)});
         }},
        {"soak-50", "50 listeners with joins, leaves and requests",
         [minutes = options.soak_minutes](Drive& d) {
             // A leave and a join every 2 s and a request every 5 s. Over the default 10 minutes
             // that is 300 churns and 120 requests.
             return room_case(d, {.name = "soak-50",
                                  .listeners = 50,
                                  .lines_per_second = 4,
                                  .seconds = minutes * 60,
                                  .churn_every_ms = 2000,
                                  .request_every_ms = 5000});
         }},
    };
}

// ---- Printing -------------------------------------------------------------------------------

void print_outcome(const Outcome& o) {
    // Prints only the figures a case measured; a missing join, chat or memory figure leaves out
    // its line.
    std::printf("\n== %s (%s)\n", o.name.c_str(), o.program.c_str());
    if (!o.note.empty()) std::printf("   not run: %s\n", o.note.c_str());
    if (o.join_s || o.join_failed)
        std::printf("   join:  longest %.3f s%s\n", o.join_s.value_or(0),
                    o.join_failed ? ", and one NOT answered within 5 s" : "");
    // ">" marks a chat figure that had still not come at the end, so the true pause is longer.
    if (o.chat_s) std::printf("   chat:  longest %s%.3f s\n", o.chat_waiting ? ">" : "", *o.chat_s);
    if (o.above_mb)
        std::printf("   memory: idle %.0f MB, peak +%.1f MB\n", o.idle_mb.value_or(0), *o.above_mb);
    if (!o.lost.empty()) std::printf("   lost:  %s\n", o.lost.c_str());
    std::printf("   crash: %s\n", o.crash.empty() ? "none" : o.crash.c_str());
    for (const std::string& f : o.figures) std::printf("   %s\n", f.c_str());
    std::fflush(stdout);
}

// "-" for a column the case did not measure; otherwise the value with ok or FAIL.
std::string cell(bool measured, bool pass, const std::string& value) {
    if (!measured) return "-";
    return value + (pass ? " ok" : " FAIL");
}

// One row per outcome, judged on join, chat, memory, the case's own check, loss and crash; every
// failed row and every case not run counts in the last line.
void print_table(const std::vector<Outcome>& outcomes) {
    std::printf(
        "\nSummary (join <= %.0f s, chat <= %.0f s, memory <= +%.0f MB over idle, the case's own "
        "check, nothing lost, no crash):\n",
        kJoinGoal, kChatGoal, kMemoryGoalMb);
    std::printf("%s%s%s%s%s%s%s%s\n", bench::padded("case", 20).c_str(),
                bench::padded("join", 12).c_str(), bench::padded("chat", 12).c_str(),
                bench::padded("+MB", 12).c_str(), bench::padded("own check", 22).c_str(),
                bench::padded("lost", 8).c_str(), bench::padded("crash", 8).c_str(), "verdict");
    int failed = 0;
    for (const Outcome& o : outcomes) {
        // A case with a note counts as failed and gets no other columns.
        if (!o.note.empty()) {
            std::printf("%snot run: %s\n", bench::padded(o.name, 20).c_str(), o.note.c_str());
            ++failed;
            continue;
        }
        // Missing figures pass: absent join_s and chat_s count as 0, an absent check passes, and
        // an unset lost_any passes.
        const bool join_ok = !o.join_failed && o.join_s.value_or(0) <= kJoinGoal;
        const bool chat_ok = !o.chat_waiting && o.chat_s.value_or(0) <= kChatGoal;
        // The larger of the server's and the client's peaks is judged. With 40 MB for one and 160
        // MB for the other, the cell shows 160 FAIL.
        const double mb = std::max(o.above_mb.value_or(0), o.client_above_mb.value_or(0));
        const bool memory_ok = mb <= kMemoryGoalMb;
        const bool check_ok = o.check.value_or(true);
        const bool lost_ok = !o.lost_any.value_or(false);
        const bool crash_ok = o.crash.empty();
        const bool all = join_ok && chat_ok && memory_ok && check_ok && lost_ok && crash_ok;
        if (!all) ++failed;
        // An unanswered join shows "none FAIL", whatever the longest answered one was.
        const std::string join = o.join_failed ? "none FAIL"
                                               : cell(o.join_s.has_value(), join_ok,
                                                      format("%.2f", o.join_s.value_or(0)));
        std::printf(
            "%s%s%s%s%s%s%s%s\n", bench::padded(o.name, 20).c_str(),
            bench::padded(join, 12).c_str(),
            bench::padded(cell(o.chat_s.has_value(), chat_ok,
                               std::string(o.chat_waiting ? ">" : "")
                                   .append(format("%.2f", o.chat_s.value_or(0)))),
                          12)
                .c_str(),
            bench::padded(cell(o.above_mb.has_value(), memory_ok, format("%.0f", mb)), 12).c_str(),
            bench::padded(o.check ? o.check_name + (*o.check ? " ok" : " FAIL") : "-", 22).c_str(),
            bench::padded(o.lost_any ? (*o.lost_any ? "FAIL" : "ok") : "-", 8).c_str(),
            bench::padded(crash_ok ? "ok" : "FAIL", 8).c_str(), all ? "pass" : "FAIL");
    }
    // Counts both failed and not-run cases.
    std::printf("%d of %zu cases fail\n", failed, outcomes.size());
}

// The first line of /proc/loadavg, empty if it cannot be read.
std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line;
}

void usage() {
    std::fprintf(stderr,
                 "usage: resource_bounds_drive [--server PATH] [--client PATH] [--work DIR] "
                 "[--display :N] [--soak-minutes M] [--flood-seconds S] [--stream-limit S] "
                 "[--shots DIR] [--keep] [--list] [case ...]\n");
}

}  // namespace

// Reads the options, finds a display, fills the shared music service and runs the chosen cases in
// order. The exit status is 2 for a usage error, 1 when the display fails or any case has a note,
// and 0 otherwise.
int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A flag that needs a value but comes last falls through to usage and exit status 2.
        const bool has_value = i + 1 < argc;
        if (arg == "--server" && has_value) {
            options.server = argv[++i];
        } else if (arg == "--client" && has_value) {
            options.client = argv[++i];
        } else if (arg == "--work" && has_value) {
            options.work = argv[++i];
        } else if (arg == "--display" && has_value) {
            options.display = argv[++i];
        } else if (arg == "--soak-minutes" && has_value) {
            // atof and atoi read text that is not a number as 0.
            options.soak_minutes = std::atof(argv[++i]);
        } else if (arg == "--flood-seconds" && has_value) {
            options.flood_seconds = std::atoi(argv[++i]);
        } else if (arg == "--stream-limit" && has_value) {
            options.stream_limit = std::atoi(argv[++i]);
        } else if (arg == "--shots" && has_value) {
            // Made absolute at once, so screenshots land in the same folder whatever folder a case
            // runs in.
            options.shots = fs::absolute(argv[++i]);
        } else if (arg == "--keep") {
            options.keep = true;
        } else if (arg == "--list") {
            options.list = true;
        } else if (!arg.empty() && arg[0] != '-') {
            options.cases.push_back(arg);
        } else {
            usage();
            return 2;
        }
    }
    const std::vector<Case> cases = all_cases(options);
    // --list answers before the programs are checked, so it works without a build.
    if (options.list) {
        for (const Case& c : cases)
            std::printf("%s%s\n", bench::padded(c.name, 22).c_str(), c.what.c_str());
        return 0;
    }
    for (const fs::path& program : {options.server, options.client}) {
        if (!fs::exists(program)) {
            std::fprintf(stderr, "no program at %s\n", program.c_str());
            usage();
            return 2;
        }
    }
    // Made absolute so the paths stay right from any case folder the copies are made in.
    options.server = fs::absolute(options.server);
    options.client = fs::absolute(options.client);
    const bool own_work = options.work.empty();
    if (own_work) {
        const char* tmp = std::getenv("TMPDIR");
        // An unset or empty TMPDIR means /tmp; the pid keeps two runs from sharing a folder.
        options.work =
            fs::path(tmp && *tmp ? tmp : "/tmp") / ("resource-bounds-" + std::to_string(getpid()));
    }
    options.work = fs::absolute(options.work);
    fs::create_directories(options.work);
    // Ignored so that a write to a socket a program has closed returns an error instead of ending
    // the drive.
    signal(SIGPIPE, SIG_IGN);
    // The drive holds more than a thousand connections itself.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // An unlimited hard limit is taken as 1048576, the figure the servers' open_files pairs get.
    const long hard =
        files.rlim_max == RLIM_INFINITY ? 1048576L : static_cast<long>(files.rlim_max);
    // Raises only the drive's own soft limit to the hard one; the servers get theirs through
    // ServerStart.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    // The Qt application is made before anything else uses Qt, and the window thread stays bound
    // until every case has ended.
    QCoreApplication app(argc, argv);
    runtime::bind_window_thread();
    int failures = 0;
    {
        // The block ends the display, the music service and the Drive before unbinding and before
        // the work folder, which holds xvfb.log, is removed.
        std::unique_ptr<bench::VirtualDisplay> display;
        if (options.display.empty()) {
            // The first argument of -1 comes with a log path in the work folder; the named-display
            // form takes only the name.
            display =
                std::make_unique<bench::VirtualDisplay>(-1, (options.work / "xvfb.log").string());
        } else {
            display = std::make_unique<bench::VirtualDisplay>(options.display);
        }
        if (!display->ok()) {
            std::fprintf(stderr, "no X display: Xvfb did not start\n");
            return 1;
        }
        fakes::FakeMusicService music;
        // Songs 1 to 2000, for the requests of unjoined_case and the ids the cards carry.
        music.add_numbered_songs(1, 2000, "歌");
        std::vector<std::string> tone_ids;
        audio_testing::ToneSpec tone;
        tone.seconds = 3;
        const std::string tone_mp3 = audio_testing::cached_tone_mp3(tone);
        if (!tone_mp3.empty()) {
            const std::string bytes = audio_testing::read_whole_file(tone_mp3);
            // 400 tones, ids 5001 to 5400, all sharing the one 3 s MP3; none are added when no MP3
            // could be made.
            for (int i = 0; i < 400; ++i) {
                const std::string id = std::to_string(5001 + i);
                music.add_song({.id = id, .name = "短歌" + id, .artists = {"A"}, .mp3 = bytes});
                tone_ids.push_back(id);
            }
        }
        Drive d{options, *display, music, tone_ids, hard};
        std::printf(
            "resource bounds drive: server %s, client %s, display %s\nload average at start: %s\n",
            options.server.c_str(), options.client.c_str(), display->name().c_str(),
            load_average().c_str());
        std::fflush(stdout);
        std::vector<Outcome> outcomes;
        for (const Case& c : cases) {
            // Prefix match: "pictures" picks both pictures-10 and pictures-20-unread, and
            // "cards-1" picks cards-1000 and cards-10000.
            const bool wanted =
                options.cases.empty() ||
                std::any_of(options.cases.begin(), options.cases.end(),
                            [&](const std::string& w) { return c.name.rfind(w, 0) == 0; });
            if (!wanted) continue;
            std::printf("\n-- %s: %s (load average %s)\n", c.name.c_str(), c.what.c_str(),
                        load_average().c_str());
            std::fflush(stdout);
            outcomes.push_back(c.run(d));
            print_outcome(outcomes.back());
        }
        print_table(outcomes);
        std::printf("load average at the end: %s\n", load_average().c_str());
        // Only cases with a note count here. A case that ran and failed its thresholds still
        // leaves the exit status at 0.
        failures = static_cast<int>(std::count_if(
            outcomes.begin(), outcomes.end(), [](const Outcome& o) { return !o.note.empty(); }));
    }
    runtime::unbind_window_thread();
    // A work folder named with --work is never removed; one the drive made is removed unless
    // --keep was given.
    if (own_work && !options.keep) fs::remove_all(options.work);
    return failures == 0 ? 0 : 1;
}

// Replays hostile and oversized input against the real QuarvelClient and prints, per case, what
// it cost the listener: the client's peak resident memory above its idle figure and the longest
// pause of the client's window thread as a chat round trip shows it.
//
//   hostile_client_drive <QuarvelClient> [port=18240] [chat|cards|lyrics|lists|update]
//   [case=<part>]
//
// No group named: all of them; case=<part>: only the cases whose name holds that part.
//
// The drive is the server peer (a link server made with the toolkit's codec on 127.0.0.1:port)
// and the web hosts (local fake HTTP servers for pictures, the update file and the update
// download). For each case it copies the client into a folder of its own with a pz.ini that
// connects at start, waits for the join, lets the client settle, then sends the case. The
// client's HOME and XDG_RUNTIME_DIR lie inside that folder, so a QuarvelClient of the user's
// (whose single-instance lock is in their XDG_RUNTIME_DIR) does not keep it from starting, and
// it plays into the null sink.
//
// Pause: the peer sends 谁登陆了 and the client, on its window thread, answers with 聊天时间
// (every join notice follows a time line). One probe is out at a time, the next 100 ms after
// the answer, so the longest answer time is the longest the client's window and dispatcher
// stood still (to within those 100 ms), including any backlog of messages queued before the
// probe, as the listener would live it.
//
// Memory: the client's VmHWM from /proc after its peak was reset (clear_refs) at the case's
// start, less the resident size once idle and connected; sampled VmRSS stands in where the
// reset is not allowed.
//
// The update cases have no link: the update window holds start-up. The drive clicks its buttons
// with xdotool and prints how the client ended (and what it left) after a TERM, and how long a
// download from a host that sends 2 bytes a second ran.
//
// Needs a display (Xvfb) and xdotool. Run from a Release build. A case is given up (and the
// client killed) beyond 1.5 GB above idle or 60 s.

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/text/text_encoding.h"
#include "bench/hostile_client/gif_maker.h"
#include "bench/support/event_loop.h"
#include "bench/support/form_places.h"
#include "bench/support/proc_stats.h"
#include "bench/support/programs.h"
#include "bench/support/server_peer.h"
#include "bench/support/terminal_text.h"
#include "platform/runtime/window_poster.h"
#include "tests/fakes/fake_http_server.h"
#include "tests/fakes/fake_music_service.h"
#include "toolkit/link/compressed_block.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_message.h"
#include "toolkit/link/link_server.h"
#include "toolkit/update/update_window_form.h"

namespace {

using namespace quarvel;
using bench::ChildProcess;
using bench::VirtualDisplay;
using Clock = std::chrono::steady_clock;
using bench::proc_status_kb;
using bench::reset_peak;
using bench::run_for;
using Peer = bench::ServerPeer;

bool run_until(const std::function<bool()>& done, int limit_ms) {
    return bench::run_until(done, limit_ms, 5);
}
using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;
namespace n = link_name;
namespace fs = std::filesystem;

constexpr long kAbortKb = 1536L * 1024;  // above idle
constexpr int kCaseLimitMs = 60000;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// ---- The client process ------------------------------------------------------------------

// TERM, then up to `limit_ms` for the end (the drive's own work going on meanwhile); KILL after
// that. The time it took, or -1 when it had to be killed.
double terminate(ChildProcess& client, int limit_ms) {
    if (!client.running()) return 0;
    const auto t = Clock::now();
    ::kill(client.pid(), SIGTERM);
    if (run_until([&] { return !client.running(); }, limit_ms)) return ms_since(t);
    client.kill_now();
    return -1;
}

// ---- The folder each case runs in ----------------------------------------------------------

using Settings = std::vector<std::pair<std::string, std::string>>;

std::string new_folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hostile-client-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data());
}

// A copy of the client with its settings, and its HOME and XDG_RUNTIME_DIR.
struct Folder {
    bench::ProgramFolder copy;
    fs::path path;
    Folder(const fs::path& client, const Settings& settings)
        : copy(client.string(), new_folder(), "QuarvelClient"), path(copy.folder) {
        std::error_code ec;
        fs::copy_file(client.parent_path() / "emoticons.txt", path / "emoticons.txt", ec);
        copy.write_settings("pz.ini", settings);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // The client started from here.
    ChildProcess start() const { return ChildProcess({copy.program}, copy.environment()); }
    // Names of files in the folder that start with `prefix`.
    std::vector<std::string> files_starting(const std::string& prefix) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) == 0) names.push_back(name);
        }
        return names;
    }
};

// ---- The web hosts -------------------------------------------------------------------------

// Picture files made on demand by path: /<kind>/<number>.gif, each one a file of its own.
class PictureHost {
  public:
    PictureHost()
        : huge_(bench::make_frames(4096, 4096, 1)),
          canvas_(bench::make_frames(4096, 4096, 20)),
          animated_(bench::make_frames(240, 240, 40)),
          avatar_(bench::make_frames(48, 48, 1)) {
        server_.set_handler([this](const FakeRequest& r) { return answer(r); });
    }
    std::string url(const std::string& kind, int number) const {
        return server_.url("/" + kind + "/" + std::to_string(number) + ".gif");
    }
    std::size_t requests() const { return server_.request_count(); }
    const bench::GifFrames& huge() const { return huge_; }

  private:
    FakeResponse answer(const FakeRequest& r) {
        const std::string tag = r.path;
        const bench::GifFrames* frames = nullptr;
        if (r.path.rfind("/huge/", 0) == 0) frames = &huge_;
        if (r.path.rfind("/canvas/", 0) == 0) frames = &canvas_;
        if (r.path.rfind("/animated/", 0) == 0) frames = &animated_;
        if (r.path.rfind("/avatar/", 0) == 0) frames = &avatar_;
        if (!frames) return FakeResponse::status_only(404);
        return FakeResponse::bytes(bench::make_gif_file(*frames, tag), "image/gif");
    }

    bench::GifFrames huge_;
    bench::GifFrames canvas_;
    bench::GifFrames animated_;
    bench::GifFrames avatar_;
    FakeHttpServer server_;
};

// "case=<part>" on the command line: only the cases whose name holds it.
std::string g_case_filter;

bool case_wanted(const std::string& name) {
    return g_case_filter.empty() || name.find(g_case_filter) != std::string::npos;
}

// ---- Results -------------------------------------------------------------------------------

struct Result {
    std::string name = {};
    long idle_kb = 0;
    long above_kb = 0;
    double pause_ms = 0;
    double settle_ms = 0;
    std::string note = {};
};

void print(const Result& r, bool link = true) {
    if (link) {
        std::printf("%s idle %4ld MB  peak +%5ld MB  longest pause %6.0f ms  (%s)\n",
                    bench::padded(r.name, 42).c_str(), r.idle_kb / 1024, r.above_kb / 1024,
                    r.pause_ms, r.note.c_str());
    } else {
        std::printf("%s %s\n", bench::padded(r.name, 42).c_str(), r.note.c_str());
    }
    std::fflush(stdout);
}

// ---- Link cases ----------------------------------------------------------------------------

struct Drive {
    fs::path client;
    Peer& peer;
    PictureHost& pictures;
    FakeHttpServer& web;
    const VirtualDisplay& display;
    // The music service the client asks ("": one that refuses at once).
    std::string music_host = {};
};

Settings settings_for(const Drive& d, int port) {
    return {{"IP", "127.0.0.1"},
            {"端口", std::to_string(port)},
            {"用户名", "listener"},
            {"开机启动", "真"},
            {"头像", d.pictures.url("avatar", 0)},
            {"update_url", d.web.url("/gengxin/none.txt")},
            {"music_host", d.music_host.empty() ? "127.0.0.1:9" : d.music_host},
            {"avatar_service", "http://127.0.0.1:9"}};
}

using Messages = std::vector<Bytes>;

Bytes fields_message(std::string_view name, std::initializer_list<std::string_view> fields) {
    return build_link_message(name, link_fields_payload(fields));
}

// Runs one case against a fresh client: `build` makes the messages the case sends, before the
// client starts (so the drive's own work never counts as the client's pause); they then go out
// at once. The case ends once `done` holds, every probe has been answered quickly for a while
// and the client has gone idle.
void link_case(
    Drive& d, const std::string& name, const std::function<void(Messages&)>& build,
    const std::function<bool()>& done = [] { return true; }) {
    if (!case_wanted(name)) return;
    Messages messages;
    build(messages);
    const auto act = [&] {
        for (const Bytes& m : messages) d.peer.send_message(m);
    };
    Folder folder(d.client, settings_for(d, d.peer.port()));
    d.peer.forget_client();
    ChildProcess client = folder.start();
    Result r{name};
    if (!run_until([&] { return d.peer.joined(); }, 20000)) {
        r.note = "the client did not join";
        print(r);
        return;
    }
    d.peer.start_probes();
    run_until([&] { return d.peer.answers() > 5 && d.peer.quiet_ms() > 1500; }, 10000);
    r.idle_kb = proc_status_kb(client.pid(), "VmRSS");
    const bool peak_reset = reset_peak(client.pid());
    d.peer.reset_pauses();
    const auto start = Clock::now();
    act();
    long sampled = r.idle_kb;
    bool aborted = false;
    bool settled = false;
    // The client has done its work once it answers quickly and uses little of a core: under
    // a tenth over the last second.
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    std::vector<long long> cpu;  // every 20 ms
    while (ms_since(start) < kCaseLimitMs) {
        run_for(20);
        if (!client.running()) break;
        sampled = std::max(sampled, proc_status_kb(client.pid(), "VmRSS"));
        if (sampled - r.idle_kb > kAbortKb) {
            aborted = true;
            break;
        }
        cpu.push_back(bench::proc_cpu_ticks("/proc/" + std::to_string(client.pid()) + "/stat"));
        const bool idle_cpu =
            cpu.size() > 50 && (cpu.back() - cpu[cpu.size() - 51]) * 10 < ticks_per_second;
        if (ms_since(start) > 2000 && done() && d.peer.quiet_ms() > 1500 && idle_cpu) {
            settled = true;
            break;
        }
    }
    r.settle_ms = ms_since(start);
    const long hwm = peak_reset && client.running() ? proc_status_kb(client.pid(), "VmHWM") : 0;
    r.above_kb = std::max(hwm, sampled) - r.idle_kb;
    r.pause_ms = d.peer.longest_pause_ms();
    d.peer.stop_probes();
    std::ostringstream note;
    if (aborted) {
        note << "given up beyond 1.5 GB";
    } else if (!client.running()) {
        note << "the client ended";
    } else if (!settled) {
        note << "still busy after " << kCaseLimitMs / 1000 << " s";
    } else {
        note << "settled after " << static_cast<int>(r.settle_ms) << " ms";
    }
    if (!peak_reset) note << "; peak sampled";
    r.note = note.str();
    // HOSTILE_DRIVE_SHOT=<file.png>: a picture of the screen once the case's messages came
    // again without probes after them, so that they are the rows on show.
    // HOSTILE_DRIVE_SHOT_CLICK=<x>,<y>: a click at that point of the main window first (the
    // side drawer's button, say).
    if (const char* shot = std::getenv("HOSTILE_DRIVE_SHOT"); shot && *shot && client.running()) {
        act();
        run_for(1000);
        run_until([&] { return !client.running(); }, 8000);
        if (const char* at = std::getenv("HOSTILE_DRIVE_SHOT_CLICK"); at && *at) {
            int x = 0;
            int y = 0;
            for (const std::string& window : d.display.windows_of(client.pid())) {
                if (d.display.geometry(window) == "800x600" &&
                    std::sscanf(at, "%d,%d", &x, &y) == 2)
                    d.display.click(window, x, y);
            }
            run_for(1000);
        }
        d.display.screenshot(shot);
    }
    terminate(client, 10000);
    print(r);
}

// A tag of its own for each copy of a picture ("p12").
std::string tag(const char* kind, int number) {
    std::string t = kind;
    t += std::to_string(number);
    return t;
}

std::string picture_field(const std::string& file) {
    return base64_encode(compress_block(file));
}

void chat_cases(Drive& d) {
    const std::string avatar = d.pictures.url("avatar", 1);
    link_case(d, "idle (probes only)", [](Messages&) {});

    // 25 pictures of 4096 x 4096 in the chat itself, each 15 KB on the wire.
    link_case(d, "25 pictures 4096x4096 (收到图片)", [&](Messages& out) {
        for (int i = 0; i < 25; ++i) {
            const std::string gif = bench::make_gif_file(d.pictures.huge(), tag("p", i));
            out.push_back(
                fields_message(n::kReceivedPicture, {avatar, "hostile", picture_field(gif)}));
        }
    });

    // The same size as emoticons the client fetches.
    const std::size_t before_huge = d.pictures.requests();
    link_case(
        d, "25 emoticons 4096x4096 (收到动态表情)",
        [&](Messages& out) {
            for (int i = 0; i < 25; ++i)
                out.push_back(fields_message(n::kReceivedAnimatedEmoticon,
                                             {avatar, "hostile", d.pictures.url("huge", i)}));
        },
        [&] { return d.pictures.requests() >= before_huge + 25; });

    // Avatars: each message names an avatar of its own, 4096 x 4096.
    const std::size_t before_avatars = d.pictures.requests();
    link_case(
        d, "40 texts with 4096x4096 avatars",
        [&](Messages& out) {
            for (int i = 0; i < 40; ++i)
                out.push_back(fields_message(
                    n::kReceivedText, {d.pictures.url("huge", 1000 + i), "hostile", "hello"}));
        },
        [&] { return d.pictures.requests() >= before_avatars + 40; });

    // A chat full of distinct animations: 240 x 240, 40 frames each.
    const std::size_t before_animated = d.pictures.requests();
    link_case(
        d, "400 distinct animated emoticons",
        [&](Messages& out) {
            for (int i = 0; i < 400; ++i)
                out.push_back(fields_message(n::kReceivedAnimatedEmoticon,
                                             {avatar, "hostile", d.pictures.url("animated", i)}));
        },
        [&] { return d.pictures.requests() >= before_animated + 400; });

    // Animations on a huge canvas: 4096 x 4096, 20 frames each.
    const std::size_t before_canvas = d.pictures.requests();
    link_case(
        d, "5 animated emoticons 4096x4096, 20 frames",
        [&](Messages& out) {
            for (int i = 0; i < 5; ++i)
                out.push_back(fields_message(n::kReceivedAnimatedEmoticon,
                                             {avatar, "hostile", d.pictures.url("canvas", i)}));
        },
        [&] { return d.pictures.requests() >= before_canvas + 5; });

    // Pictures padded to 7 MB each (a few kilobytes once packed for the link).
    const bench::GifFrames small = bench::make_frames(200, 150, 1);
    link_case(d, "30 pictures of 7 MB (收到图片)", [&](Messages& out) {
        for (int i = 0; i < 30; ++i) {
            const std::string gif = bench::make_gif_file(small, tag("w", i), 7u << 20);
            out.push_back(
                fields_message(n::kReceivedPicture, {avatar, "hostile", picture_field(gif)}));
        }
    });

    // Tall pictures shown 176 wide and 4096 high.
    const bench::GifFrames tall = bench::make_frames(176, 4096, 1);
    link_case(d, "400 pictures 176x4096 (收到图片)", [&](Messages& out) {
        for (int i = 0; i < 400; ++i) {
            const std::string gif = bench::make_gif_file(tall, tag("t", i));
            out.push_back(
                fields_message(n::kReceivedPicture, {avatar, "hostile", picture_field(gif)}));
        }
    });
}

// Now-playing cards: a server that starts song after song, as a client left running for a week
// meets them. Each start asks the music service for the song's details (here one that
// refuses at once, and one that answers with a name and a cover).
void card_cases(Drive& d) {
    for (int count : {1000, 10000}) {
        for (bool answered : {false, true}) {
            const std::string name = std::to_string(count) + " song starts (歌曲播放)" +
                                     (answered ? ", service answers" : "");
            if (!case_wanted(name)) continue;
            std::unique_ptr<fakes::FakeMusicService> music;
            std::string host;
            if (answered) {
                music = std::make_unique<fakes::FakeMusicService>();
                music->add_numbered_songs(186000, 50, "Song");
                host = music->host() + ":" + std::to_string(music->port());
            }
            Drive with_music = d;
            with_music.music_host = host;
            link_case(with_music, name, [&, count](Messages& out) {
                for (int i = 0; i < count; ++i)
                    out.push_back(fields_message(
                        n::kSongStarted,
                        {"listener" + std::to_string(i % 7), std::to_string(186000 + i % 50)}));
            });
        }
    }
}

void lyric_cases(Drive& d) {
    for (int chars : {1000, 4000, 16000, 65536, 1048576}) {
        link_case(d, "歌词变更 of " + std::to_string(chars) + " characters",
                  [&, chars](Messages& out) {
                      std::string line;
                      line.reserve(static_cast<std::size_t>(chars) * 3);
                      for (int i = 0; i < chars; ++i) line += (i % 7 == 6) ? "a" : "啦";
                      out.push_back(build_link_message(n::kLyricLine, link_text_payload(line)));
                  });
    }
}

void list_cases(Drive& d) {
    // Line feeds and other controls in the names of the lists and the chat: each name stays on
    // its row (a line break shows as a mark).
    link_case(d, "control characters in names", [&](Messages& out) {
        const std::string forged = "x\n【系统】服务端已关闭";
        const std::vector<std::string> names = {forged, "tab\there", "bell\x07\x1b[2J", "小明"};
        out.push_back(build_link_message(n::kOnlineUsers, build_online_user_list_payload(names)));
        const std::vector<RequestListRow> rows = {{"song\r\nname", forged}, {"晴天", "小明"}};
        out.push_back(build_link_message(n::kRequestList, build_request_list_payload(rows)));
        out.push_back(fields_message(n::kReceivedText, {"", forged, "line one\nline two"}));
        out.push_back(build_link_message(n::kWhoJoined, link_text_payload(forged)));
    });
    link_case(d, "在线用户 of 100,000 names", [&](Messages& out) {
        std::vector<std::string> names;
        for (int i = 0; i < 100000; ++i) names.push_back("user" + std::to_string(i));
        out.push_back(build_link_message(n::kOnlineUsers, build_online_user_list_payload(names)));
    });
    link_case(d, "已点歌曲 of 100,000 requests", [&](Messages& out) {
        std::vector<RequestListRow> rows;
        for (int i = 0; i < 100000; ++i)
            rows.push_back({"song " + std::to_string(i), "user" + std::to_string(i)});
        out.push_back(build_link_message(n::kRequestList, build_request_list_payload(rows)));
    });
}

// ---- Update cases --------------------------------------------------------------------------

// The update window of the client: its X window id, once shown (318 x 378).
std::string find_update_window(const VirtualDisplay& display, pid_t pid) {
    for (const std::string& id : display.windows_of(pid)) {
        if (display.geometry(id) == "318x378") return id;
    }
    return {};
}

std::string update_file(const std::string& address) {
    return utf8_to_gbk("////开始\r\n最新版本=5.2</P>\r\n更新说明=hostile|host</P>\r\n更新地址=" +
                       address + "</P>\r\n////结束\r\n");
}

struct UpdateRun {
    const VirtualDisplay& display;
    Folder folder;
    ChildProcess client;
    std::string window;
    UpdateRun(Drive& d, const std::string& file_url)
        : display(d.display),
          folder(d.client,
                 {{"开机启动", "假"}, {"update_url", file_url}, {"music_host", "127.0.0.1:9"}}),
          client(folder.start()) {
        run_until(
            [&] {
                window = find_update_window(display, client.pid());
                return !window.empty() || !client.running();
            },
            20000);
    }
    void click_start() {
        // Only the place matters here: the task bar picture and the look move nothing.
        const bench::Point start =
            bench::centre_of(update_window_form({}), update_controls::kStart);
        display.click(window, start.x, start.y);
    }
    std::vector<std::string> partial_files() const {
        return folder.files_starting(".QuarvelClientV5.2.exe.part");
    }
};

std::string seconds_text(double ms) {
    if (ms < 0) return "never: killed after 20 s";
    std::ostringstream out;
    out.precision(2);
    out << std::fixed << ms / 1000 << " s";
    return out.str();
}

void update_cases(Drive& d) {
    // TERM while the update window downloads from a slow host.
    if (case_wanted("TERM with the update window downloading")) {
        FakeResponse slow = FakeResponse::bytes(std::string(2'000'000, 'Q'));
        slow.piece_size = 1000;
        slow.piece_pause = std::chrono::milliseconds(200);
        d.web.serve("/slow.exe", slow);
        d.web.serve("/gengxin/slow.txt",
                    FakeResponse::bytes(update_file(d.web.url("/slow.exe")), "text/plain"));
        UpdateRun run(d, d.web.url("/gengxin/slow.txt"));
        Result r{"TERM with the update window downloading"};
        if (run.window.empty()) {
            r.note = "no update window";
        } else {
            run.click_start();
            run_until([&] { return !run.partial_files().empty(); }, 10000);
            const bool was_partial = !run.partial_files().empty();
            const double took = terminate(run.client, 20000);
            std::ostringstream note;
            note << "ended " << seconds_text(took)
                 << (took >= 0 && run.client.exited_normally() ? " (normal exit)" : "")
                 << "; partial file " << (was_partial ? "was there, " : "never seen, ")
                 << (run.partial_files().empty() ? "none left" : "LEFT BEHIND");
            r.note = note.str();
        }
        print(r, false);
    }
    // TERM while "更新完成" waits for its OK.
    if (case_wanted("TERM with the 更新完成 box open")) {
        d.web.serve("/fast.exe", FakeResponse::bytes(std::string(20'000, 'Q')));
        d.web.serve("/gengxin/fast.txt",
                    FakeResponse::bytes(update_file(d.web.url("/fast.exe")), "text/plain"));
        UpdateRun run(d, d.web.url("/gengxin/fast.txt"));
        Result r{"TERM with the 更新完成 box open"};
        if (run.window.empty()) {
            r.note = "no update window";
        } else {
            run.click_start();
            const bool box = run_until([&] { return d.display.shows_title("信息："); }, 10000);
            const double took = terminate(run.client, 20000);
            r.note = std::string(box ? "" : "(no box seen) ") + "ended " + seconds_text(took) +
                     (took >= 0 && run.client.exited_normally() ? " (normal exit)" : "");
        }
        print(r, false);
    }
    // A host that sends 2 bytes a second.
    if (case_wanted("update host sending 2 bytes a second")) {
        FakeResponse trickle = FakeResponse::bytes(std::string(1'000'000, 'Q'));
        trickle.piece_size = 2;
        trickle.piece_pause = std::chrono::milliseconds(1000);
        d.web.serve("/trickle.exe", trickle);
        d.web.serve("/gengxin/trickle.txt",
                    FakeResponse::bytes(update_file(d.web.url("/trickle.exe")), "text/plain"));
        UpdateRun run(d, d.web.url("/gengxin/trickle.txt"));
        Result r{"update host sending 2 bytes a second"};
        if (run.window.empty()) {
            r.note = "no update window";
        } else {
            const auto start = Clock::now();
            run.click_start();
            run_until([&] { return !run.partial_files().empty(); }, 10000);
            // The download has ended once its partial file is gone.
            const bool ended = run_until([&] { return run.partial_files().empty(); }, 120000);
            r.note = ended ? "the download failed after " + seconds_text(ms_since(start))
                           : "still downloading after 120 s";
            terminate(run.client, 20000);
        }
        print(r, false);
    }
}

bool wanted(const std::vector<std::string>& filters, const std::string& group) {
    if (filters.empty()) return true;
    return std::any_of(filters.begin(), filters.end(),
                       [&](const std::string& f) { return group.find(f) != std::string::npos; });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s <QuarvelClient> [port=18240] [chat|cards|lyrics|lists|update] "
                     "[case=<part>]\n",
                     argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    runtime::bind_window_thread();
    const fs::path client = fs::absolute(argv[1]);
    const int port = argc > 2 ? std::atoi(argv[2]) : 18240;
    std::vector<std::string> filters;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("case=", 0) == 0) {
            g_case_filter = arg.substr(5);
        } else {
            filters.push_back(arg);
        }
    }
    {
        Peer peer(port);
        if (!peer.ok()) {
            std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
            return 1;
        }
        PictureHost pictures;
        FakeHttpServer web;
        web.serve("/gengxin/none.txt", FakeResponse::bytes("", "text/plain"));
        const char* display = std::getenv("DISPLAY");
        const VirtualDisplay screen(display ? display : "");
        Drive d{client, peer, pictures, web, screen};
        std::printf("QuarvelClient %s, peer on 127.0.0.1:%d\n", client.c_str(), port);
        if (wanted(filters, "chat")) chat_cases(d);
        if (wanted(filters, "cards")) card_cases(d);
        if (wanted(filters, "lyrics")) lyric_cases(d);
        if (wanted(filters, "lists")) list_cases(d);
        if (wanted(filters, "update")) update_cases(d);
    }
    runtime::unbind_window_thread();
    return 0;
}

// Replays hostile input against the real QuarvelServer and prints, per case, what it cost the
// server (its peak resident memory above the idle memory) and what it cost an honest listener
// (the longest a chat line took through the server while the case ran).
//
//   hostile_server_drive <QuarvelServer> [--port N] [--seconds N] [--work DIR] [case ...]
//
// No case named: all of them, in the order of the table below. Each case runs against a fresh
// server process of its own, so a case that stalls the server spoils no other: a private folder
// holds a copy of the program and its sys.ini (the port, the address of a local fake music
// service, an update address nobody answers), HOME and XDG_RUNTIME_DIR lie inside it, and the
// sound goes to the null sink. The service is started as the operator starts it, with a click on
// 启动 (through xdotool), so DISPLAY must name an X server such as Xvfb.
//
// Throughout a case two honest listeners chat through the server, one line every 50 ms from the
// first to the second; the pause is the longest any line sent during the case took to arrive
// (a line still on its way when the case ends counts until then, shown with ">"). The memory is
// VmHWM from /proc after the peak was reset at the start of the case, less VmRSS just before;
// sampled VmRSS stands in where the reset is not allowed ("peak sampled").
// Every address used is on 127.0.0.1.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/text/text_encoding.h"
#include "bench/support/proc_stats.h"
#include "bench/support/programs.h"
#include "bench/support/room_peers.h"
#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/fake_music_service.h"
#include "tests/fakes/repeated_text.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_framing.h"
#include "toolkit/link/link_message.h"

namespace {

using namespace quarvel;
namespace fs = std::filesystem;
namespace n = link_name;
using Clock = std::chrono::steady_clock;
using audio_testing::wait_for;
using bench::HonestChat;
using bench::Peer;
using std::chrono::milliseconds;

// ---- The music service ---------------------------------------------------------------------

// Song ids whose details the service answers in a hostile way.
constexpr const char* kFiftyMegabytes = "666001";
constexpr const char* kNestedTenMegabytes = "666002";
constexpr const char* kEndless = "666003";
constexpr const char* kNestedFourMegabytes = "666004";
constexpr const char* kFlatFourMegabytes = "666005";
constexpr const char* kBigLyricsAndComments = "666020";
// Ids from here on are never answered while the service is "silent".
constexpr long kSilentFrom = 700000;

std::string song_detail_json(const std::string& id) {
    return R"({"songs":[{"id":)" + id + R"(,"name":"Song )" + id +
           R"(","ar":[{"name":"A"}],"al":{"name":"B","picUrl":""}}])";
}

// A well-formed answer of `bytes` made of many small objects, as a real answer's lists are.
std::string fifty_megabyte_answer(const std::string& id, std::size_t bytes) {
    std::string text = song_detail_json(id) + R"(,"privileges":[)";
    const std::string item = R"({"id":1,"fee":8,"payed":0,"st":0,"pl":320000,"dl":0,"sp":7},)";
    text.reserve(bytes + item.size());
    while (text.size() + item.size() < bytes) text += item;
    text += R"({"id":1}],"code":200})";
    return text;
}

class HostileMusic {
  public:
    HostileMusic() {
        music_.add_numbered_songs(1, 2100, "歌");
        audio_testing::ToneSpec tone;
        tone.seconds = 60;
        const std::string mp3 = audio_testing::cached_tone_mp3(tone);
        music_.add_song({.id = kBigLyricsAndComments,
                         .name = "Big lyrics",
                         .artists = {"A"},
                         .mp3 = mp3.empty() ? std::string() : audio_testing::read_whole_file(mp3),
                         .lyric = "[00:01.00]line"});
        has_mp3_ = !mp3.empty();

        const auto detail = music_.route_of("/song/detail");
        music_.route("/song/detail", [this, detail](const fakes::FakeRequest& r) {
            const std::string id = r.query_value("ids");
            if (std::atol(id.c_str()) >= kSilentFrom) {
                // The service takes the request and never answers it.
                std::unique_lock lock(silent_mutex_);
                silent_released_.wait_for(lock, std::chrono::seconds(60), [&] { return !silent_; });
            }
            if (id == kFiftyMegabytes) return json(big(id, 50u << 20));
            if (id == kNestedTenMegabytes) return json(nested(10u << 20));
            if (id == kNestedFourMegabytes) return json(nested(4u << 20));
            if (id == kFlatFourMegabytes) return json(flat((4u << 20) - 64));
            if (id == kEndless) {
                // No length: the body goes on until the connection ends.
                fakes::FakeResponse endless = json(std::string(80u << 20, ' '));
                endless.no_content_length = true;
                return endless;
            }
            return detail(r);
        });
        const auto lyric = music_.route_of("/lyric");
        music_.route("/lyric", [lyric](const fakes::FakeRequest& r) {
            if (r.query_value("id") != kBigLyricsAndComments) return lyric(r);
            std::string text = R"({"lrc":{"version":1,"lyric":"[00:01.00])";
            text += std::string(50u << 20, 'x');
            text += R"("},"klyric":{"lyric":""},"code":200})";
            return json(std::move(text));
        });
        const auto comments = music_.route_of("/comment/music");
        music_.route("/comment/music", [comments](const fakes::FakeRequest& r) {
            if (r.query_value("id") != kBigLyricsAndComments) return comments(r);
            return json(nested(10u << 20));
        });
    }
    ~HostileMusic() { release_silent(); }

    std::string host() const { return music_.host() + ":" + std::to_string(music_.port()); }
    bool has_mp3() const { return has_mp3_; }

    void set_silent() {
        std::lock_guard lock(silent_mutex_);
        silent_ = true;
    }
    void release_silent() {
        {
            std::lock_guard lock(silent_mutex_);
            silent_ = false;
        }
        silent_released_.notify_all();
    }

  private:
    static fakes::FakeResponse json(std::string body) {
        return fakes::FakeResponse::text(std::move(body), "application/json");
    }
    static std::string nested(std::size_t bytes) {
        return std::string(bytes / 2, '[') + std::string(bytes / 2, ']');
    }
    static std::string flat(std::size_t bytes) {
        std::string text = "[";
        text.reserve(bytes + 2);
        while (text.size() + 2 < bytes) text += "1,";
        return text + "1]";
    }
    std::string big(const std::string& id, std::size_t bytes) {
        std::lock_guard lock(cache_mutex_);
        if (big_.empty()) big_ = fifty_megabyte_answer(id, bytes);
        return big_;
    }

    fakes::FakeMusicService music_;
    bool has_mp3_ = false;
    std::mutex silent_mutex_;
    std::condition_variable silent_released_;
    bool silent_ = false;
    std::mutex cache_mutex_;
    std::string big_;
};

// ---- The cases -----------------------------------------------------------------------------

struct CaseContext {
    int port;
    HostileMusic& music;
    // Peers the case made; closed when the case ends.
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<std::thread> threads;
    std::string note;
    // What the case made of the server, told once its time is up (before its peers close).
    std::function<std::string()> summary;

    Peer& connect() {
        peers.push_back(std::make_unique<Peer>(port));
        return *peers.back();
    }
    // A listener that joins first: its messages may be large.
    Peer& joined(std::string_view nickname) {
        Peer& p = connect();
        p.join(nickname);
        wait_for([&] { return p.count(n::kLoginState) > 0; }, milliseconds(10000));
        return p;
    }
    // Runs the sending on a thread of its own, so a server that stops reading stops no one
    // else.
    void in_background(std::function<void()> work) { threads.emplace_back(std::move(work)); }
    void finish() {
        for (auto& p : peers) p->close();
        for (auto& t : threads) t.join();
        peers.clear();
        threads.clear();
    }
};

struct Case {
    const char* name;
    const char* what;
    int seconds;  // observation; 0: the default
    std::function<void(CaseContext&)> run;
};

void unjoined_nicknames(CaseContext& c, std::size_t bytes, int count) {
    const Bytes payload = link_fields_payload({std::string(bytes, 'n'), "10.0.0.9"});
    const Bytes message = build_link_message(n::kUserJoin, payload);
    c.note = std::to_string(message.size()) + " bytes on the wire each";
    for (int i = 0; i < count; ++i) {
        Peer& p = c.connect();
        c.in_background([&p, message] { p.send_message(message); });
    }
}

void request_songs(CaseContext& c, std::vector<std::string> ids) {
    Peer& p = c.joined("点歌的人");
    c.in_background([&p, ids] {
        for (const std::string& id : ids)
            p.send(n::kRequestSong, link_fields_payload({"点歌的人", id}));
    });
    // The requester hears of every row that came (and of a song that started).
    const int before = p.count(n::kRequestList);
    c.summary = [&p, before] {
        std::string s = "queue sent " + std::to_string(p.count(n::kRequestList) - before) +
                        " times, " + std::to_string(p.queue_rows()) + " rows at most";
        if (p.count(n::kSongStarted) > 0) s += ", the song started";
        return s;
    };
}

std::vector<Case> all_cases() {
    const std::string sep(kLinkFieldSeparator);
    return {
        {"nick-256KiB", "one unjoined 用户加入, a 256 KiB nickname without a break", 0,
         [](CaseContext& c) { unjoined_nicknames(c, 256 * 1024, 1); }},
        {"nick-1MiB-x3", "three unjoined 用户加入, each a 1 MiB nickname", 0,
         [](CaseContext& c) { unjoined_nicknames(c, 1024 * 1024, 3); }},
        {"chat-512KiB", "a joined listener's 512 KiB chat line without a break", 0,
         [](CaseContext& c) {
             Peer& p = c.joined("坏人");
             const Bytes payload = link_fields_payload(
                 {"http://127.0.0.1/b.png", "坏人", std::string(512 * 1024, 'w')});
             c.in_background([&p, payload] { p.send(n::kSendText, payload); });
         }},
        {"chat-10000-x20", "a joined listener's twenty 10,000-letter lines without a break", 0,
         [](CaseContext& c) {
             Peer& p = c.joined("话多");
             // As long as a line may be, without a break: the log box shows it cut.
             const Bytes message = build_link_message(
                 n::kSendText,
                 link_fields_payload({"http://127.0.0.1/b.png", "话多", std::string(10000, 'w')}));
             c.in_background([&p, message] {
                 for (int i = 0; i < 20; ++i) p.send_message(message);
             });
         }},
        {"separators-x5", "five unjoined 用户加入 of 2,000,000 separators", 0,
         [sep](CaseContext& c) {
             const Bytes message =
                 build_link_message(n::kUserJoin, utf8_to_gbk(testing::repeated(sep, 2000000)));
             c.note = std::to_string(message.size()) + " bytes on the wire each";
             for (int i = 0; i < 5; ++i) {
                 Peer& p = c.connect();
                 c.in_background([&p, message] { p.send_message(message); });
             }
         }},
        {"separators-chat-x5", "a joined listener's five 发送信息 of 2,000,000 separators", 0,
         [sep](CaseContext& c) {
             Peer& p = c.joined("坏人");
             const Bytes message =
                 build_link_message(n::kSendText, utf8_to_gbk(testing::repeated(sep, 2000000)));
             c.in_background([&p, message] {
                 for (int i = 0; i < 5; ++i) p.send_message(message);
             });
         }},
        {"pictures-6MiB-x3", "a joined listener's three 发送图片 as large as a message may be", 0,
         [](CaseContext& c) {
             Peer& p = c.joined("坏人");
             const Bytes message = bench::largest_picture_message("坏人");
             c.note = std::to_string(message.size() >> 20) + " MiB on the wire each";
             c.in_background([&p, message] {
                 for (int i = 0; i < 3; ++i) p.send_message(message);
             });
         }},
        {"requests-2000", "one listener sends 2,000 点播歌曲 at once", 0,
         [](CaseContext& c) {
             std::vector<std::string> ids;
             for (int i = 1; i <= 2000; ++i) ids.push_back(std::to_string(i));
             request_songs(c, ids);
         }},
        {"service-silent", "the song detail never comes; 20 requests, then 3 listeners join", 20,
         [](CaseContext& c) {
             c.music.set_silent();
             std::vector<std::string> ids;
             for (long i = 0; i < 20; ++i) ids.push_back(std::to_string(kSilentFrom + i));
             request_songs(c, ids);
             auto joined = std::make_shared<std::atomic<int>>(0);
             for (int i = 0; i < 3; ++i) {
                 Peer& p = c.connect();
                 c.in_background([&p, i, joined] {
                     std::this_thread::sleep_for(milliseconds(2000 + 1000 * i));
                     p.join("新人" + std::to_string(i));
                     if (wait_for([&] { return p.count(n::kLoginState) > 0; }, milliseconds(12000)))
                         ++*joined;
                 });
             }
             // Told with the queue once the case's time is up, long after the last join's 12 s.
             c.summary = [requests = c.summary, joined] {
                 return requests() +
                        "; joins answered within 12 s: " + std::to_string(joined->load()) + "/3";
             };
         }},
        {"answer-50MB", "a request whose song detail is 50 MB of JSON", 20,
         [](CaseContext& c) { request_songs(c, {kFiftyMegabytes}); }},
        {"answer-nested-10MB", "a request whose song detail is 10 MB of nested arrays", 20,
         [](CaseContext& c) { request_songs(c, {kNestedTenMegabytes}); }},
        {"answer-endless", "a request whose song detail has no end (80 MB, no length)", 20,
         [](CaseContext& c) { request_songs(c, {kEndless}); }},
        {"answer-nested-4MiB", "a request whose song detail is 4 MiB of nested arrays", 20,
         [](CaseContext& c) { request_songs(c, {kNestedFourMegabytes}); }},
        {"answer-flat-4MiB", "a request whose song detail is 4 MiB of tiny values", 20,
         [](CaseContext& c) { request_songs(c, {kFlatFourMegabytes}); }},
        {"lyrics-comments", "a song starts: 50 MB of lyrics, 10 MB of nested comments", 20,
         [](CaseContext& c) {
             if (!c.music.has_mp3()) c.note = "no MP3 (lame missing): no comments asked";
             request_songs(c, {kBigLyricsAndComments});
         }},
    };
}

struct Options {
    fs::path binary;
    int port = 18230;
    int seconds = 12;
    fs::path work;
    std::vector<std::string> cases;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            options.port = std::atoi(argv[++i]);
        } else if (arg == "--seconds" && i + 1 < argc) {
            options.seconds = std::atoi(argv[++i]);
        } else if (arg == "--work" && i + 1 < argc) {
            options.work = argv[++i];
        } else if (options.binary.empty()) {
            options.binary = arg;
        } else {
            options.cases.push_back(arg);
        }
    }
    if (options.binary.empty() || !fs::exists(options.binary)) {
        std::fprintf(stderr,
                     "usage: hostile_server_drive <QuarvelServer> [--port N] [--seconds N] "
                     "[--work DIR] [case ...]\n");
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "DISPLAY must name an X server (Xvfb): 启动 is clicked there\n");
        return 2;
    }
    if (options.work.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        options.work =
            fs::path(tmp ? tmp : "/tmp") / ("hostile-server-" + std::to_string(getpid()));
    }
    signal(SIGPIPE, SIG_IGN);

    const bench::VirtualDisplay display(std::getenv("DISPLAY"));
    HostileMusic music;
    std::printf("%-20s %8s %9s %9s %6s  %s\n", "case", "idle MB", "peak +MB", "pause s", "lines",
                "what");
    std::fflush(stdout);
    int index = 0;
    for (const Case& c : all_cases()) {
        if (!options.cases.empty() &&
            std::find(options.cases.begin(), options.cases.end(), c.name) == options.cases.end())
            continue;
        const fs::path folder = options.work / ("case-" + std::to_string(index++));
        bench::ServerProcess server(options.binary, folder, options.port,
                                    {.music_host = music.host()}, display);
        if (!server.start_service()) {
            std::printf("%-20s the service did not start\n", c.name);
            continue;
        }
        HonestChat chat(options.port);
        if (!chat.join()) {
            std::printf("%-20s the honest listeners could not join\n", c.name);
            continue;
        }
        chat.start();
        std::this_thread::sleep_for(milliseconds(2000));
        const long idle = server.rss_kb();
        const bool peak_reset = server.reset_peak();

        CaseContext context{options.port, music, {}, {}, {}, {}};
        const auto from = Clock::now();
        c.run(context);
        const int seconds = c.seconds > 0 ? std::max(c.seconds, options.seconds) : options.seconds;
        const auto to = from + std::chrono::seconds(seconds);
        long peak = 0;
        while (Clock::now() < to) {
            std::this_thread::sleep_for(milliseconds(100));
            // Sampled as well; where the reset is not allowed VmHWM is the peak since start-up,
            // so only the samples count.
            peak = std::max({peak, server.rss_kb(), peak_reset ? server.peak_kb() : 0L});
        }
        const HonestChat::Pause pause = chat.longest(from, to);
        if (context.summary) {
            const std::string told = context.summary();
            context.note = context.note.empty() ? told : context.note + "; " + told;
        }
        if (!peak_reset) context.note += context.note.empty() ? "peak sampled" : "; peak sampled";
        music.release_silent();
        server.stop();
        chat.stop();
        context.finish();
        std::printf("%-20s %8.1f %9.1f %3s%6.2f %6d  %s%s%s\n", c.name, idle / 1024.0,
                    (peak - idle) / 1024.0, pause.still_waiting ? ">" : "", pause.seconds,
                    pause.lines, c.what, context.note.empty() ? "" : "; ", context.note.c_str());
        std::fflush(stdout);
        fs::remove_all(folder);
    }
    fs::remove_all(options.work);
    return 0;
}

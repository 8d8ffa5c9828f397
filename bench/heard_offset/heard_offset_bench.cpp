// What a listener hears next to what the room hears: the real QuarvelServer and a real
// QuarvelClient, on a virtual display of their own, each playing into its own sink of a
// private PulseAudio server; the two sinks are the left and right channels of one null sink,
// recorded by one recorder, so both sounds share one time base. The song is a tone whose pitch
// rises with time under a known noise (position_reader.h): every tenth of a second of each
// channel tells where in the song it is, and the offset is client minus server.
//
// The benchmark plays the operator (clicks on the server's window: start, pause, a seek while
// paused, resume, seek, skip), the listener (a click on the client's sound switch), the rest of
// the room (plain link connections that join, request songs and ask where the song is) and the
// machine (one output at a time made to stand still for 100 ms: its sink suspended on the sound
// server and resumed, as an output glitches), with a local fake music service for each program.
// Per line condition and situation it prints the median, p90 and p99 of |client - server| over
// the readings from 3 s after the event to the next event:
//
//   song start with the sound on, pause with a seek and resume, an operator's seek, another
//   listener joining, the sound switched off and on mid-song, a new song, the room's output
//   standing still for 100 ms, the listener's output standing still for 100 ms
//
// under these line conditions: the client's song bytes at full speed, the same with six busy
// threads of the benchmark beside the programs (--load-threads), and the client's bytes at 1.5x
// and at 2x the song's rate. It prints the load average before, during (at each event) and
// after each run. After a join and after the sound comes on, the client plays the song from its
// start for a while as it is asked to; how long it takes to be back in step is printed on its
// own. After each glitch it prints how long the output stood still, how long until the client
// was within 10 ms of the room for a second on end, and the largest change of the offset
// between two readings 50 ms apart (a seek shows as a jump of its size, a smooth correction as a
// few milliseconds). It also holds the server's answers to 取播放位置 against what its output
// played when they arrived, and measures the sound either side played while the room was paused
// and moved.
//
//   heard_offset_bench [--display N] [--port P] [--repeat R] [--conditions full,load,1.5x,2x]
//                      [--load-threads T] [--work DIR] [--keep] [--server P] [--client P]
//
// --display: the X display number for the benchmark's own Xvfb (default: a free one);
// --port: the server's TCP port (default: a free one); --work: the folder for the programs'
// copies, settings, logs and sound server (default: a new one under the temporary folder,
// removed at the end unless --keep; with --keep each run leaves its readings in trace.csv, the
// server's answers in positions.csv and the events in events.csv); --server, --client: other
// builds of the two programs (default: the ones built beside it).
//
// The two sinks are alike (mono sinks remapped onto one channel each of the same null sink),
// so the recording adds no offset of its own; a check before the runs reads the decoded song at
// known places to show how exactly a stretch of sound gives its position.
//
// Needs Xvfb, xdotool, pulseaudio and lame (bash scripts/install-deps.sh --tests --bench). Run
// from a Release build; it takes about 130 s a condition.

#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/heard_offset/machine_load.h"
#include "bench/heard_offset/position_reader.h"
#include "bench/support/event_loop.h"
#include "bench/support/form_places.h"
#include "bench/support/proc_stats.h"
#include "bench/support/sound_server.h"
#include "client/forms/client_main_form.h"
#include "client/forms/client_main_names.h"
#include "platform/runtime/window_poster.h"
#include "server/forms/server_main_form.h"
#include "server/forms/server_main_names.h"
#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/fake_music_service.h"
#include "tests/fakes/raw_socket.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_client.h"
#include "toolkit/link/link_message.h"

namespace {

using namespace quarvel;
using namespace quarvel::heard_offset;
using bench::ChildProcess;
using bench::percentile;
using bench::PrivateSoundServer;
using bench::Recorder;
using bench::SinkSwitch;
using bench::VirtualDisplay;
namespace fs = std::filesystem;
namespace n = link_name;
using Clock = std::chrono::steady_clock;
using bench::run_for;

// Some of its conditions act (a listener joins): looked at every 10 ms, as the server starts.
bool run_until(const std::function<bool()>& done, int limit_ms) {
    return bench::run_until(done, limit_ms, 10);
}

// ---- Where to click (window coordinates, from the windows' forms) ----------------------------

using bench::Point;
Point server_control(std::string_view name) {
    return bench::centre_of(server_main_form(), name);
}
// 歌曲进度: a click at a fraction of its track (the slider less its 8-pixel ends) seeks there.
Point server_slider_at(double fraction) {
    const bench::Place slider = bench::place_of(server_main_form(), server_names::kProgressSlider);
    return Point{slider.left + 8 + static_cast<int>(fraction * (slider.width - 16)),
                 slider.top + slider.height / 2};
}

// The loaded condition: this many busy threads beside the programs.
constexpr int kLoadThreads = 6;

// The program's main window: of its windows, the one of the form's size. A program starting on
// a loaded machine may show another window of the same title for a moment, and clicks relative
// to that one land beside the controls.
std::string main_window(const VirtualDisplay& display, pid_t pid, const std::string& title,
                        const ui::FormSpec& form) {
    const std::string size = std::to_string(form.width) + "x" + std::to_string(form.height);
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until) {
        if (!display.find_window(pid, title).empty()) {
            for (const std::string& window : display.windows_of(pid)) {
                if (display.geometry(window) == size) return window;
            }
        }
        run_for(200);
    }
    return {};
}

// Seconds between the events; the readings of a situation begin this long after its event.
constexpr double kEventGap = 12.0;
constexpr double kSettle = 3.0;
constexpr double kReadingStep = 0.1;

// ---- Small helpers --------------------------------------------------------------------------

std::vector<float> read_wav_mono(const std::string& path) {
    const std::string bytes = audio_testing::read_whole_file(path);
    std::vector<float> samples;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (id == "data") {
            const std::size_t count = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
            samples.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                std::int16_t v = 0;
                std::memcpy(&v, bytes.data() + at + 8 + 2 * i, 2);
                samples[i] = static_cast<float>(v) / 32768.0f;
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

// ---- The room: link connections of the benchmark --------------------------------------------

// A listener without a window: joins, requests songs and notes when songs start (when its link
// read the message off the socket, so a click the bench is busy with does not delay the note).
class LinkListener {
  public:
    explicit LinkListener(std::string name) : name_(std::move(name)) {}

    bool join(int port) {
        link_ = std::make_unique<LinkClient>(runtime::make_window_poster());
        const bool ok = link_->connect(port, "127.0.0.1", [this](const LinkClientEvent& event) {
            if (event.kind != LinkClientEventKind::data) return;
            std::string message_name;
            Bytes payload;
            split_link_message(event.data, message_name, payload);
            if (message_name == n::kSongStarted || message_name == n::kSystemRandom) {
                const auto fields = link_payload_fields(payload);
                if (fields.size() == 2) started_[fields[1]] = event.received;
            } else if (message_name == n::kOnlineUsers) {
                users_ = link_payload_text(payload);
            } else if (message_name == n::kPlayPosition) {
                positions_.push_back(
                    {event.received, std::atoll(link_payload_text(payload).c_str())});
            }
        });
        if (!ok) return false;
        return link_->send(
            build_link_message(n::kUserJoin, link_fields_payload({name_, "127.0.0.1"})));
    }

    // Asks the server where its song is; the answer is kept with the moment it came.
    void ask_position() { link_->send(build_link_message(n::kGetPlayPosition, "")); }
    struct Position {
        Clock::time_point received;
        long long bytes = 0;
    };
    const std::vector<Position>& positions() const { return positions_; }

    void request(const std::string& song_id) {
        link_->send(build_link_message(n::kRequestSong, link_fields_payload({name_, song_id})));
    }
    std::optional<Clock::time_point> started(const std::string& song_id) const {
        auto it = started_.find(song_id);
        if (it == started_.end()) return std::nullopt;
        return it->second;
    }
    bool sees_user(const std::string& user) const { return users_.find(user) != std::string::npos; }
    void leave() {
        if (link_) link_->disconnect();
    }

  private:
    std::string name_;
    std::unique_ptr<LinkClient> link_;
    std::map<std::string, Clock::time_point> started_;
    std::string users_;
    std::vector<Position> positions_;
};

// ---- One run --------------------------------------------------------------------------------

struct Condition {
    std::string key;       // as --conditions names it
    std::string label;     // as the table shows it
    double line_rate = 0;  // the client's song bytes, as a multiple of the song's rate; 0: full
    bool load = false;
};

struct Event {
    std::string situation;
    Clock::time_point at;
    Clock::time_point until;  // when the next event began
};

struct RunResult {
    bool ok = false;
    std::map<std::string, std::vector<double>> offsets;       // ms, client - server
    std::map<std::string, int> missing;                       // readings without sound on a side
    std::map<std::string, std::vector<double>> back_in_step;  // seconds
    // After a glitch: seconds until the client is within 10 ms of the room for a second on end
    // (-1: never), and the largest change of the offset between two readings 50 ms apart once the
    // glitch is over (a seek shows as a jump of its size, a smooth correction as a few ms).
    std::map<std::string, std::vector<double>> back_within_10;
    std::map<std::string, std::vector<double>> largest_step;
    std::map<std::string, std::vector<double>> glitch_ms;  // how long the sink stood still
    // The server's 播放位置 against what its output played when the answer arrived, ms.
    std::vector<double> reported_minus_heard;
    // Sound the listener played while the room was paused and moved (ms), and the room's.
    std::vector<double> paused_sound_client;
    std::vector<double> paused_sound_server;
    double load_before = 0;
    double load_after = 0;
    std::vector<double> loads;  // sampled at each event
    double recording_drift_ms = 0;
};

const std::string kRoomGlitch = "the room's output stops 100 ms";
const std::string kListenerGlitch = "listener's output stops 100 ms";
const std::vector<std::string> kSituations = {
    "song start, sound on",
    "pause, seek, resume",
    "operator seek",
    "another listener joins",
    "sound switched on mid-song",
    "new song",
    kRoomGlitch,
    kListenerGlitch,
};

// Milliseconds of sound (10 ms windows louder than the reader's silence) in a stretch of one
// channel.
double sound_ms(const std::vector<float>& channel, double from, double until) {
    constexpr std::size_t kWindow = Recorder::kRate / 100;
    double total = 0;
    for (double t = std::max(0.0, from); t + 0.01 <= until; t += 0.01) {
        const auto at = static_cast<std::size_t>(t * Recorder::kRate);
        if (at + kWindow > channel.size()) break;
        double energy = 0;
        for (std::size_t i = 0; i < kWindow; ++i)
            energy += double{channel[at + i]} * channel[at + i];
        if (energy / kWindow > 0.01 * 0.01) total += 10;
    }
    return total;
}

struct Options {
    int display = -1;
    int port = 0;
    int repeat = 1;
    int load_threads = 0;
    std::vector<std::string> conditions = {"full", "load", "1.5x", "2x"};
    std::string work;
    bool keep = false;
    std::string server_program = QUARVEL_SERVER_PROGRAM;
    std::string client_program = QUARVEL_CLIENT_PROGRAM;
};

struct Bench {
    Options options;
    fs::path work;
    std::string mp3;
    std::unique_ptr<PositionReader> reader;
    std::unique_ptr<VirtualDisplay> display;
};

fakes::FakeSong song_entry(const std::string& id, const std::string& name, const std::string& mp3) {
    return fakes::FakeSong{.id = id, .name = name, .artists = {"Heard Offset"}, .mp3 = mp3};
}

// The reader lays a recorded stretch over the song sample for sample.
static_assert(kSongRate == Recorder::kRate, "the song is recorded at its own rate");

// The readings of both channels at one moment of the recording; nothing for a side in silence.
struct Pair {
    std::optional<Reading> server;
    std::optional<Reading> client;
};

Pair read_pair(const PositionReader& reader, const std::vector<float>& left,
               const std::vector<float>& right, double seconds) {
    Pair pair;
    if (seconds < 0) return pair;
    const auto at = static_cast<std::size_t>(seconds * Recorder::kRate);
    if (at + PositionReader::kStretch <= left.size())
        pair.server = reader.read(left.data() + at, PositionReader::kStretch);
    if (at + PositionReader::kStretch <= right.size())
        pair.client = reader.read(right.data() + at, PositionReader::kStretch);
    return pair;
}

RunResult run_condition(Bench& bench, const Condition& condition, int repetition) {
    RunResult result;
    const Point server_start = server_control(server_names::kStartButton);
    const Point server_pause = server_control(server_names::kPauseButton);
    const Point server_skip = server_control(server_names::kSkipButton);
    const Point sound_switch = bench::centre_of(client_main_form(), main_names::kSoundSwitch);
    const fs::path folder = bench.work / (condition.key + "-" + std::to_string(repetition));
    fs::create_directories(folder);
    result.load_before = load_average();

    PrivateSoundServer sound((folder / "pulse").string());
    if (!sound.ok()) {
        std::fprintf(stderr, "the private sound server did not start\n");
        return result;
    }

    // One music service for each program: the client's may be slow.
    fakes::FakeMusicService server_music;
    fakes::FakeMusicService client_music;
    const std::string bytes = audio_testing::read_whole_file(bench.mp3);
    for (fakes::FakeMusicService* music : {&server_music, &client_music}) {
        music->add_song(song_entry("1", "Rising tone one", bytes));
        music->add_song(song_entry("2", "Rising tone two", bytes));
    }
    if (condition.line_rate > 0) {
        // 320 kbit/s is 40,000 bytes a second: a piece every 50 ms at the line's rate.
        const auto piece = static_cast<std::size_t>(40000.0 * condition.line_rate / 20.0);
        client_music.route_prefix("/audio/", [bytes, piece](const fakes::FakeRequest&) {
            fakes::FakeResponse response = fakes::FakeResponse::bytes(bytes, "audio/mpeg");
            response.ranges = true;
            response.piece_size = piece;
            response.piece_pause = std::chrono::milliseconds(50);
            return response;
        });
    }

    const int port = bench.options.port > 0 ? bench.options.port : testing::closed_port();
    const std::string closed = "http://127.0.0.1:9";
    const bench::ProgramFolder server_copy(bench.options.server_program,
                                           (folder / "server").string(), "QuarvelServer");
    const bench::ProgramFolder client_copy(bench.options.client_program,
                                           (folder / "client").string(), "QuarvelClient");
    const fs::path server_place = server_copy.folder;
    const fs::path client_place = client_copy.folder;
    server_copy.write_settings("sys.ini",
                               {{"端口", std::to_string(port)},
                                {"music_host", "127.0.0.1:" + std::to_string(server_music.port())},
                                {"speech_token_host", closed},
                                {"speech_tts_host", closed},
                                {"update_url", closed + "/fwdgx.txt"}});
    client_copy.write_settings("pz.ini",
                               {{"IP", "127.0.0.1"},
                                {"端口", std::to_string(port)},
                                {"用户名", "listener"},
                                {"头像", closed + "/avatar.jpg"},
                                {"开机启动", "真"},
                                {"music_host", "127.0.0.1:" + std::to_string(client_music.port())},
                                {"update_url", closed + "/khdgx.txt"},
                                {"avatar_service", closed}});
    std::ofstream(client_place / "emoticons.txt") << "# none\n";

    const auto environment = [&](const bench::ProgramFolder& copy, const std::string& sink) {
        std::map<std::string, std::string> values = copy.environment();
        values["DISPLAY"] = bench.display->name();
        values["QT_QPA_PLATFORM"] = "xcb";
        values["PULSE_SERVER"] = sound.address();
        values["PULSE_SINK"] = sink;
        values["QUARVEL_AUDIO_SINK"] = "pulse";
        return values;
    };

    Recorder recorder(sound.address());
    if (!recorder.ok()) return result;

    ChildProcess server({server_copy.program}, environment(server_copy, "left"),
                        (folder / "server.log").string(), server_copy.folder);
    const std::string server_window =
        main_window(*bench.display, server.pid(), "QuarvelServer", server_main_form());
    if (server_window.empty()) {
        std::fprintf(stderr, "the server's window did not show\n");
        return result;
    }
    bench.display->move_window(server_window, 10, 10);
    run_for(500);
    bench.display->click(server_window, server_start.x, server_start.y);

    LinkListener room("room");
    if (!run_until([&] { return room.join(port); }, 10000)) {
        std::fprintf(stderr, "the server's service did not start\n");
        return result;
    }
    ChildProcess client({client_copy.program}, environment(client_copy, "right"),
                        (folder / "client.log").string(), client_copy.folder);
    const std::string client_window =
        main_window(*bench.display, client.pid(), "QuarvelClient", client_main_form());
    if (client_window.empty()) {
        std::fprintf(stderr, "the client's window did not show\n");
        return result;
    }
    bench.display->move_window(client_window, 760, 10);
    if (!run_until([&] { return room.sees_user("listener"); }, 15000)) {
        std::fprintf(stderr, "the client did not join\n");
        return result;
    }
    SinkSwitch sinks(sound.address());
    if (!sinks.ok()) {
        std::fprintf(stderr, "cannot switch the sound server's sinks\n");
        return result;
    }
    std::unique_ptr<Load> load;
    if (condition.load) load = std::make_unique<Load>(bench.options.load_threads);
    // The room asks the server where it is twice a second all along, to hold its answers
    // against what its output played.
    const auto wait = [&](int ms) {
        for (int left = ms; left > 0; left -= 500) {
            room.ask_position();
            run_for(std::min(left, 500));
        }
    };
    wait(1000);

    std::vector<Event> events;
    const auto begin = [&](const std::string& situation, Clock::time_point at) {
        // A situation ends at the next event, or earlier where the run ended it (a pause).
        if (!events.empty() && events.back().until == events.back().at) events.back().until = at;
        events.push_back(Event{situation, at, at});
        result.loads.push_back(load_average());
    };
    const auto gap = [&] { wait(static_cast<int>(kEventGap * 1000)); };
    struct Glitch {
        std::string situation;
        Clock::time_point from;
        Clock::time_point until;
    };
    std::vector<Glitch> glitches;
    const auto glitch = [&](const std::string& sink, const std::string& situation) {
        const Clock::time_point asked = Clock::now();
        sinks.suspend(sink, true);
        const Clock::time_point from = Clock::now();
        std::this_thread::sleep_until(asked + std::chrono::milliseconds(100));
        sinks.suspend(sink, false);
        const Clock::time_point until = Clock::now();
        glitches.push_back(Glitch{situation, from, until});
        begin(situation, from);
    };

    // A click on a loaded machine is now and then lost (a tip window in the way, the press
    // taken before the move): the switch is clicked again until the client says it opened the
    // sound output, and the skip until the next song starts. Each extra click is told.
    const std::string client_log = (folder / "client.log").string();
    const auto outputs_opened = [&] {
        const std::string text = audio_testing::read_whole_file(client_log);
        int count = 0;
        for (std::size_t at = text.find("声音输出"); at != std::string::npos;
             at = text.find("声音输出", at + 1))
            ++count;
        return count;
    };
    const auto switch_on = [&] {
        const int before = outputs_opened();
        for (int tries = 0; tries < 3; ++tries) {
            if (tries > 0) std::fprintf(stderr, "the sound switch is clicked again\n");
            bench.display->click(client_window, sound_switch.x, sound_switch.y);
            if (run_until([&] { return outputs_opened() > before; }, 3000)) return true;
        }
        return false;
    };
    if (!switch_on()) {
        std::fprintf(stderr, "the client's sound did not come on\n");
        return result;
    }
    wait(1500);
    room.request("1");
    if (!run_until([&] { return room.started("1").has_value(); }, 20000)) {
        std::fprintf(stderr, "the first song did not start\n");
        return result;
    }
    begin("song start, sound on", *room.started("1"));
    gap();
    // The operator pauses and, the song still paused, moves it: the listener stays silent with
    // the room and both go on from the new place.
    bench.display->click(server_window, server_pause.x, server_pause.y);
    const Clock::time_point paused_at = Clock::now();
    events.back().until = paused_at;
    const Point paused_seek = server_slider_at(0.3);
    bench.display->click(server_window, paused_seek.x, paused_seek.y);
    wait(3000);
    bench.display->click(server_window, server_pause.x, server_pause.y);
    const Clock::time_point resumed_at = Clock::now();
    begin("pause, seek, resume", resumed_at);
    gap();
    const Point seek = server_slider_at(0.4);
    bench.display->click(server_window, seek.x, seek.y);
    begin("operator seek", Clock::now());
    gap();
    LinkListener newcomer("newcomer");
    newcomer.join(port);
    begin("another listener joins", Clock::now());
    gap();
    bench.display->click(client_window, sound_switch.x, sound_switch.y);
    events.back().until = Clock::now();
    wait(1000);
    const Clock::time_point switched_at = Clock::now();
    if (!switch_on()) {
        std::fprintf(stderr, "the client's sound did not come on again\n");
        return result;
    }
    begin("sound switched on mid-song", switched_at);
    gap();
    room.request("2");
    wait(700);
    events.back().until = Clock::now();
    bool skipped = false;
    for (int tries = 0; tries < 3 && !skipped; ++tries) {
        if (tries > 0) std::fprintf(stderr, "the skip button is clicked again\n");
        bench.display->click(server_window, server_skip.x, server_skip.y);
        skipped = run_until([&] { return room.started("2").has_value(); }, 8000);
    }
    if (!skipped) {
        std::fprintf(stderr, "the second song did not start\n");
        return result;
    }
    begin("new song", *room.started("2"));
    gap();
    // The room's output stands still for 100 ms (its sink suspended), then the listener's.
    glitch("left", kRoomGlitch);
    gap();
    glitch("right", kListenerGlitch);
    gap();
    events.back().until = Clock::now();
    load.reset();
    result.load_after = load_average();

    recorder.stop();
    newcomer.leave();
    room.leave();
    client.end();
    server.end();

    result.recording_drift_ms = recorder.drift_ms();
    const std::vector<float> left = recorder.channel(0);
    const std::vector<float> right = recorder.channel(1);
    const auto offset_at = [&](double t) -> std::optional<double> {
        const Pair pair = read_pair(*bench.reader, left, right, t);
        if (!pair.server || !pair.client) return std::nullopt;
        return (pair.client->seconds - pair.server->seconds) * 1000.0;
    };
    for (const Event& event : events) {
        const double from = recorder.seconds_at(event.at);
        const double until = recorder.seconds_at(event.until);
        for (double t = from + kSettle; t < until - 0.2; t += kReadingStep) {
            const std::optional<double> offset = offset_at(t);
            if (!offset) {
                ++result.missing[event.situation];
                continue;
            }
            result.offsets[event.situation].push_back(*offset);
        }
        // After a restart the client plays the song from its start first: how long until it
        // is within 50 ms of the room for half a second on end (a single stray reading, as
        // when the sound server itself falls behind on a loaded machine, does not count).
        if (event.situation == "another listener joins" ||
            event.situation == "sound switched on mid-song") {
            double in_step_since = -1;
            for (double t = from; t < from + 8.0 && t < until - 0.2; t += 0.05) {
                const std::optional<double> offset = offset_at(t);
                const bool close = offset && std::fabs(*offset) <= 50;
                if (!close) {
                    in_step_since = -1;
                } else if (in_step_since < 0) {
                    in_step_since = t;
                } else if (t - in_step_since >= 0.5) {
                    break;
                }
            }
            result.back_in_step[event.situation].push_back(
                in_step_since < 0 ? -1 : in_step_since - from);
        }
    }
    for (const Glitch& g : glitches) {
        const double from = recorder.seconds_at(g.from);
        const double over = recorder.seconds_at(g.until);
        result.glitch_ms[g.situation].push_back((over - from) * 1000.0);
        // Back within 10 ms: the first reading from which every reading of the next second is
        // (at least ten of them: a stretch of sound with a correction's joins in it may give
        // none). A slip of the loaded machine's own later on is the situation's figures' to tell.
        double back = -1;
        for (double t = over; t < from + kEventGap - 1.0 && back < 0; t += 0.05) {
            int close = 0;
            bool stray = false;
            for (double u = t; u < t + 1.0 && !stray; u += 0.05) {
                const std::optional<double> offset = offset_at(u);
                if (!offset) continue;
                if (std::fabs(*offset) > 10) stray = true;
                ++close;
            }
            if (!stray && close >= 10) back = t - from;
        }
        result.back_within_10[g.situation].push_back(back);
        double largest = 0;
        std::optional<double> previous;
        for (double t = over + 0.3; t < from + 5.0; t += 0.05) {
            const std::optional<double> offset = offset_at(t);
            if (offset && previous) largest = std::max(largest, std::fabs(*offset - *previous));
            previous = offset;
        }
        result.largest_step[g.situation].push_back(largest);
    }
    // The server's answers against its own sound (the song is mono: two bytes a frame).
    for (const LinkListener::Position& p : room.positions()) {
        const Pair pair = read_pair(*bench.reader, left, right, recorder.seconds_at(p.received));
        if (!pair.server) continue;
        const double reported = static_cast<double>(p.bytes) / (kSongRate * 2.0);
        result.reported_minus_heard.push_back((reported - pair.server->seconds) * 1000.0);
    }
    {
        // From a quarter second after the pause (the output's own delay) to the resume.
        const double from = recorder.seconds_at(paused_at) + 0.25;
        const double until = recorder.seconds_at(resumed_at);
        result.paused_sound_client.push_back(sound_ms(right, from, until));
        result.paused_sound_server.push_back(sound_ms(left, from, until));
    }
    if (bench.options.keep) {
        // The whole recording as readings every 50 ms, and the events, for a look afterwards.
        std::ofstream trace(folder / "trace.csv");
        trace << "second,server,client\n";
        const double length =
            static_cast<double>(std::min(left.size(), right.size())) / Recorder::kRate;
        for (double t = 0; t + 0.1 < length; t += 0.05) {
            const Pair pair = read_pair(*bench.reader, left, right, t);
            trace << t << "," << (pair.server ? std::to_string(pair.server->seconds) : "") << ","
                  << (pair.client ? std::to_string(pair.client->seconds) : "") << "\n";
        }
        std::ofstream answers(folder / "positions.csv");
        answers << "second,reported,heard\n";
        for (const LinkListener::Position& p : room.positions()) {
            const double t = recorder.seconds_at(p.received);
            const Pair pair = read_pair(*bench.reader, left, right, t);
            answers << t << "," << static_cast<double>(p.bytes) / (kSongRate * 2.0) << ","
                    << (pair.server ? std::to_string(pair.server->seconds) : "") << "\n";
        }
        std::ofstream marks(folder / "events.csv");
        marks << "recording began (steady seconds)," << std::fixed
              << std::chrono::duration<double>(recorder.time_of(0).time_since_epoch()).count()
              << "\n";
        for (const Event& event : events) {
            marks << event.situation << "," << recorder.seconds_at(event.at) << ","
                  << recorder.seconds_at(event.until) << "\n";
        }
    }
    result.ok = true;
    return result;
}

// How well the reader reads the MP3 itself: stretches of the decoded song at known places.
bool check_reader(const Bench& bench) {
    const std::string wav = (bench.work / "decoded.wav").string();
    if (audio_testing::run_quietly({"lame", "--quiet", "--decode", bench.mp3, wav}) != 0) {
        std::fprintf(stderr, "lame cannot decode the song\n");
        return false;
    }
    const std::vector<float> decoded = read_wav_mono(wav);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(
        0.5, static_cast<double>(decoded.size()) / kSongRate - 1.0);
    std::vector<double> errors;
    int failed = 0;
    for (int i = 0; i < 200; ++i) {
        const double at = place(random);
        const auto index = static_cast<std::size_t>(at * kSongRate);
        const auto reading = bench.reader->read(decoded.data() + index, PositionReader::kStretch);
        if (!reading) {
            ++failed;
            continue;
        }
        errors.push_back((reading->seconds - static_cast<double>(index) / kSongRate) * 1000.0);
    }
    const double centre = percentile(errors, 0.5);
    std::vector<double> spread;
    for (double e : errors) spread.push_back(std::fabs(e - centre));
    std::printf(
        "reader check on the decoded MP3: %zu of 200 stretches read, decoder delay "
        "%.2f ms, spread p99 %.3f ms, worst %.3f ms\n",
        errors.size(), centre, percentile(spread, 0.99), percentile(spread, 1.0));
    return failed == 0;
}

void print_stats(const std::string& label, const std::string& situation,
                 const std::vector<double>& signed_offsets, int missing) {
    std::vector<double> magnitude;
    double sum = 0;
    for (double v : signed_offsets) {
        magnitude.push_back(std::fabs(v));
        sum += v;
    }
    const double mean =
        signed_offsets.empty() ? 0 : sum / static_cast<double>(signed_offsets.size());
    std::printf("  %-22s %-28s %5zu %8.1f %8.1f %8.1f %8.1f %+9.1f %7d\n", label.c_str(),
                situation.c_str(), signed_offsets.size(), percentile(magnitude, 0.5),
                percentile(magnitude, 0.9), percentile(magnitude, 0.99), percentile(magnitude, 1.0),
                mean, missing);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator)) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

int run(Options options) {
    const std::vector<Condition> all = {
        {"full", "full speed", 0, false},
        {"load", "full speed, loaded", 0, true},
        {"1.5x", "1.5x the song's rate", 1.5, false},
        {"2x", "2x the song's rate", 2.0, false},
    };
    Bench bench;
    bench.options = options;
    if (bench.options.load_threads <= 0) bench.options.load_threads = kLoadThreads;
    if (options.work.empty()) {
        std::string pattern = (fs::temp_directory_path() / "heard-offset-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return 1;
        bench.work = pattern;
    } else {
        bench.work = options.work;
        fs::create_directories(bench.work);
    }

    const SongSpec spec;
    std::vector<float> song = make_song(spec);
    bench.mp3 = (bench.work / "song.mp3").string();
    if (!encode_mp3(song, bench.mp3)) {
        std::fprintf(stderr, "lame is needed to make the song\n");
        return 1;
    }
    bench.reader = std::make_unique<PositionReader>(spec, std::move(song));
    if (!check_reader(bench)) return 1;
    std::printf("%ld processors; the loaded runs add %d busy threads\n",
                sysconf(_SC_NPROCESSORS_ONLN), bench.options.load_threads);

    bench.display =
        std::make_unique<VirtualDisplay>(options.display, (bench.work / "xvfb.log").string());
    if (!bench.display->ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }

    std::map<std::string, RunResult> pooled;
    std::vector<std::string> order;
    for (int r = 0; r < options.repeat; ++r) {
        for (const Condition& condition : all) {
            if (std::find(options.conditions.begin(), options.conditions.end(), condition.key) ==
                options.conditions.end())
                continue;
            std::fprintf(stderr, "run %d: %s...\n", r + 1, condition.label.c_str());
            RunResult one = run_condition(bench, condition, r + 1);
            const auto [low, high] =
                one.loads.empty()
                    ? std::pair{0.0, 0.0}
                    : std::pair{*std::min_element(one.loads.begin(), one.loads.end()),
                                *std::max_element(one.loads.begin(), one.loads.end())};
            std::printf(
                "run %d, %s: load average %.2f before, %.2f to %.2f during, %.2f after%s "
                "(the recording's time base moved %.1f ms over the run)\n",
                r + 1, condition.label.c_str(), one.load_before, low, high, one.load_after,
                one.ok ? "" : " (FAILED)", one.recording_drift_ms);
            std::fflush(stdout);
            if (!one.ok) continue;
            if (pooled.count(condition.label) == 0) order.push_back(condition.label);
            RunResult& into = pooled[condition.label];
            for (auto& [situation, values] : one.offsets)
                into.offsets[situation].insert(into.offsets[situation].end(), values.begin(),
                                               values.end());
            for (auto& [situation, count] : one.missing) into.missing[situation] += count;
            const auto join = [](auto& into_map, const auto& from_map) {
                for (const auto& [situation, values] : from_map)
                    into_map[situation].insert(into_map[situation].end(), values.begin(),
                                               values.end());
            };
            join(into.back_in_step, one.back_in_step);
            join(into.back_within_10, one.back_within_10);
            join(into.largest_step, one.largest_step);
            join(into.glitch_ms, one.glitch_ms);
            const auto append = [](std::vector<double>& to, const std::vector<double>& from) {
                to.insert(to.end(), from.begin(), from.end());
            };
            append(into.reported_minus_heard, one.reported_minus_heard);
            append(into.paused_sound_client, one.paused_sound_client);
            append(into.paused_sound_server, one.paused_sound_server);
        }
    }

    std::printf(
        "\nheard offset |client - server| in ms, readings every %.0f ms from %.0f s after "
        "each event to the next\n",
        kReadingStep * 1000, kSettle);
    std::printf("  %-22s %-28s %5s %8s %8s %8s %8s %9s %7s\n", "client's line", "situation", "n",
                "median", "p90", "p99", "worst", "mean+-", "silent");
    for (const std::string& label : order) {
        const RunResult& r = pooled[label];
        for (const std::string& situation : kSituations) {
            auto it = r.offsets.find(situation);
            auto m = r.missing.find(situation);
            print_stats(label, situation,
                        it == r.offsets.end() ? std::vector<double>{} : it->second,
                        m == r.missing.end() ? 0 : m->second);
        }
    }
    std::printf(
        "\nthe restart a join or the sound switch asks for: seconds until the client is "
        "within 50 ms of the room for half a second on end\n");
    for (const std::string& label : order) {
        for (const auto& [situation, values] : pooled[label].back_in_step) {
            std::printf("  %-22s %-28s", label.c_str(), situation.c_str());
            for (double v : values) {
                if (v < 0) {
                    std::printf(" never");
                } else {
                    std::printf(" %.2f", v);
                }
            }
            std::printf("\n");
        }
    }
    const auto print_values = [](const char* format, const std::vector<double>& values) {
        for (double v : values) {
            if (v < 0) {
                std::printf(" never");
            } else {
                std::printf(format, v);
            }
        }
    };
    std::printf(
        "\na 100 ms glitch of one output (its sink suspended): how long it stood still (ms), "
        "seconds until the client is within 10 ms of the room for a second on end, and the largest "
        "change "
        "of the offset between readings 50 ms apart from 0.3 s after it (ms; a seek shows as a "
        "jump of its size)\n");
    for (const std::string& label : order) {
        RunResult& r = pooled[label];
        for (const auto& [situation, values] : r.back_within_10) {
            std::printf("  %-22s %-31s stood", label.c_str(), situation.c_str());
            print_values(" %.0f", r.glitch_ms[situation]);
            std::printf("; back");
            print_values(" %.2f", values);
            std::printf("; step");
            print_values(" %.1f", r.largest_step[situation]);
            std::printf("\n");
        }
    }
    std::printf(
        "\nthe server's 播放位置 minus what its output played when the answer arrived (ms)\n");
    for (const std::string& label : order) {
        const std::vector<double>& v = pooled[label].reported_minus_heard;
        std::vector<double> magnitude;
        for (double x : v) magnitude.push_back(std::fabs(x));
        std::printf("  %-22s n %zu, median %+.1f, |p90| %.1f, |worst| %.1f\n", label.c_str(),
                    v.size(), percentile(v, 0.5), percentile(magnitude, 0.9),
                    percentile(magnitude, 1.0));
    }
    std::printf(
        "\nsound heard while the room was paused and moved (ms, from 0.25 s after the pause)\n");
    for (const std::string& label : order) {
        std::printf("  %-22s listener", label.c_str());
        print_values(" %.0f", pooled[label].paused_sound_client);
        std::printf("; room");
        print_values(" %.0f", pooled[label].paused_sound_server);
        std::printf("\n");
    }
    std::printf(
        "(mean+-: client minus server, + the client ahead; silent: readings with no "
        "sound on a side)\n");

    bench.display.reset();
    if (!options.keep && options.work.empty()) {
        std::error_code error;
        fs::remove_all(bench.work, error);
    } else {
        std::printf("work folder: %s\n", bench.work.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (argument == "--display") {
            std::string text = value();
            if (!text.empty() && text[0] == ':') text.erase(0, 1);
            options.display = std::atoi(text.c_str());
        } else if (argument == "--port") {
            options.port = std::atoi(value().c_str());
        } else if (argument == "--repeat") {
            options.repeat = std::max(1, std::atoi(value().c_str()));
        } else if (argument == "--conditions") {
            options.conditions = split(value(), ',');
        } else if (argument == "--load-threads") {
            options.load_threads = std::atoi(value().c_str());
        } else if (argument == "--work") {
            options.work = value();
        } else if (argument == "--server") {
            options.server_program = value();
        } else if (argument == "--client") {
            options.client_program = value();
        } else if (argument == "--keep") {
            options.keep = true;
        } else {
            std::fprintf(stderr,
                         "usage: heard_offset_bench [--display N] [--port P] [--repeat R] "
                         "[--conditions full,load,1.5x,2x] [--load-threads T] [--work DIR] "
                         "[--keep] [--server PROGRAM] [--client PROGRAM]\n");
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    runtime::bind_window_thread();
    const int result = run(options);
    runtime::unbind_window_thread();
    return result;
}

// How far a listener's own player is from the server's while in-step playback is on: a real
// server (link service and playback, in the program insync_server_drive, started here) and a
// real client (link core and in-step playback, here) on loopback, with a fake music service
// serving a 320 kbit/s MP3; both players on the null sink in real time. The client requests the
// song with its sound on; while the song plays, another listener joins (the client restarts
// the song and seeks after its wait), the operator seeks to the middle, and the operator
// pauses and resumes.
//
//   insync_offset_bench [song-seconds=120]
//
// Every second a probe (a plain link client of its own) asks the server for its position; when
// the answer arrives, the client's position is read at once. The figure is their difference
// (server minus client), so it also holds the answer's way over loopback to the window thread.
// Samples taken while the client waits before its first seek after the join are shown apart,
// as the client plays the song from its start then by design. Each player moves in steps of
// one decoded chunk (1152 frames, 26 ms), so a single sample may be off by that much.
//
// Needs lame for the MP3. Run from a Release build.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/core/client_globals.h"
#include "client/core/link/client_link.h"
#include "client/core/playback/in_step_playback.h"
#include "platform/runtime/window_poster.h"
#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/fake_music_service.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_client.h"
#include "toolkit/link/link_message.h"

namespace {

using namespace quarvel;
using SteadyClock = std::chrono::steady_clock;
namespace n = link_name;

class QuietClientView : public ClientView {};

class PlainMeasurer : public TextMeasurer {
  public:
    TextSize measure(std::string_view text, int) const override {
        return {static_cast<int>(text.size()) * 8, 20};
    }
};

bool run_until(const std::function<bool()>& done, int limit_ms = 20000) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(limit_ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void run_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t index =
        std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

struct Client {
    Client(const fakes::FakeMusicService& music, int port) {
        globals = create_client_globals(runtime::make_window_poster());
        globals->services.music = MusicHost{"127.0.0.1", music.port()};
        link = std::make_unique<ClientLink>(*globals, view, measurer);
        playback = std::make_unique<InStepPlayback>(*globals, *link, runtime::make_window_poster());
        link->set_nickname("bench");
        link->connect_to_server(port, "127.0.0.1");
    }
    ~Client() {
        playback.reset();
        link.reset();
        free_client_globals(globals);
    }
    StreamHandle stream() const { return globals->playback.stream_handle; }
    StreamState state() { return globals->audio_player->is_active(stream()); }
    double seconds(std::int64_t bytes) {
        return globals->audio_player->bytes_to_seconds(stream(), bytes);
    }

    QuietClientView view;
    PlainMeasurer measurer;
    std::unique_ptr<ClientGlobals> globals;
    std::unique_ptr<ClientLink> link;
    std::unique_ptr<InStepPlayback> playback;
};

// The server program, ended with its handle.
struct ServerProcess {
    ServerProcess(const std::string& port_file, const std::string& music, int song_seconds,
                  int seek_at, int pause_at, int pause_for) {
        pid = fork();
        if (pid == 0) {
            const std::string args[] = {std::to_string(seek_at), std::to_string(pause_at),
                                        std::to_string(pause_for),
                                        std::to_string(song_seconds + 60)};
            execl(QUARVEL_INSYNC_SERVER, QUARVEL_INSYNC_SERVER, port_file.c_str(), music.c_str(),
                  args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~ServerProcess() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;
};

int read_port(const std::string& file) {
    int port = 0;
    run_until([&] {
        std::ifstream in(file);
        return static_cast<bool>(in >> port) && port > 0;
    });
    return port;
}

int run(int song_seconds) {
    audio_testing::ToneSpec tone;
    tone.seconds = song_seconds;
    tone.noise = 0.05;
    tone.kbps = 320;
    const std::string path = audio_testing::cached_tone_mp3(tone);
    if (path.empty()) {
        std::fprintf(stderr, "lame is needed to make the MP3\n");
        return 1;
    }
    fakes::FakeMusicService music;
    music.add_song({.id = "1",
                    .name = "Song",
                    .artists = {"Artist"},
                    .mp3 = audio_testing::read_whole_file(path)});

    // The phases, by the second of the song they begin at.
    const int join_at = song_seconds / 8;
    const int seek_at = song_seconds / 4;
    const int pause_at = 3 * song_seconds / 8;
    const int pause_for = 3;
    audio_testing::TempFolder folder;
    const std::string port_file = folder.file("port");
    ServerProcess server(port_file, music.host() + ":" + std::to_string(music.port()), song_seconds,
                         seek_at, pause_at, pause_for);
    const int port = read_port(port_file);
    if (port <= 0) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }

    // The probe asks the server where it stands; the client's position is read on the answer.
    Client client(music, port);
    std::string phase = "1 after the song start";
    std::map<std::string, std::vector<double>> samples;
    std::vector<double> all;
    SteadyClock::time_point joined_at{};
    bool joined = false;
    bool song_on = false;
    LinkClient probe(runtime::make_window_poster());
    const bool probe_ok = probe.connect(port, "127.0.0.1", [&](const LinkClientEvent& event) {
        if (event.kind != LinkClientEventKind::data) return;
        std::string name;
        Bytes payload;
        split_link_message(event.data, name, payload);
        if (name == n::kSongStarted) song_on = true;
        if (name != n::kPlayPosition || client.stream() == 0) return;
        const double server_at = client.seconds(std::atoll(link_payload_text(payload).c_str()));
        const double client_at =
            client.seconds(client.globals->audio_player->get_position(client.stream()));
        const double offset_ms = (server_at - client_at) * 1000.0;
        if (joined &&
            SteadyClock::now() - joined_at < std::chrono::milliseconds(kFirstSeekDelayMs + 300)) {
            samples["(the wait after the join, not counted)"].push_back(offset_ms);
            return;
        }
        samples[phase].push_back(offset_ms);
        all.push_back(offset_ms);
    });
    if (!probe_ok || !run_until([&] { return client.link->connected(); })) {
        std::fprintf(stderr, "could not connect to the server\n");
        return 1;
    }
    probe.send(build_link_message(n::kUserJoin, link_fields_payload({"probe", "127.0.0.1"})));
    client.playback->toggle_sound();
    if (!client.playback->sound_on()) {
        std::fprintf(stderr, "the client's sound did not come on\n");
        return 1;
    }
    run_for(500);
    client.link->send(n::kRequestSong, link_fields_payload({"bench", "1"}));
    if (!run_until([&] {
            return song_on && client.stream() != 0 && client.state() == StreamState::playing;
        })) {
        std::fprintf(stderr, "the song did not start\n");
        return 1;
    }

    std::unique_ptr<LinkClient> other;
    for (int second = 1; second < song_seconds - 3; ++second) {
        run_for(1000);
        if (second == pause_at) {
            // The pause lasts a few seconds from here; ask nothing while the server is silent.
            run_for(pause_for * 1000 + 500);
            phase = "4 after a pause and resume";
            continue;
        }
        probe.send(build_link_message(n::kGetPlayPosition, ""));
        if (second == join_at) {
            other = std::make_unique<LinkClient>(runtime::make_window_poster());
            other->connect(port, "127.0.0.1", [](const LinkClientEvent&) {});
            other->send(
                build_link_message(n::kUserJoin, link_fields_payload({"another", "127.0.0.1"})));
            joined = true;
            joined_at = SteadyClock::now();
            phase = "2 after another listener joined";
        } else if (second == seek_at + 1) {
            phase = "3 after the operator's seek";
        }
        if (client.state() == StreamState::stopped && second > pause_at) break;
    }
    run_for(300);

    std::printf("in-step offset, server minus client, one sample a second over a %d s song\n",
                song_seconds);
    std::printf("(320 kbit/s MP3 from a loopback service, null sinks in real time)\n");
    const auto print = [](const std::string& name, const std::vector<double>& values) {
        std::vector<double> magnitude;
        for (double v : values) magnitude.push_back(std::fabs(v));
        std::printf("  %-40s n=%3zu  p50 %7.1f ms  p99 %7.1f ms  worst %7.1f ms\n", name.c_str(),
                    values.size(), percentile(magnitude, 0.5), percentile(magnitude, 0.99),
                    percentile(magnitude, 1.0));
    };
    for (const auto& [name, values] : samples) print(name, values);
    print("all counted", all);
    probe.disconnect();
    if (other) other->disconnect();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QUARVEL_AUDIO_SINK", "null", 0);
    QCoreApplication app(argc, argv);
    runtime::bind_window_thread();
    const int song_seconds = argc > 1 ? std::max(40, std::atoi(argv[1])) : 120;
    const int result = run(song_seconds);
    runtime::unbind_window_thread();
    return result;
}

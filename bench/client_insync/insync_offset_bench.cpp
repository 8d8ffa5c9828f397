// How far a listener's own player is from the server's while in-step playback is on: a real
// server (link service and playback) and a real client (link core and in-step playback) in one
// process on the Qt loop, a loopback fake music service serving a 320 kbit/s MP3, both players
// on the null sink in real time. The client requests the song with its sound on; while the
// song plays, another listener joins (the client restarts the song and seeks after its wait),
// the operator seeks, and the operator pauses and resumes.
//
//   insync_offset_bench [song-seconds=90]
//
// Every second, the server's and the client's decoded positions are read one right after the
// other on the window thread; the figure is their difference (server minus client). Samples
// taken while the client waits before its first seek after the join are shown apart, as the
// client plays the song from its start then by design. Each player moves in steps of one
// decoded chunk (1152 frames, 26 ms), so a single sample may be off by that much.
//
// Needs lame for the MP3. Run from a Release build.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/core/client_globals.h"
#include "client/core/link/client_link.h"
#include "client/core/playback/in_step_playback.h"
#include "platform/runtime/window_poster.h"
#include "server/core/link_service.h"
#include "server/core/playback.h"
#include "server/core/server_globals.h"
#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/fake_music_service.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_client.h"
#include "toolkit/link/link_message.h"

namespace {

using namespace quarvel;
using SteadyClock = std::chrono::steady_clock;
namespace n = link_name;

class QuietServerView : public ServerView {};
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

struct Server {
    explicit Server(const fakes::FakeMusicService& music) {
        globals = create_server_globals();
        globals->port = 0;
        globals->music_host = MusicHost{"127.0.0.1", music.port()};
        LinkOptions options;
        options.bind_address = "127.0.0.1";
        link = std::make_unique<LinkService>(*globals, view, runtime::make_window_poster(),
                                             LinkServiceHooks{}, options);
        playback = std::make_unique<Playback>(*globals, view, *link,
                                              make_audio_song_player(*globals->audio_player),
                                              runtime::make_window_poster());
        link->toggle_server();
    }
    ~Server() {
        playback.reset();
        if (link->running()) link->toggle_server();
        link.reset();
        globals->clocks.stop_all();
        free_server_globals(globals);
    }
    StreamHandle stream() const { return globals->now_playing.stream; }
    double seconds() {
        AudioPlayer& p = *globals->audio_player;
        return p.bytes_to_seconds(stream(), p.get_position(stream()));
    }

    QuietServerView view;
    std::unique_ptr<ServerGlobals> globals;
    std::unique_ptr<LinkService> link;
    std::unique_ptr<Playback> playback;
};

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
    double seconds() {
        AudioPlayer& p = *globals->audio_player;
        return p.bytes_to_seconds(stream(), p.get_position(stream()));
    }

    QuietClientView view;
    PlainMeasurer measurer;
    std::unique_ptr<ClientGlobals> globals;
    std::unique_ptr<ClientLink> link;
    std::unique_ptr<InStepPlayback> playback;
};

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
    Server server(music);
    Client client(music, server.link->server().port());
    if (!run_until([&] { return client.link->connected(); })) {
        std::fprintf(stderr, "the client could not connect\n");
        return 1;
    }
    client.playback->toggle_sound();
    if (!client.playback->sound_on()) {
        std::fprintf(stderr, "the client's sound did not come on\n");
        return 1;
    }
    client.link->send(n::kRequestSong, link_fields_payload({"bench", "1"}));
    const bool playing = run_until([&] {
        return server.globals->audio_player->is_active(server.stream()) == 1 &&
               client.stream() != 0 &&
               client.globals->audio_player->is_active(client.stream()) == 1;
    });
    if (!playing) {
        std::fprintf(stderr, "the song did not start on both sides\n");
        return 1;
    }

    // The phases, by the second of the song they begin at.
    const int join_at = song_seconds / 6;
    const int seek_at = 2 * song_seconds / 6;
    const int pause_at = 3 * song_seconds / 6;
    const int pause_for = 3;
    std::map<std::string, std::vector<double>> samples;
    std::vector<double> all;
    std::string phase = "1 after the song start";
    SteadyClock::time_point joined_at{};
    bool joined = false;
    std::unique_ptr<LinkClient> other;

    const auto sample = [&] {
        const double s = server.seconds();
        const double c = client.seconds();
        const double offset_ms = (s - c) * 1000.0;
        const bool waiting = joined && SteadyClock::now() - joined_at <
                                           std::chrono::milliseconds(kFirstSeekDelayMs + 200);
        if (waiting) {
            samples["(the wait after the join, not counted)"].push_back(offset_ms);
            return;
        }
        samples[phase].push_back(offset_ms);
        all.push_back(offset_ms);
    };

    int second = 0;
    const int last = song_seconds - 3;
    for (; second < last; ++second) {
        run_for(1000);
        if (server.globals->audio_player->is_active(server.stream()) == 0) break;
        sample();
        if (second == join_at) {
            other = std::make_unique<LinkClient>(runtime::make_window_poster());
            other->connect(server.link->server().port(), "127.0.0.1",
                           [](const LinkClientEvent&) {});
            other->send(
                build_link_message(n::kUserJoin, link_fields_payload({"another", "127.0.0.1"})));
            joined = true;
            joined_at = SteadyClock::now();
            phase = "2 after another listener joined";
        } else if (second == seek_at) {
            server.playback->seek_current_song(700);
            phase = "3 after the operator's seek";
        } else if (second == pause_at) {
            server.playback->toggle_pause();
            run_for(pause_for * 1000);
            server.playback->toggle_pause();
            phase = "4 after a pause and resume";
        }
    }

    std::printf("in-step offset, server minus client, one sample a second over a %d s song\n",
                song_seconds);
    std::printf("(320 kbit/s MP3 from a loopback service, null sinks in real time)\n");
    for (const auto& [name, values] : samples) {
        std::vector<double> magnitude;
        for (double v : values) magnitude.push_back(std::fabs(v));
        std::printf("  %-40s n=%3zu  p50 %7.1f ms  p99 %7.1f ms  worst %7.1f ms\n", name.c_str(),
                    values.size(), percentile(magnitude, 0.5), percentile(magnitude, 0.99),
                    percentile(magnitude, 1.0));
    }
    std::vector<double> magnitude;
    for (double v : all) magnitude.push_back(std::fabs(v));
    std::printf("  %-40s n=%3zu  p50 %7.1f ms  p99 %7.1f ms  worst %7.1f ms\n", "all counted",
                all.size(), percentile(magnitude, 0.5), percentile(magnitude, 0.99),
                percentile(magnitude, 1.0));
    if (other) other->disconnect();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QUARVEL_AUDIO_SINK", "null", 0);
    QCoreApplication app(argc, argv);
    runtime::bind_window_thread();
    const int song_seconds = argc > 1 ? std::max(30, std::atoi(argv[1])) : 90;
    const int result = run(song_seconds);
    runtime::unbind_window_thread();
    return result;
}

// Playback on the server's real window-thread runtime (Qt event loop, 500 ms clocks), a
// loopback fake music service serving a real MP3, and loopback link clients.
//
//   playback_bench latency [requests=100]
//     From a listener's 点播歌曲 to 歌曲播放 reaching it and to the song's first sound; p50, p99
//     and the worst over the requests. Each request comes at a random moment of the request
//     clock's period, as a listener's would. The sound is heard on a PulseAudio server of the
//     bench's own: the server plays into its null sink, whose output the bench records, and the
//     first sound is the first recorded sample above -40 dBFS after the request (the recording
//     is silent before each request). Without pulseaudio nothing is heard: the heard figure is
//     skipped, and the engine's own report of playing is printed in its place, labelled so.
//
//   playback_bench cpu [seconds=60] [listeners=50]
//     While a song plays to that many joined listeners (歌曲时间, 歌曲进度 and 歌词变更 going
//     out), the CPU the server's side uses, per minute: the window thread, the link's I/O
//     threads (link-io-N) and the rest (audio engine). The listeners' own threads are not
//     counted.
//
// Needs lame for the MP3, and pulseaudio for the heard figure. Run from a Release build.

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/event_loop.h"
#include "bench/support/proc_stats.h"
#include "bench/support/sound_server.h"
#include "platform/runtime/window_poster.h"
#include "server/core/link_service.h"
#include "server/core/playback.h"
#include "server/core/server_globals.h"
#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/fake_music_service.h"
#include "tests/fakes/window_queue.h"
#include "tests/server/quiet_view.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_client.h"
#include "toolkit/link/link_message.h"

namespace {

using namespace quarvel;
using SteadyClock = std::chrono::steady_clock;
namespace n = link_name;

double ms_between(SteadyClock::time_point a, SteadyClock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

using bench::percentile;
using bench::run_for;
using bench::run_until;
using bench::thread_cpu_seconds;

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// CPU seconds (user + system) of the threads whose name starts with `prefix`, read from /proc;
// `found` counts those threads.
double named_threads_cpu_seconds(const std::string& prefix, int* found = nullptr) {
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    double total = 0;
    const std::vector<pid_t> threads = bench::threads_named(prefix);
    if (found) *found = static_cast<int>(threads.size());
    for (const pid_t thread : threads) {
        total += static_cast<double>(
                     bench::proc_cpu_ticks("/proc/self/task/" + std::to_string(thread) + "/stat")) /
                 tick;
    }
    return total;
}

// The MP3 served for every song, and lyrics with a line each second.
std::string song_mp3(double seconds) {
    audio_testing::ToneSpec tone;
    tone.seconds = seconds;
    tone.noise = 0.05;
    tone.kbps = 320;
    const std::string path = audio_testing::cached_tone_mp3(tone);
    return path.empty() ? std::string() : audio_testing::read_whole_file(path);
}

std::string lyrics_every_second(int seconds) {
    std::string text;
    char stamp[32];
    for (int s = 0; s < seconds; ++s) {
        std::snprintf(stamp, sizeof stamp, "[%02d:%02d.00]", s / 60, s % 60);
        text += stamp + std::string("line ") + std::to_string(s) + "\n";
    }
    return text;
}

LinkOptions loopback_options() {
    LinkOptions options;
    options.bind_address = "127.0.0.1";
    return options;
}

// The globals of a run, released last.
struct Globals {
    explicit Globals(const fakes::FakeMusicService& music) : globals(create_server_globals()) {
        globals->port = 0;
        globals->music_host = MusicHost{"127.0.0.1", music.port()};
    }
    ~Globals() { free_server_globals(globals); }
    std::unique_ptr<ServerGlobals> globals;
};

// The server: globals, link service and playback over the real audio player, on the Qt loop,
// connected as the program connects them.
struct Server {
    explicit Server(const fakes::FakeMusicService& music)
        : made(music),
          globals(made.globals),
          link(*globals, view, playback, runtime::make_window_poster(), loopback_options()),
          playback(*globals, view, link, unannounced, no_local_songs,
                   make_audio_song_player(*globals->audio_player), runtime::make_window_poster()) {
        link.toggle_server();
    }
    ~Server() {
        if (link.running()) link.toggle_server();
    }
    StreamState state() { return globals->audio_player->is_active(globals->now_playing.stream); }

    testing::QuietView view;
    testing::Unannounced unannounced;
    testing::NoLocalSongs no_local_songs;
    Globals made;
    std::unique_ptr<ServerGlobals>& globals;
    LinkService link;
    Playback playback;
};

// A listener: a LinkClient that counts what it gets and notes when 歌曲播放 came (when its link
// read it off the socket, so work queued on the shared window thread does not delay the note).
struct Listener {
    Listener(WindowPoster poster, int port, const std::string& nickname) : client(poster) {
        ok = client.connect(port, "127.0.0.1", [this](const LinkClientEvent& event) {
            if (event.kind != LinkClientEventKind::data) return;
            std::string name;
            Bytes payload;
            split_link_message(event.data, name, payload);
            if (name == n::kLoginState) joined = true;
            if (name == n::kSongStarted) {
                ++songs_started;
                song_started_at = event.received;
            }
            if (name == n::kSongTime) ++times;
            if (name == n::kSongProgress) ++progresses;
            if (name == n::kLyricLine) ++lyric_lines;
        });
        if (ok)
            client.send(
                build_link_message(n::kUserJoin, link_fields_payload({nickname, "127.0.0.1"})));
    }
    LinkClient client;
    bool ok = false;
    std::atomic<bool> joined{false};
    std::atomic<int> songs_started{0};
    std::atomic<int> times{0};
    std::atomic<int> progresses{0};
    std::atomic<int> lyric_lines{0};
    SteadyClock::time_point song_started_at;
};

// Above this (of full scale, -40 dBFS) a recorded sample is sound; the song's tone is at 0.6.
constexpr float kSoundLevel = 0.01f;

// The server's sound, heard: a private sound server whose null sink the server plays into,
// and its recording. Empty when pulseaudio cannot be started; the server then plays into the
// null sink of its own engine.
struct Ears {
    audio_testing::TempFolder folder;
    std::unique_ptr<bench::PrivateSoundServer> sound;
    std::unique_ptr<bench::Recorder> recorder;

    Ears() {
        sound = std::make_unique<bench::PrivateSoundServer>(folder.file("pulse"));
        if (!sound->ok()) return;
        recorder = std::make_unique<bench::Recorder>(sound->address());
        if (!recorder->ok()) {
            recorder.reset();
            return;
        }
        // Read by the audio engine each time it opens a stream.
        setenv("QUARVEL_AUDIO_SINK", "pulse", 1);
        setenv("PULSE_SERVER", sound->address().c_str(), 1);
        setenv("PULSE_SINK", "rec", 1);
    }
    bool hearing() const { return recorder != nullptr; }

    // Until the recording has been silent for 200 ms on end, recorded after this call.
    bool wait_for_silence() {
        const std::size_t quiet = bench::Recorder::kRate / 5;
        const std::size_t from = recorder->frames();
        return run_until([&] {
            const std::size_t now = recorder->frames();
            return now >= from + quiet && !recorder->first_sound(now - quiet, kSoundLevel);
        });
    }
};

int latency(int requests) {
    Ears ears;
    if (!ears.hearing()) {
        std::printf("no private sound server (pulseaudio): the heard figure is skipped\n");
    }
    fakes::FakeMusicService music;
    const std::string mp3 = song_mp3(30);
    if (mp3.empty()) {
        std::fprintf(stderr, "lame is needed to make the MP3\n");
        return 1;
    }
    for (int i = 1; i <= requests; ++i) {
        music.add_song({.id = std::to_string(i),
                        .name = "Song " + std::to_string(i),
                        .artists = {"Artist"},
                        .mp3 = mp3,
                        .picture = "picture",
                        .lyric = lyrics_every_second(30),
                        .hot_comments = {{"ann", "http://127.0.0.1/a.jpg", "nice", "1"}},
                        .floor_comments = {{"bob", "http://127.0.0.1/b.jpg", "yes", "2"}}});
    }
    Server server(music);
    Listener listener(runtime::make_window_poster(), server.link.server().port(), "bench");
    if (!listener.ok || !run_until([&] { return listener.joined.load(); })) {
        std::fprintf(stderr, "the listener could not join\n");
        return 1;
    }

    // The recording may begin a while after the recorder is made: the first request waits for
    // it, or that song's first sound could come before the recording's first frame.
    if (ears.hearing() && !ears.wait_for_silence()) {
        std::fprintf(stderr, "nothing was recorded\n");
        return 1;
    }

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> phase(0, 499);
    std::vector<double> to_message;
    // Without a sound server: when the engine first reports the stream as playing.
    std::vector<double> to_playing;
    // Each request's moment and the recorded frame of its first sound, read once the recording
    // has ended and knows its own start to the millisecond.
    std::vector<std::pair<SteadyClock::time_point, std::size_t>> heard;
    for (int i = 1; i <= requests; ++i) {
        run_for(phase(random));
        const int before = listener.songs_started.load();
        // Silent up to here, so the first sound from here on is this request's song.
        std::size_t silent_until = ears.hearing() ? ears.recorder->frames() : 0;
        std::optional<std::size_t> sound_at;
        std::optional<SteadyClock::time_point> playing_at;
        const auto sent = SteadyClock::now();
        listener.client.send(
            build_link_message(n::kRequestSong, link_fields_payload({"bench", std::to_string(i)})));
        if (!run_until([&] {
                if (ears.hearing() && !sound_at) {
                    const std::size_t recorded = ears.recorder->frames();
                    sound_at = ears.recorder->first_sound(silent_until, kSoundLevel);
                    silent_until = recorded;
                }
                if (!ears.hearing() && !playing_at && server.state() == StreamState::playing)
                    playing_at = SteadyClock::now();
                return listener.songs_started.load() > before &&
                       (ears.hearing() ? sound_at.has_value() : playing_at.has_value());
            })) {
            std::fprintf(stderr, "request %d did not start%s\n", i,
                         ears.hearing() && !sound_at ? " (no sound recorded)" : "");
            return 1;
        }
        to_message.push_back(ms_between(sent, listener.song_started_at));
        if (playing_at) to_playing.push_back(ms_between(sent, *playing_at));
        if (sound_at) heard.emplace_back(sent, *sound_at);
        // The operator skips it: the next request starts on the tick after it arrives.
        server.playback.skip_current_song();
        if (ears.hearing() && !ears.wait_for_silence()) {
            std::fprintf(stderr, "the sound did not stop after request %d\n", i);
            return 1;
        }
    }
    std::vector<double> to_sound;
    if (ears.hearing()) {
        ears.recorder->stop();
        for (const auto& [sent, frame] : heard)
            to_sound.push_back(ms_between(sent, ears.recorder->time_of(frame)));
    }

    std::printf("request to first sound, %d requests, request clock 500 ms, loopback service\n",
                requests);
    std::printf(
        "  to 歌曲播放 at the listener:        p50 %6.1f ms  p99 %6.1f ms  worst %6.1f ms\n",
        percentile(to_message, 0.5), percentile(to_message, 0.99), percentile(to_message, 1.0));
    if (ears.hearing()) {
        std::printf(
            "  to the first sound heard:          p50 %6.1f ms  p99 %6.1f ms  worst %6.1f ms\n",
            percentile(to_sound, 0.5), percentile(to_sound, 0.99), percentile(to_sound, 1.0));
    } else {
        std::printf("  to the first sound heard:          skipped (no private sound server)\n");
        std::printf(
            "  to the engine's own report of playing (not heard): p50 %6.1f ms  p99 %6.1f ms  "
            "worst %6.1f ms\n",
            percentile(to_playing, 0.5), percentile(to_playing, 0.99), percentile(to_playing, 1.0));
    }
    return 0;
}

int cpu(int seconds, int listeners) {
    fakes::FakeMusicService music;
    const int song_seconds = seconds + 15;
    const std::string mp3 = song_mp3(song_seconds);
    if (mp3.empty()) {
        std::fprintf(stderr, "lame is needed to make the MP3\n");
        return 1;
    }
    music.add_song({.id = "1",
                    .name = "Song",
                    .artists = {"Artist"},
                    .mp3 = mp3,
                    .lyric = lyrics_every_second(song_seconds)});
    Server server(music);

    // The listeners' events are handled on a thread of their own, which is not counted.
    testing::WindowQueue client_queue;
    std::atomic<bool> stop{false};
    std::thread client_thread([&] {
        pthread_setname_np(pthread_self(), "bench-clients");
        while (!stop.load()) {
            client_queue.run_until(SteadyClock::now() + std::chrono::milliseconds(20));
        }
    });
    std::vector<std::unique_ptr<Listener>> clients;
    for (int i = 0; i < listeners; ++i) {
        std::string nickname = "listener";
        nickname += std::to_string(i);
        clients.push_back(std::make_unique<Listener>(client_queue.poster(),
                                                     server.link.server().port(), nickname));
    }
    const bool all_joined = run_until([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [](const auto& c) { return c->joined.load(); });
    });
    if (!all_joined) {
        std::fprintf(stderr, "the listeners could not join\n");
        stop = true;
        client_thread.join();
        return 1;
    }
    clients[0]->client.send(
        build_link_message(n::kRequestSong, link_fields_payload({"listener0", "1"})));
    if (!run_until([&] { return clients[0]->songs_started.load() == 1; })) {
        std::fprintf(stderr, "the song did not start\n");
        stop = true;
        client_thread.join();
        return 1;
    }
    // Let the download and the start's web calls finish before measuring.
    run_for(3000);

    const int times_before = clients.back()->times.load();
    const int lyrics_before = clients.back()->lyric_lines.load();
    const double process_before = process_cpu_seconds();
    const double window_before = thread_cpu_seconds();
    // The link server's threads are its I/O threads, named link-io-0, link-io-1, ...
    const double io_before = named_threads_cpu_seconds("link-io-");
    const double clients_before =
        named_threads_cpu_seconds("link-client") + named_threads_cpu_seconds("bench-clients");
    const auto start = SteadyClock::now();
    run_for(seconds * 1000);
    const double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
    const double window = thread_cpu_seconds() - window_before;
    int io_threads = 0;
    const double io = named_threads_cpu_seconds("link-io-", &io_threads) - io_before;
    const double clients_cpu = named_threads_cpu_seconds("link-client") +
                               named_threads_cpu_seconds("bench-clients") - clients_before;
    const double process = process_cpu_seconds() - process_before;
    const double server_cpu = process - clients_cpu;
    const double per_minute = 60.0 / wall;

    std::printf("playing to %d listeners for %.0f s (each got %d 歌曲时间, %d 歌词变更)\n",
                listeners, wall, clients.back()->times.load() - times_before,
                clients.back()->lyric_lines.load() - lyrics_before);
    std::printf("  server CPU per minute: %.2f s (%.1f%% of one core)\n", server_cpu * per_minute,
                100.0 * server_cpu / wall);
    std::printf("    window thread (clocks, messages):  %.2f s\n", window * per_minute);
    std::printf("    link I/O threads (%d, link-io-N):   %.2f s\n", io_threads, io * per_minute);
    std::printf("    the rest (audio engine, workers):  %.2f s\n",
                (server_cpu - window - io) * per_minute);

    clients.clear();
    stop = true;
    client_thread.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QUARVEL_AUDIO_SINK", "null", 0);
    QCoreApplication app(argc, argv);
    runtime::bind_window_thread();
    const std::string mode = argc > 1 ? argv[1] : "latency";
    int result = 2;
    if (mode == "latency") {
        result = latency(argc > 2 ? std::max(1, std::atoi(argv[2])) : 100);
    } else if (mode == "cpu") {
        result = cpu(argc > 2 ? std::max(5, std::atoi(argv[2])) : 60,
                     argc > 3 ? std::max(1, std::atoi(argv[3])) : 50);
    } else {
        std::fprintf(stderr,
                     "usage: playback_bench latency [requests] | cpu [seconds] [listeners]\n");
    }
    runtime::unbind_window_thread();
    return result;
}

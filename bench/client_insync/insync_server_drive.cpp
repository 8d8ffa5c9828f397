// The server's side of the in-step benchmark, as a program of its own (the server's and the
// client's cores are separate programs and share names): the link service and playback on the
// Qt loop over the null sink in real time, with the music service the benchmark runs. Once a
// song plays it acts as the operator: a seek to the middle at `seek_at` seconds of the song, a
// pause at `pause_at` for `pause_for` seconds. Writes its port to `port-file`; ends after
// `seconds`.
//
//   insync_server_drive <port-file> <music host:port> <seek_at> <pause_at> <pause_for> <seconds>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/runtime/window_poster.h"
#include "server/core/link_service.h"
#include "server/core/playback.h"
#include "server/core/server_globals.h"

namespace {

using namespace quarvel;
using SteadyClock = std::chrono::steady_clock;

class QuietView : public ServerView {};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: insync_server_drive <port-file> <music host:port> <seek_at> "
                     "<pause_at> <pause_for> <seconds>\n");
        return 2;
    }
    setenv("QUARVEL_AUDIO_SINK", "null", 0);
    QCoreApplication app(argc, argv);
    runtime::bind_window_thread();
    const std::string port_file = argv[1];
    MusicHost music;
    if (!parse_music_host(argv[2], music)) return 2;
    const double seek_at = std::atof(argv[3]);
    const double pause_at = std::atof(argv[4]);
    const double pause_for = std::atof(argv[5]);
    const int seconds = std::atoi(argv[6]);

    QuietView view;
    std::unique_ptr<ServerGlobals> globals = create_server_globals();
    globals->port = 0;
    globals->music_host = music;
    LinkOptions options;
    options.bind_address = "127.0.0.1";
    auto link = std::make_unique<LinkService>(*globals, view, runtime::make_window_poster(),
                                              LinkServiceHooks{}, options);
    auto playback = std::make_unique<Playback>(*globals, view, *link,
                                               make_audio_song_player(*globals->audio_player),
                                               runtime::make_window_poster());
    link->toggle_server();
    if (!link->running()) return 1;
    std::ofstream(port_file) << link->server().port() << "\n";

    // The operator, by the seconds since the song began to play here.
    SteadyClock::time_point started{};
    bool playing = false;
    int step = 0;
    QTimer operator_clock;
    operator_clock.setTimerType(Qt::PreciseTimer);
    QObject::connect(&operator_clock, &QTimer::timeout, [&] {
        if (!playing) {
            if (globals->audio_player->is_active(globals->now_playing.stream) !=
                StreamState::playing)
                return;
            playing = true;
            started = SteadyClock::now();
        }
        const double t = std::chrono::duration<double>(SteadyClock::now() - started).count();
        if (step == 0 && t >= seek_at) {
            playback->seek_current_song(500);
            ++step;
        } else if (step == 1 && t >= pause_at) {
            playback->toggle_pause();
            ++step;
        } else if (step == 2 && t >= pause_at + pause_for) {
            playback->toggle_pause();
            ++step;
        }
    });
    operator_clock.start(10);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();

    playback.reset();
    if (link->running()) link->toggle_server();
    link.reset();
    globals->clocks.stop_all();
    free_server_globals(globals);
    runtime::unbind_window_thread();
    return 0;
}

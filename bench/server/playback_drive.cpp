// Drives a running QuarvelServer the way a listener would, for trying playback by hand: starts
// a local fake music service on 127.0.0.1 with one song (a generated MP3, a drawn cover,
// lyrics and comments), writes its "host:port" to a file for the server's sys.ini, waits for
// the server, joins as a listener, requests the song and prints what the server sends.
//
//   playback_drive <music-host-file> <server-port> [seconds=60] [song-seconds=180]
//
// Needs lame for the MP3.

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/runtime/window_poster.h"
#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/fake_music_service.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_client.h"
#include "toolkit/link/link_message.h"

namespace {

using namespace quarvel;
namespace n = link_name;

// An album cover drawn here: a gradient with a note.
std::string cover_png() {
    QImage image(300, 300, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 300, 300);
    g.setColorAt(0, QColor(0xff, 0x8a, 0x65));
    g.setColorAt(1, QColor(0x5c, 0x6b, 0xc0));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(255, 255, 255, 230));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(70, 170, 80, 60));
    p.drawEllipse(QRectF(170, 150, 80, 60));
    p.drawRect(QRectF(132, 60, 16, 140));
    p.drawRect(QRectF(232, 40, 16, 140));
    QPainterPath beam;
    beam.moveTo(132, 60);
    beam.lineTo(248, 40);
    beam.lineTo(248, 70);
    beam.lineTo(132, 90);
    beam.closeSubpath();
    p.drawPath(beam);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string lyrics(int seconds) {
    static const char* lines[] = {"晚风吹过窗台", "灯火一盏一盏亮起来", "我们把歌点给远方",
                                  "Every song a little light", "让这一刻慢一点"};
    std::string text = "[ti:晚风]\n";
    char stamp[32];
    for (int s = 0, i = 0; s < seconds; s += 3, ++i) {
        std::snprintf(stamp, sizeof stamp, "[%02d:%02d.00]", s / 60, s % 60);
        text += stamp + std::string(lines[i % 5]) + "\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: playback_drive <music-host-file> <server-port> [seconds]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    runtime::bind_window_thread();
    const std::string host_file = argv[1];
    const int server_port = std::atoi(argv[2]);
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
    const int song_seconds = argc > 4 ? std::atoi(argv[4]) : 180;

    audio_testing::ToneSpec tone;
    tone.seconds = song_seconds;
    tone.frequency = 440;
    tone.second_frequency = 660;
    tone.noise = 0.02;
    const std::string mp3 = audio_testing::cached_tone_mp3(tone);
    if (mp3.empty()) {
        std::fprintf(stderr, "lame is needed to make the MP3\n");
        return 1;
    }
    fakes::FakeMusicService music;
    const std::string audio = audio_testing::read_whole_file(mp3);
    const std::string cover = cover_png();
    music.add_song({.id = "186016",
                    .name = "晚风",
                    .artists = {"小林", "Aki"},
                    .album = "夜里的歌",
                    .mp3 = audio,
                    .picture = cover,
                    .lyric = lyrics(song_seconds),
                    .hot_comments = {{"听歌的人", "http://127.0.0.1/a.jpg", "循环了一整晚", "77"}},
                    .floor_comments = {{"路过", "http://127.0.0.1/b.jpg", "+1", "78"}}});
    // Two more for the queue.
    music.add_song({.id = "186017",
                    .name = "海边的信",
                    .artists = {"Aki"},
                    .mp3 = audio,
                    .picture = cover,
                    .lyric = lyrics(song_seconds)});
    music.add_song({.id = "186018",
                    .name = "Paper Planes",
                    .artists = {"The Kites"},
                    .mp3 = audio,
                    .picture = cover});
    std::ofstream(host_file) << music.host() << ":" << music.port() << "\n";
    std::printf("music service at %s:%d\n", music.host().c_str(), music.port());
    std::fflush(stdout);

    LinkClient client(runtime::make_window_poster());
    const auto on_event = [](const LinkClientEvent& event) {
        if (event.kind != LinkClientEventKind::data) {
            std::printf("connection lost\n");
            return;
        }
        std::string name;
        Bytes payload;
        split_link_message(event.data, name, payload);
        std::string text =
            name == n::kRequestList ? std::string("(queue)") : link_payload_text(payload);
        std::printf("%-8s %s\n", name.c_str(), text.c_str());
        std::fflush(stdout);
    };
    // The operator starts the service when he likes: try again every half second.
    for (int tries = 0; !client.connect(server_port, "127.0.0.1", on_event); ++tries) {
        if (tries > 240) {
            std::fprintf(stderr, "no server on port %d\n", server_port);
            return 1;
        }
        QThread::msleep(500);
    }
    client.send(build_link_message(n::kUserJoin, link_fields_payload({"小明", "127.0.0.1"})));
    for (const char* id : {"186016", "186017", "186018"}) {
        client.send(build_link_message(n::kRequestSong, link_fields_payload({"小明", id})));
    }
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    client.disconnect();
    runtime::unbind_window_thread();
    return 0;
}

// For trying the music-account login and spoken announcements by hand: starts a local fake
// music service (with a cellphone login, a logout and an avatar picture) and a local fake
// speech service on 127.0.0.1, points the server's sys.ini at them with speech keys they
// accept, waits for the server, joins as a listener, requests two songs after a while and
// prints what the server sends and every text the server has spoken.
//
//   account_speech_drive <sys.ini> <server-port> [request-after-seconds=20] [seconds=120]
//
// The login the fake accepts: any phone number with the password "123456" (a member account,
// nickname 林间); any other password is refused with "密码错误". Needs lame for the MP3s.

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ini/ini_file.h"
#include "platform/runtime/window_poster.h"
#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/fake_music_service.h"
#include "tests/fakes/fake_speech_service.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_client.h"
#include "toolkit/link/link_message.h"

namespace {

using namespace quarvel;
namespace n = link_name;

constexpr const char* kAppkey = "demoAppkey2022";
constexpr const char* kKeyId = "LTAI5tDemoKeyId";
constexpr const char* kKeySecret = "DemoSecretValue0123456789abcdef";

// A drawn avatar: a round face on a warm background.
std::string avatar_png() {
    QImage image(160, 160, QImage::Format_ARGB32);
    image.fill(QColor(0xff, 0xb3, 0x47));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5c, 0x6b, 0xc0));
    p.drawEllipse(QRectF(20, 95, 120, 110));
    p.setBrush(QColor(0xff, 0xe0, 0xc2));
    p.drawEllipse(QRectF(45, 30, 70, 70));
    p.setBrush(QColor(0x3b, 0x3b, 0x3b));
    p.drawEllipse(QRectF(63, 58, 8, 8));
    p.drawEllipse(QRectF(89, 58, 8, 8));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string tone(double seconds, double frequency) {
    audio_testing::ToneSpec spec;
    spec.seconds = seconds;
    spec.frequency = frequency;
    const std::string path = audio_testing::cached_tone_mp3(spec);
    return path.empty() ? std::string() : audio_testing::read_whole_file(path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: account_speech_drive <sys.ini> <server-port> "
                     "[request-after-seconds] [seconds]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    runtime::bind_window_thread();
    const std::string settings_file = argv[1];
    const int server_port = std::atoi(argv[2]);
    const int request_after = argc > 3 ? std::atoi(argv[3]) : 20;
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 120;

    const std::string song = tone(60, 440);
    const std::string speech = tone(3, 880);
    if (song.empty() || speech.empty()) {
        std::fprintf(stderr, "lame is needed to make the MP3s\n");
        return 1;
    }

    fakes::FakeMusicService music;
    music.add_song({.id = "186016", .name = "晚风", .artists = {"小林"}, .mp3 = song});
    music.add_song({.id = "186017", .name = "海边的信", .artists = {"Aki"}, .mp3 = song});
    const std::string avatar = avatar_png();
    const std::string avatar_url = music.url("/avatar/lin.png");
    music.route("/avatar/lin.png", [avatar](const fakes::FakeRequest&) {
        return fakes::FakeResponse::bytes(avatar, "image/png");
    });
    music.route("/login/cellphone", [avatar_url](const fakes::FakeRequest& r) {
        // MD5 of "123456".
        if (r.query_value("md5_password") != "e10adc3949ba59abbe56e057f20f883e") {
            return fakes::FakeResponse::text(R"({"code":502,"msg":"密码错误"})",
                                             "application/json");
        }
        std::printf("login of %s accepted\n", r.query_value("phone").c_str());
        std::fflush(stdout);
        return fakes::FakeResponse::text(
            R"({"code":200,"account":{"id":1,"vipType":11},"profile":{"nickname":"林间",)"
            R"("avatarUrl":")" +
                avatar_url + R"("},"cookie":"MUSIC_U=demo; Path=/;"})",
            "application/json");
    });
    music.route("/logout", [](const fakes::FakeRequest&) {
        std::printf("logout\n");
        std::fflush(stdout);
        return fakes::FakeResponse::text(R"({"code":200})", "application/json");
    });

    fakes::FakeSpeechService speech_service;
    speech_service.add_key(kKeyId, kKeySecret);
    speech_service.set_appkey(kAppkey);
    speech_service.set_audio(speech);

    IniFile ini = IniFile::load(settings_file);
    ini.set("Wind", "端口", std::to_string(server_port));
    ini.set("Wind", "music_host", music.host() + ":" + std::to_string(music.port()));
    ini.set("Wind", "speech_token_host", speech_service.base_url());
    ini.set("Wind", "speech_tts_host", speech_service.base_url());
    ini.set("Wind", "应用appkey", kAppkey);
    ini.set("Wind", "accessKeyId", kKeyId);
    // In clear here; the server stores it protected the next time it writes the file.
    ini.set("Wind", "accessKeySecret", kKeySecret);
    if (!ini.save(settings_file)) {
        std::fprintf(stderr, "cannot write %s\n", settings_file.c_str());
        return 1;
    }
    std::printf("music service %s, speech service %s\n", music.base_url().c_str(),
                speech_service.base_url().c_str());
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
        if (name == n::kRequestList || name == n::kSongTime || name == n::kSongProgress) return;
        std::printf("%-8s %s\n", name.c_str(), link_payload_text(payload).c_str());
        std::fflush(stdout);
    };
    for (int tries = 0; !client.connect(server_port, "127.0.0.1", on_event); ++tries) {
        if (tries > 600) {
            std::fprintf(stderr, "no server on port %d\n", server_port);
            return 1;
        }
        QThread::msleep(500);
    }
    client.send(build_link_message(n::kUserJoin, link_fields_payload({"小明", "127.0.0.1"})));
    QTimer::singleShot(request_after * 1000, &app, [&client] {
        for (const char* id : {"186016", "186017"}) {
            client.send(build_link_message(n::kRequestSong, link_fields_payload({"小明", id})));
        }
        std::printf("requested two songs\n");
        std::fflush(stdout);
    });
    std::size_t spoken = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const std::vector<std::string> texts = speech_service.spoken_texts();
        for (; spoken < texts.size(); ++spoken) {
            std::printf("spoken   %s\n", texts[spoken].c_str());
            std::fflush(stdout);
        }
    });
    watch.start(200);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    client.disconnect();
    runtime::unbind_window_thread();
    return 0;
}

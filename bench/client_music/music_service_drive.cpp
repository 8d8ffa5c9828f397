// A local fake music service for trying the server and the client by hand: songs to search
// (with generated MP3 audio, a few only members may play and one without copyright), the
// default search word, a square of playlists in several categories with drawn covers and
// creators' avatars, and top lists. Writes its "host:port" to a file for sys.ini and pz.ini,
// then serves until the time is up or it is stopped.
//
//   music_service_drive <music-host-file> [seconds=600] [song-seconds=60]
//
// Needs lame for the MP3.

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/fake_music_service.h"

namespace {

using namespace quarvel;

volatile std::sig_atomic_t stop = 0;

void request_stop(int) {
    stop = 1;
}

std::string png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A cover: a gradient of its own hue, rings like a record's and the playlist's first letters.
std::string cover(int index, const QString& title) {
    QImage image(300, 300, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const int hue = (index * 47) % 360;
    QLinearGradient g(0, 0, 300, 300);
    g.setColorAt(0, QColor::fromHsv(hue, 150, 235));
    g.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 120));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 60), 3));
    p.setBrush(Qt::NoBrush);
    for (int r = 40; r <= 130; r += 18) p.drawEllipse(QPointF(210, 210), r, r);
    p.setPen(QColor(255, 255, 255, 235));
    QFont font;
    font.setPixelSize(46);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(24, 24, 260, 120), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               title.left(4));
    p.end();
    return png_of(image);
}

// An avatar: a coloured disc with a face.
std::string avatar(int index) {
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv((index * 83) % 360, 120, 220));
    p.drawEllipse(QRectF(0, 0, 96, 96));
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawEllipse(QRectF(30, 18, 36, 36));
    p.drawEllipse(QRectF(16, 58, 64, 50));
    p.end();
    return png_of(image);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: music_service_drive <music-host-file> [seconds] [song-seconds]\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const std::string host_file = argv[1];
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 600;
    audio_testing::ToneSpec tone;
    tone.seconds = argc > 3 ? std::atoi(argv[3]) : 60;
    tone.frequency = 392;
    tone.second_frequency = 523;
    tone.noise = 0.02;
    const std::string mp3_path = audio_testing::cached_tone_mp3(tone);
    if (mp3_path.empty()) {
        std::fprintf(stderr, "lame is needed to make the MP3\n");
        return 1;
    }
    const std::string mp3 = audio_testing::read_whole_file(mp3_path);

    fakes::FakeMusicService music;
    if (!music.ok()) return 1;

    // Songs: names, artists and albums of a small catalogue; every ninth only for members,
    // one without copyright.
    const char* names[] = {"晚风",     "海边的信", "Paper Planes", "夏夜的萤火", "慢慢走",
                           "北方的雪", "城市灯火", "Lighthouse",   "旧唱片",     "月光下",
                           "远行",     "山谷回声", "星期天的早晨", "Rain Song",  "回家的路",
                           "青春纪念", "风吹麦浪", "小小的梦",     "Blue Hour",  "一起走过"};
    const char* artists[] = {"小林", "Aki", "The Kites", "林一", "夏雨", "陈默", "Mira"};
    const char* albums[] = {"夜里的歌", "海与城", "Morning", "四季", "路上"};
    std::vector<std::string> all_ids;
    std::vector<std::string> search_ids;
    for (int i = 0; i < 120; ++i) {
        fakes::FakeSong song;
        song.id = std::to_string(186000 + i);
        song.name = names[i % 20];
        if (i >= 20) song.name += " (" + std::to_string(i / 20 + 1) + ")";
        song.artists = {artists[i % 7]};
        if (i % 5 == 1) song.artists.push_back(artists[(i + 3) % 7]);
        song.album = albums[i % 5];
        song.mp3 = i % 9 == 4 ? std::string() : mp3;
        song.copyright = i == 7 ? "false" : "true";
        all_ids.push_back(song.id);
        if (i < 60) search_ids.push_back(song.id);
        music.add_song(std::move(song));
    }
    music.set_default_word("晚风");
    music.set_search_results("晚风", search_ids);
    music.set_search_results("小林", {all_ids[0], all_ids[7], all_ids[14], all_ids[21]});

    // The square: 40 playlists over a few categories, each with a cover and a creator.
    const char* titles[] = {"深夜电台", "通勤路上", "周末咖啡", "雨天慢歌", "运动节拍",
                            "学习专注", "老歌新唱", "城市散步", "治愈小调", "民谣时光"};
    const char* categories[] = {"华语", "流行", "民谣", "治愈", "学习"};
    std::vector<std::string> playlist_ids;
    for (int i = 0; i < 40; ++i) {
        const std::string id = std::to_string(3778000 + i);
        const QString title = QString::fromUtf8(titles[i % 10]);
        music.route("/cover/" + id + ".png", [png = cover(i, title)](const fakes::FakeRequest&) {
            return fakes::FakeResponse::bytes(png, "image/png");
        });
        music.route("/avatar/" + id + ".png", [png = avatar(i)](const fakes::FakeRequest&) {
            return fakes::FakeResponse::bytes(png, "image/png");
        });
        fakes::FakePlaylist playlist;
        playlist.id = id;
        playlist.name =
            std::string(titles[i % 10]) + (i >= 10 ? " · " + std::to_string(i / 10 + 1) : "");
        playlist.description = "为你挑选的" + std::string(titles[i % 10]) +
                               "，适合一个人安静地听，也适合和朋友们一起点。";
        playlist.cover_url = music.url("/cover/" + id + ".png");
        playlist.creator = std::string(artists[i % 7]) + "的歌单";
        playlist.avatar_url = music.url("/avatar/" + id + ".png");
        playlist.categories = {categories[i % 5], categories[(i + 2) % 5]};
        for (int t = 0; t < 55 + i; ++t)
            playlist.track_ids.push_back(all_ids[static_cast<std::size_t>((i * 7 + t) % 120)]);
        playlist_ids.push_back(id);
        music.add_playlist(std::move(playlist));
    }
    music.set_top_lists({playlist_ids.begin(), playlist_ids.begin() + 8});

    std::ofstream(host_file) << music.host() << ":" << music.port() << "\n";
    std::printf("music service at %s:%d\n", music.host().c_str(), music.port());
    std::fflush(stdout);
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    for (int i = 0; i < seconds * 10 && !stop; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}

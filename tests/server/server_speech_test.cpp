// Spoken announcements together with playback: a real announcer on the null sink with manual
// clocks, the fake speech service, the fake music service and a scripted song player. The song
// starts once the announcement has been heard; the clocks stand still meanwhile and come back
// only while the service runs; a skip, a stop of the service or a second announcement in the
// middle of one are handled cleanly. Also the token, fetched off the window thread.
#include "server/core/server_speech.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/media_player.h"
#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/fake_speech_service.h"
#include "tests/fakes/temp_dir.h"
#include "tests/server/playback_fixture.h"
#include "toolkit/link/link_catalogue.h"

namespace quarvel {
namespace {

namespace n = link_name;
using testing::RawClient;
using Phase = SpeechAnnouncer::Phase;
using std::chrono::milliseconds;

constexpr const char* kToken = "5a4b3c2d1e0f5a4b3c2d1e0f5a4b3c2d";
constexpr const char* kFreshToken = "ffeeddccbbaa99887766554433221100";
constexpr int kGraceMs = 2000;

class ServerSpeechTest : public testing::PlaybackFixture {
  protected:
    void SetUp() override {
        if (!audio_testing::lame_available()) GTEST_SKIP() << "lame is needed for fixtures";
        audio_testing::ToneSpec spec;
        spec.rate = 16000;
        spec.channels = 1;
        spec.seconds = 1.5;
        const std::string mp3 =
            audio_testing::read_whole_file(audio_testing::cached_tone_mp3(spec));
        ASSERT_FALSE(mp3.empty());

        ASSERT_TRUE(speech_service_.ok());
        speech_service_.set_appkey("appkey-1");
        speech_service_.accept_token(kToken);
        speech_service_.set_audio(mp3);
        speech_service_.add_key("id-1", "secret-1");
        speech_service_.set_next_token(kFreshToken);
        globals_.speech = SpeechSettings{"appkey-1", "id-1", "secret-1", kToken};
        globals_.speech_hosts.token_base = speech_service_.base_url();
        globals_.speech_hosts.tts_base = speech_service_.base_url();

        AudioOutputOptions output;
        output.choice = AudioOutputChoice::Null;
        output.clock = playback_clock_;
        media_ = std::make_unique<MediaPlayer>(queue_.poster(), output);
        ServerSpeechOptions options;
        options.temp_folder = folder_.path();
        options.end_grace_ms = kGraceMs;
        speech_ = std::make_unique<ServerSpeech>(globals_, view_, *service_, *playback_, *media_,
                                                 queue_.poster(), options);
        announcer_.to = speech_.get();
        speech_->set_announcements_on(true);
    }

    void TearDown() override {
        announcer_.to = nullptr;
        speech_.reset();
        media_.reset();
    }

    SpeechAnnouncer::Phase phase() { return speech_->announcer().phase(); }

    // The announcement of the song now starting is being heard.
    bool hearing() {
        return wait([this] { return phase() == Phase::kPlaying; });
    }

    // The announcement plays to its end: the media's own end notice.
    bool announcement_ends() {
        playback_clock_->advance(milliseconds(2000));
        return wait([this] { return !speech_->speaking(); });
    }

    testing::TempDir folder_;
    fakes::FakeSpeechService speech_service_;
    std::shared_ptr<ManualClock> playback_clock_ = std::make_shared<ManualClock>();
    std::unique_ptr<MediaPlayer> media_;
    std::unique_ptr<ServerSpeech> speech_;
};

TEST_F(ServerSpeechTest, TheSongStartsOnceItsAnnouncementHasBeenHeard) {
    start();
    RawClient& alice = join("alice");
    add_song("7");
    queue_song("7", "carol");
    tick();
    ASSERT_TRUE(hearing());
    EXPECT_EQ(speech_service_.spoken_texts(),
              std::vector<std::string>{"即将播放的歌曲来自carol点播的 Song 7"});
    EXPECT_EQ(speech_service_.server().last_request().query_value("voice"), "aixia");
    EXPECT_EQ(media_->state(), MediaPlayer::Playing);
    EXPECT_TRUE(player_->played.empty()) << "the song waits for its announcement";
    EXPECT_TRUE(playback_->starting());
    EXPECT_EQ(request_period(), 0);
    EXPECT_EQ(progress_period(), 0);
    EXPECT_GE(view_.speaking_changes.size(), 1u);

    // The clocks stand still: ticks start nothing and send nothing (within the announcement's
    // length, after which the announcer goes on without the media's end notice).
    queue_song("7", "dave");
    tick(2000);
    EXPECT_TRUE(player_->played.empty());
    EXPECT_EQ(alice.count(n::kSongStarted), 0);

    ASSERT_TRUE(announcement_ends());
    EXPECT_EQ(player_->played.size(), 1u);
    EXPECT_FALSE(playback_->starting());
    EXPECT_EQ(request_period(), 500);
    EXPECT_EQ(progress_period(), 500);
    settle(alice);
    EXPECT_EQ(alice.count(n::kSongStarted), 1);
    EXPECT_EQ(globals_.now_playing.requester, "carol");
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path())) << "no audio file stays behind";
}

TEST_F(ServerSpeechTest, ARandomSongIsAnnouncedAsOneAndSongsGoOnOneAfterTheOther) {
    start();
    add_song("3");
    add_song("4");
    music_.set_radio_list({"3"});
    playback_->on_random_switch(1);
    tick();
    ASSERT_TRUE(wait([this] { return !playback_->fetching_radio_list(); }));
    tick();
    ASSERT_TRUE(hearing());
    EXPECT_EQ(speech_service_.spoken_texts(),
              std::vector<std::string>{"即将播放的歌曲来自系统随机播放的Song 3"});
    // A request that arrives meanwhile waits: no second announcement inside the first.
    queue_song("4", "erin");
    tick(1000);
    EXPECT_EQ(speech_service_.spoken_texts().size(), 1u);
    ASSERT_TRUE(announcement_ends());
    ASSERT_EQ(player_->played.size(), 1u);

    // The next tick cuts the random song short for the request, with its own announcement.
    tick();
    ASSERT_TRUE(hearing());
    EXPECT_EQ(speech_service_.spoken_texts().back(), "即将播放的歌曲来自erin点播的 Song 4");
    ASSERT_TRUE(announcement_ends());
    EXPECT_EQ(player_->played.size(), 2u);
}

TEST_F(ServerSpeechTest, WithAnnouncementsOffTheSongStartsAtOnceAndNothingIsAsked) {
    speech_->set_announcements_on(false);
    start();
    add_song("7");
    queue_song("7");
    tick();
    ASSERT_TRUE(started());
    EXPECT_EQ(player_->played.size(), 1u);
    EXPECT_TRUE(speech_service_.spoken_texts().empty());
    EXPECT_EQ(request_period(), 500);
}

TEST_F(ServerSpeechTest, AnAnnouncementThatCannotBeHadLetsTheSongStartAndSaysWhy) {
    speech_service_.set_tts_override(400, "application/json", R"({"status":40000001})");
    start();
    add_song("7");
    queue_song("7");
    tick();
    ASSERT_TRUE(started());
    EXPECT_EQ(player_->played.size(), 1u);
    EXPECT_TRUE(view_.logged("【系统】项目appkey错误，请重新输入！"));
    EXPECT_EQ(request_period(), 500);
    EXPECT_EQ(progress_period(), 500);
}

TEST_F(ServerSpeechTest, ASkipInTheMiddleStopsTheAnnouncementAndTheClocksGoOn) {
    start();
    add_song("7");
    add_song("8");
    queue_song("7");
    tick();
    ASSERT_TRUE(hearing());
    playback_->skip_current_song();
    EXPECT_FALSE(speech_->speaking());
    EXPECT_NE(media_->state(), MediaPlayer::Playing);
    EXPECT_EQ(request_period(), 500);
    EXPECT_EQ(progress_period(), 500);
    announcement_ends();
    tick(5000);
    EXPECT_TRUE(player_->played.empty()) << "the skipped song never plays";

    // The next request is announced in its turn.
    queue_song("8");
    tick();
    ASSERT_TRUE(hearing());
    EXPECT_EQ(speech_service_.spoken_texts().size(), 2u);
}

TEST_F(ServerSpeechTest, ADoubleClickInTheMiddleAnnouncesTheNewRowInstead) {
    start();
    add_song("7");
    add_song("8");
    queue_song("7");
    queue_song("8", "frank");
    tick();
    ASSERT_TRUE(hearing());
    playback_->play_request(0);
    ASSERT_TRUE(hearing());
    EXPECT_EQ(speech_service_.spoken_texts().back(), "即将播放的歌曲来自frank点播的 Song 8");
    ASSERT_TRUE(announcement_ends());
    ASSERT_EQ(player_->played.size(), 1u);
    EXPECT_EQ(globals_.now_playing.song_id, "8");
}

TEST_F(ServerSpeechTest, StoppingTheServiceInTheMiddleEndsTheAnnouncementAndKeepsTheClocksStopped) {
    start();
    RawClient& alice = join("alice");
    add_song("7");
    queue_song("7");
    tick();
    ASSERT_TRUE(hearing());
    service_->toggle_server();
    ASSERT_FALSE(service_->running());
    EXPECT_FALSE(speech_->speaking());
    EXPECT_NE(media_->state(), MediaPlayer::Playing);
    announcement_ends();
    tick(10000);
    EXPECT_TRUE(player_->played.empty());
    EXPECT_EQ(request_period(), 0);
    EXPECT_EQ(progress_period(), 0);
    EXPECT_EQ(alice.count(n::kSongStarted), 0);
}

TEST_F(ServerSpeechTest, AnAnnouncementEndingAfterTheServiceStoppedBringsNoClockBack) {
    // The service stops while only a preview plays: the preview runs out by itself.
    start();
    ASSERT_TRUE(speech_->preview());
    ASSERT_TRUE(hearing());
    EXPECT_EQ(speech_service_.spoken_texts(), std::vector<std::string>{"这是我的声音"});
    service_->toggle_server();
    ASSERT_TRUE(announcement_ends());
    EXPECT_EQ(request_period(), 0);
    EXPECT_EQ(progress_period(), 0);

    // A preview while the service is stopped leaves the clocks stopped too.
    ASSERT_TRUE(speech_->preview());
    ASSERT_TRUE(hearing());
    ASSERT_TRUE(announcement_ends());
    EXPECT_EQ(request_period(), 0);
}

TEST_F(ServerSpeechTest, APreviewDuringAnAnnouncementIsRefusedAndASongDuringAPreviewIsNotHeldUp) {
    start();
    add_song("7");
    add_song("8");
    queue_song("7");
    tick();
    ASSERT_TRUE(hearing());
    EXPECT_FALSE(speech_->preview());
    ASSERT_TRUE(announcement_ends());
    EXPECT_EQ(speech_service_.spoken_texts().size(), 1u);

    ASSERT_TRUE(speech_->preview());
    ASSERT_TRUE(hearing());
    // A double click starts a song while the preview is heard: it plays without its own.
    queue_song("8");
    playback_->play_request(0);
    ASSERT_TRUE(started());
    EXPECT_EQ(player_->played.size(), 2u);
    EXPECT_EQ(speech_service_.spoken_texts().size(), 2u);
    ASSERT_TRUE(announcement_ends());
    EXPECT_EQ(request_period(), 500);
}

TEST_F(ServerSpeechTest, GoneInTheMiddleLeavesNothingBehind) {
    start();
    add_song("7");
    queue_song("7");
    tick();
    ASSERT_TRUE(hearing());
    // As the program ends: playback no longer reaches it, then it goes.
    announcer_.to = nullptr;
    speech_.reset();
    EXPECT_NE(media_->state(), MediaPlayer::Playing);
    playback_clock_->advance(milliseconds(5000));
    tick(10000);
    EXPECT_TRUE(player_->played.empty());
}

TEST_F(ServerSpeechTest, TheTokenComesFromAWorkerAndEveryAnswerReplacesIt) {
    globals_.speech.token.clear();
    speech_->refresh_token();
    EXPECT_TRUE(speech_->fetching_token());
    EXPECT_TRUE(view_.lines.empty()) << "nothing is logged before the answer";
    ASSERT_TRUE(wait([this] { return !speech_->fetching_token(); }));
    EXPECT_EQ(globals_.speech.token, kFreshToken);
    EXPECT_EQ(view_.lines, std::vector<std::string>{"【系统】获取token成功"});

    // Wrong keys: the good token goes, and the log says so.
    globals_.speech.access_key_secret = "wrong";
    speech_->refresh_token();
    ASSERT_TRUE(wait([this] { return !speech_->fetching_token(); }));
    EXPECT_EQ(globals_.speech.token, "");
    EXPECT_EQ(view_.lines.back(), "【系统】获取token失败,请更换accessKeyId 或 accessKeySecret");
    for (const std::string& line : view_.lines) {
        EXPECT_EQ(line.find("wrong"), std::string::npos);
        EXPECT_EQ(line.find(kFreshToken), std::string::npos);
    }
}

}  // namespace
}  // namespace quarvel

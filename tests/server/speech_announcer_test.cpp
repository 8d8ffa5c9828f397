// Announcements on the null sink with manual clocks: the synthesis request on a worker, the
// announcement through the media player, then the caller's "then"; failures that go on; stops.
#include "server/core/speech_announcer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "platform/audio/media_player.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/worker_pool.h"
#include "server/core/private_temp_file.h"
#include "server/core/server_globals.h"
#include "server/core/speech_synthesis.h"
#include "server/core/voice_panel_rules.h"
#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/fake_speech_service.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/window_queue.h"
#include "tests/server/recording_view.h"

namespace quarvel {
namespace {

using std::chrono::milliseconds;
using Phase = SpeechAnnouncer::Phase;

constexpr const char* kToken = "5a4b3c2d1e0f5a4b3c2d1e0f5a4b3c2d";
constexpr int kGraceMs = 2000;

class Announcer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!audio_testing::lame_available()) GTEST_SKIP() << "lame is needed for fixtures";
        audio_testing::ToneSpec spec;
        spec.rate = 16000;
        spec.channels = 1;
        spec.seconds = 1.5;
        mp3_ = audio_testing::read_whole_file(audio_testing::cached_tone_mp3(spec));
        ASSERT_FALSE(mp3_.empty());

        ASSERT_TRUE(service_.ok());
        service_.set_appkey("appkey-1");
        service_.accept_token(kToken);
        service_.set_audio(mp3_);
        speech_.appkey = "appkey-1";
        speech_.token = kToken;

        runtime::test_hooks::set_manual_clocks(true);
        AudioOutputOptions output;
        output.choice = AudioOutputChoice::Null;
        output.clock = playback_clock_;
        media_ = std::make_unique<MediaPlayer>(window_.poster(), output);
        workers_ = std::make_unique<runtime::WorkerPool>(window_.poster());
        AnnouncerOptions options;
        options.tts_base = service_.base_url();
        options.temp_folder = folder_.path();
        options.end_grace_ms = kGraceMs;
        announcer_ = std::make_unique<SpeechAnnouncer>(*media_, *workers_, view_, options);
    }

    void TearDown() override {
        announcer_.reset();
        workers_.reset();
        runtime::test_hooks::advance_clocks(100000);
        runtime::test_hooks::set_manual_clocks(false);
    }

    bool speak(const std::string& text = "即将播放的歌曲来自小明点播的 Hello World") {
        return announcer_->speak_text(speech_, text, "aixia", kSpeechVolume, kSpeechRate,
                                      kSpeechPitchRate, [this] { ++thens_; });
    }

    // Runs the window thread's tasks until the announcer leaves the fetching phase.
    void await_answer() {
        ASSERT_TRUE(window_.run_until([&] { return announcer_->phase() != Phase::kFetching; }));
    }

    // Waits for every worker job to end, then runs what they posted.
    void drain_workers() {
        for (int i = 0; i < 20000 && workers_->busy() != 0; ++i)
            std::this_thread::sleep_for(milliseconds(1));
        ASSERT_EQ(workers_->busy(), 0);
        window_.run_pending();
    }

    bool temp_folder_empty() const { return std::filesystem::is_empty(folder_.path()); }

    testing::TempDir folder_;
    fakes::FakeSpeechService service_;
    testing::WindowQueue window_;
    std::shared_ptr<ManualClock> playback_clock_ = std::make_shared<ManualClock>();
    std::unique_ptr<MediaPlayer> media_;
    std::unique_ptr<runtime::WorkerPool> workers_;
    std::unique_ptr<SpeechAnnouncer> announcer_;
    SpeechSettings speech_;
    std::string mp3_;
    testing::RecordingView view_;  // the operator's log
    int thens_ = 0;
};

TEST_F(Announcer, PlaysTheAnnouncementAndGoesOnWhenTheMediaEnds) {
    ASSERT_TRUE(speak());
    EXPECT_EQ(announcer_->phase(), Phase::kFetching);
    EXPECT_EQ(thens_, 0) << "speak_text returns before anything is heard";
    await_answer();
    ASSERT_EQ(announcer_->phase(), Phase::kPlaying);
    EXPECT_EQ(media_->state(), MediaPlayer::Playing);
    EXPECT_TRUE(temp_folder_empty()) << "the audio file goes once the player has it";

    const fakes::FakeRequest sent = service_.server().last_request();
    EXPECT_EQ(sent.path, "/stream/v1/tts");
    EXPECT_EQ(sent.query,
              "appkey=appkey-1&token=" + std::string(kToken) +
                  "&text=%E5%8D%B3%E5%B0%86%E6%92%AD%E6%94%BE%E7%9A%84%E6%AD%8C%E6%9B%B2%E6%9D%A5"
                  "%E8%87%AA%E5%B0%8F%E6%98%8E%E7%82%B9%E6%92%AD%E7%9A%84%20Hello%20World"
                  "&format=mp3&sample_rate=16000&voice=aixia&volume=100&speech_rate=0"
                  "&pitch_rate=0");
    EXPECT_EQ(service_.spoken_texts(),
              std::vector<std::string>{"即将播放的歌曲来自小明点播的 Hello World"});

    playback_clock_->advance(milliseconds(1000));
    std::this_thread::sleep_for(milliseconds(20));
    window_.run_pending();
    EXPECT_EQ(thens_, 0) << "half-way through, the song still waits";

    playback_clock_->advance(milliseconds(1000));
    ASSERT_TRUE(window_.run_until([&] { return thens_ == 1; }));
    EXPECT_EQ(announcer_->phase(), Phase::kIdle);
    EXPECT_EQ(runtime::pending_continuations(), 0) << "the length guard went with it";
    runtime::test_hooks::advance_clocks(10000);
    EXPECT_EQ(thens_, 1);
    EXPECT_TRUE(view_.lines.empty());
}

TEST_F(Announcer, GoesOnAfterItsLengthWhenTheEndNoticeNeverComes) {
    ASSERT_TRUE(speak());
    await_answer();
    ASSERT_EQ(announcer_->phase(), Phase::kPlaying);
    const int length = static_cast<int>(media_->length_ms());
    EXPECT_GE(length, 1400);
    runtime::test_hooks::advance_clocks(length + kGraceMs - 1);
    EXPECT_EQ(thens_, 0);
    runtime::test_hooks::advance_clocks(1);
    EXPECT_EQ(thens_, 1);
    EXPECT_EQ(announcer_->phase(), Phase::kIdle);
}

TEST_F(Announcer, ThenMayStartTheNextAnnouncement) {
    int chained = 0;
    ASSERT_TRUE(announcer_->speak_text(speech_, "一", "aixia", 100, 0, 0, [&] {
        EXPECT_TRUE(announcer_->speak_text(speech_, "二", "siqi", 100, 0, 0, [&] { ++chained; }));
    }));
    await_answer();
    runtime::test_hooks::advance_clocks(static_cast<int>(media_->length_ms()) + kGraceMs);
    await_answer();
    EXPECT_EQ(announcer_->phase(), Phase::kPlaying);
    runtime::test_hooks::advance_clocks(static_cast<int>(media_->length_ms()) + kGraceMs);
    EXPECT_EQ(chained, 1);
    EXPECT_EQ(service_.spoken_texts(), (std::vector<std::string>{"一", "二"}));
}

// Whatever comes back that is not audio: nothing is heard, the song is not held up, and with a
// token the operator is told to check the appkey.
TEST_F(Announcer, AnAnswerThatIsNoAudioIsLoggedAndTheSongGoesOn) {
    struct Case {
        int status;
        const char* type;
        std::string body;
    };
    const Case cases[] = {
        {400, "application/json", R"({"status":40000001,"message":"appkey not exist"})"},
        {200, "application/json", R"({"status":40000001})"},
        {500, "text/html", "<html>oops</html>"},
        {200, "audio/mpeg", "ID3 but no frames at all"},
        {200, "audio/mpeg", ""},
    };
    for (const Case& c : cases) {
        service_.set_tts_override(c.status, c.type, c.body);
        view_.lines.clear();
        thens_ = 0;
        ASSERT_TRUE(speak());
        await_answer();
        EXPECT_EQ(thens_, 1) << c.status << " " << c.body;
        EXPECT_EQ(announcer_->phase(), Phase::kIdle);
        EXPECT_NE(media_->state(), MediaPlayer::Playing);
        EXPECT_EQ(view_.lines, std::vector<std::string>{"【系统】项目appkey错误，请重新输入！"});
        EXPECT_TRUE(temp_folder_empty());
    }
}

TEST_F(Announcer, WithoutATokenAFailureGoesOnQuietly) {
    speech_.token.clear();
    ASSERT_TRUE(speak());
    await_answer();
    EXPECT_EQ(thens_, 1);
    EXPECT_TRUE(view_.lines.empty()) << "the failed token fetch has said why already";
}

TEST_F(Announcer, NoServiceAtAllLetsTheSongGoOn) {
    service_.server().stop();
    ASSERT_TRUE(speak());
    await_answer();
    EXPECT_EQ(thens_, 1);
    EXPECT_EQ(view_.lines, std::vector<std::string>{"【系统】项目appkey错误，请重新输入！"});
}

TEST_F(Announcer, ASecondAnnouncementDoesNotStartInsideTheFirst) {
    ASSERT_TRUE(speak("first"));
    EXPECT_FALSE(speak("second while fetching"));
    await_answer();
    EXPECT_FALSE(speak("second while playing"));
    runtime::test_hooks::advance_clocks(static_cast<int>(media_->length_ms()) + kGraceMs);
    EXPECT_EQ(thens_, 1);
    EXPECT_EQ(service_.spoken_texts(), std::vector<std::string>{"first"});
}

TEST_F(Announcer, StoppedWhileFetchingNothingFollowsAndNoFileStays) {
    ASSERT_TRUE(speak());
    announcer_->stop();
    EXPECT_EQ(announcer_->phase(), Phase::kIdle);
    drain_workers();
    EXPECT_EQ(thens_, 0);
    EXPECT_NE(media_->state(), MediaPlayer::Playing);
    EXPECT_TRUE(temp_folder_empty()) << "the dropped answer took its file with it";

    // The announcer is free for the next one.
    ASSERT_TRUE(speak());
    await_answer();
    EXPECT_EQ(announcer_->phase(), Phase::kPlaying);
}

TEST_F(Announcer, StoppedWhilePlayingTheAnnouncementEndsAndThenNeverRuns) {
    ASSERT_TRUE(speak());
    await_answer();
    ASSERT_EQ(media_->state(), MediaPlayer::Playing);
    announcer_->stop();
    EXPECT_EQ(announcer_->phase(), Phase::kIdle);
    EXPECT_EQ(media_->state(), MediaPlayer::Stopped);
    playback_clock_->advance(milliseconds(5000));
    std::this_thread::sleep_for(milliseconds(20));
    window_.run_pending();
    runtime::test_hooks::advance_clocks(10000);
    EXPECT_EQ(thens_, 0);
    EXPECT_EQ(runtime::pending_continuations(), 0);
}

TEST_F(Announcer, GoneMidAnnouncementLeavesNothingBehind) {
    ASSERT_TRUE(speak());
    await_answer();
    announcer_.reset();
    playback_clock_->advance(milliseconds(5000));
    std::this_thread::sleep_for(milliseconds(20));
    window_.run_pending();
    runtime::test_hooks::advance_clocks(10000);
    EXPECT_EQ(thens_, 0);

    // Gone while its request is still out.
    announcer_ = std::make_unique<SpeechAnnouncer>(
        *media_, *workers_, view_, AnnouncerOptions{service_.base_url(), folder_.path(), kGraceMs});
    ASSERT_TRUE(speak());
    announcer_.reset();
    drain_workers();
    EXPECT_EQ(thens_, 0);
    EXPECT_TRUE(temp_folder_empty());
}

TEST(PrivateTempFileTest, IsMadeForTheOwnerOnlyAndRemovedWithItsHolder) {
    testing::TempDir folder;
    std::filesystem::path path;
    {
        PrivateTempFile file =
            PrivateTempFile::create(folder.path(), "quarvel-speech-", ".mp3", "ID3 audio bytes");
        ASSERT_TRUE(file.valid());
        path = file.path();
        EXPECT_EQ(path.parent_path(), folder.path());
        EXPECT_EQ(path.extension(), ".mp3");
        EXPECT_EQ(testing::read_bytes(path), "ID3 audio bytes");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        PrivateTempFile other =
            PrivateTempFile::create(folder.path(), "quarvel-speech-", ".mp3", "second");
        EXPECT_NE(other.path(), path) << "every announcement gets a name of its own";
        PrivateTempFile moved = std::move(file);
        EXPECT_FALSE(file.valid());
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

    EXPECT_FALSE(PrivateTempFile::create(folder.path() / "missing", "x-", ".mp3", "bytes").valid());
}

}  // namespace
}  // namespace quarvel

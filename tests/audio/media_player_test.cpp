// The media player on the null sink: open, play, stop, state, length, and the end
// notice that reaches the window thread through the poster.

#include "platform/audio/media_player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/window_queue.h"

namespace quarvel {
namespace {

using audio_testing::TempFolder;
using audio_testing::ToneSpec;
using audio_testing::wait_for;
using std::chrono::milliseconds;
using testing::WindowQueue;

// Each test gets two copies of cached tones in its own temp folder: a 2.5-second mono announcement
// and a one-second song. It also gets the null sink on a manual clock and a window queue that
// stands for the window thread.
class MediaPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!audio_testing::lame_available()) GTEST_SKIP() << "lame is needed for fixtures";
        ToneSpec spec;
        spec.seconds = 2.5;
        spec.rate = 48000;
        spec.channels = 1;
        // Copies: a test deletes its file, as the server does after starting an announcement.
        std::error_code error;
        // The error_code overload reports failure instead of throwing, and the same error is
        // reused for the second copy.
        std::filesystem::copy_file(audio_testing::cached_tone_mp3(spec), announcement, error);
        ASSERT_FALSE(error);
        // Only the duration changes; the rate and channel count stay as above.
        spec.seconds = 1.0;
        std::filesystem::copy_file(audio_testing::cached_tone_mp3(spec), short_song, error);
        ASSERT_FALSE(error);
        options.choice = AudioOutputChoice::Null;
        options.clock = clock;
    }

    // The folder must stay declared above the two paths: members start in declaration order, and
    // the paths call folder.file.
    TempFolder folder;
    const std::string announcement = folder.file("1.mp3");
    const std::string short_song = folder.file("short.mp3");
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    AudioOutputOptions options;
    // Tasks posted through window.poster() wait here until run_pending, so a test decides when the
    // window thread runs them.
    WindowQueue window;
};

TEST_F(MediaPlayerTest, OpensPlaysAndStops) {
    MediaPlayer player(window.poster(), options);
    // Before any open the state is Other and play fails.
    EXPECT_EQ(player.state(), MediaPlayer::Other);
    EXPECT_FALSE(player.play());
    ASSERT_TRUE(player.open(announcement));
    EXPECT_EQ(player.state(), MediaPlayer::Stopped);
    EXPECT_EQ(player.length_ms(), 2500);
    // length_seconds drops the fraction: 2500 ms gives 2.
    EXPECT_EQ(player.length_seconds(), 2);
    ASSERT_TRUE(player.play());
    EXPECT_EQ(player.state(), MediaPlayer::Playing);
    ASSERT_TRUE(player.stop());
    EXPECT_EQ(player.state(), MediaPlayer::Stopped);
    player.close();
    EXPECT_EQ(player.state(), MediaPlayer::Other);
    // close resets the length as well as the state.
    EXPECT_EQ(player.length_seconds(), 0);
}

TEST_F(MediaPlayerTest, KeepsPlayingAFileDeletedAfterPlayStarted) {
    MediaPlayer player(window.poster(), options);
    ASSERT_TRUE(player.open(announcement));
    ASSERT_TRUE(player.play());
    std::filesystem::remove(announcement);
    // 3000 ms passes the 2500 ms end, so reaching Stopped shows playback ran on with the file
    // gone.
    clock->advance(milliseconds(3000));
    EXPECT_TRUE(wait_for([&] { return player.state() == MediaPlayer::Stopped; }));
}

TEST_F(MediaPlayerTest, TellsTheWindowThreadWhenTheFileEnds) {
    MediaPlayer player(window.poster(), options);
    int ends = 0;
    player.set_end_handler([&] { ++ends; });
    ASSERT_TRUE(player.open(short_song));
    ASSERT_TRUE(player.play());
    clock->advance(milliseconds(500));
    // The 20 ms real sleep gives the player thread time to act; an empty queue then shows no
    // notice is posted before the end.
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(window.size(), 0u);
    // 500 + 600 = 1100 ms passes the one-second end.
    clock->advance(milliseconds(600));
    ASSERT_TRUE(wait_for([&] { return window.size() == 1; }));
    // The notice sits in the queue unrun until the window thread takes it.
    EXPECT_EQ(ends, 0) << "the handler runs on the window thread only";
    window.run_pending();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player.state(), MediaPlayer::Stopped);

    // Played again after its end, the file starts over.
    ASSERT_TRUE(player.play());
    EXPECT_EQ(player.state(), MediaPlayer::Playing);
    // A full 1100 ms is needed again, as the second play starts at 0 and not at the end.
    clock->advance(milliseconds(1100));
    ASSERT_TRUE(wait_for([&] { return window.size() == 1; }));
    window.run_pending();
    EXPECT_EQ(ends, 2);
}

TEST_F(MediaPlayerTest, OpeningAnotherFileClosesTheFirstAndSilencesItsNotice) {
    MediaPlayer player(window.poster(), options);
    int ends = 0;
    player.set_end_handler([&] { ++ends; });
    ASSERT_TRUE(player.open(short_song));
    ASSERT_TRUE(player.play());
    clock->advance(milliseconds(1100));
    ASSERT_TRUE(wait_for([&] { return window.size() == 1; }));
    // The notice is still queued when the next file opens: it belongs to the old one.
    ASSERT_TRUE(player.open(announcement));
    window.run_pending();
    // The old file's queued notice runs but does not reach the handler.
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(player.state(), MediaPlayer::Stopped);
    // The new 2.5-second file reports 2 whole seconds.
    EXPECT_EQ(player.length_seconds(), 2);
}

TEST_F(MediaPlayerTest, AFileThatIsNoSongLeavesNothingOpen) {
    MediaPlayer player(window.poster(), options);
    ASSERT_TRUE(player.open(short_song));
    const std::string error_answer = folder.file("error.mp3");
    // A JSON error body stored under an .mp3 name is not a song.
    ASSERT_TRUE(audio_testing::write_whole_file(error_answer, R"({"status":40000001})"));
    EXPECT_FALSE(player.open(error_answer));
    // The failed open also closed the song that was open before it.
    EXPECT_EQ(player.state(), MediaPlayer::Other);
    EXPECT_EQ(player.length_seconds(), 0);
    // A path to a file that does not exist fails too, and with nothing open play and stop fail.
    EXPECT_FALSE(player.open(folder.file("absent.mp3")));
    EXPECT_FALSE(player.play());
    EXPECT_FALSE(player.stop());
}

TEST_F(MediaPlayerTest, ANoticeAfterThePlayerIsGoneDoesNothing) {
    int ends = 0;
    {
        MediaPlayer player(window.poster(), options);
        player.set_end_handler([&] { ++ends; });
        ASSERT_TRUE(player.open(short_song));
        ASSERT_TRUE(player.play());
        clock->advance(milliseconds(1100));
        ASSERT_TRUE(wait_for([&] { return window.size() == 1; }));
    }
    // The notice was queued while the player lived and runs after it is destroyed. It must not
    // call the handler, although ends is still alive.
    window.run_pending();
    EXPECT_EQ(ends, 0);
}

}  // namespace
}  // namespace quarvel

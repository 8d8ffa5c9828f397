// In-step playback as the listener hears it: the server's messages arrive over a real link
// from a server on 127.0.0.1, the songs come from the fake music service, and the null sink
// plays them on a clock the test moves.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/audio/byte_source.h"
#include "tests/audio/support/fake_sound_server.h"
#include "tests/client_playback/in_step_test_support.h"

namespace quarvel {
namespace {

namespace n = link_name;
using Texts = std::vector<std::string>;
using testing::bytes_at;
using testing::chat_texts;

class InStepPlaybackTest : public testing::InStepTest {
  protected:
    void SetUp() override {
        if (!add_songs()) GTEST_SKIP() << "lame is needed to make the MP3s";
        make_playback();
    }
    // A request still waiting for the rest of a slow song goes on before the service stops.
    ~InStepPlaybackTest() override { let_the_rest_come(); }

    // Plays song `id` (the bytes of "42") with the sound on, from an answer that can be asked
    // for from any place, as a music service answers. Its first three seconds come and the
    // connection breaks; what carries on from there waits until let_the_rest_come(), so the
    // stream runs dry at that byte however busy the machine is. A request further on (a seek)
    // or for the song's tail, which the decoder looks at when it opens the song, comes at once;
    // what is asked for again below the three seconds comes at once and breaks at the same
    // place. Returns once the three seconds are in and the rest has been asked for.
    void start_slow_song(const std::string& id) {
        music_.add_song({.id = id, .name = "Slow", .artists = {"C"}, .mp3 = slow_mp3_});
        music_.route("/audio/" + id + ".mp3",
                     [rest = rest_, mp3 = slow_mp3_](const fakes::FakeRequest& request) {
                         const std::size_t from = request.range_start();
                         if (from < kFirstBytes) {
                             return fakes::FakeResponse::broken_off(
                                 mp3, from, kFirstBytes, request.has_header("Range"), "audio/mpeg");
                         }
                         if (from < kFirstBytes + kHeldBytes) {
                             std::unique_lock lock(rest->mutex);
                             ++rest->waiting;
                             rest->changed.notify_all();
                             rest->changed.wait(lock, [&] { return rest->open; });
                         }
                         fakes::FakeResponse r = fakes::FakeResponse::bytes(mp3, "audio/mpeg");
                         r.ranges = true;
                         return r;
                     });
        connect();
        playback_->toggle_sound();
        say_fields(n::kSongStarted, {"小明", id});
        wait_stream();
        ASSERT_NE(stream(), 0u);
        std::unique_lock lock(rest_->mutex);
        ASSERT_TRUE(rest_->changed.wait_for(lock, std::chrono::seconds(10),
                                            [&] { return rest_->waiting > 0; }));
    }
    void let_the_rest_come() {
        std::lock_guard lock(rest_->mutex);
        rest_->open = true;
        rest_->changed.notify_all();
    }

    // About a second of the song's sound is 16 KiB.
    static constexpr std::size_t kFirstBytes = 48 * 1024;
    static constexpr std::size_t kHeldBytes = 64 * 1024;
    // Shared with the route, which a request may still be running when the fixture goes.
    struct Rest {
        std::mutex mutex;
        std::condition_variable changed;
        int waiting = 0;
        bool open = false;
    };
    std::shared_ptr<Rest> rest_ = std::make_shared<Rest>();
};

TEST_F(InStepPlaybackTest, AJoinWithTheSoundOffShowsTheCardAndTheSwitchLaterSeeksToTheServerNow) {
    connect();
    say_fields(n::kFirstFetch, {"甲", "42"});
    say_text(n::kPlayPosition, bytes_at(10));
    wait_details();
    // The card and the title come whether the sound is on or not; nothing plays.
    EXPECT_EQ(chat_texts(chat().room()), (Texts{"[card] Tone"}));
    const ChatRow& card = chat().room().rows().back();
    EXPECT_EQ(card.artists, "Generator");
    EXPECT_EQ(card.requester, "甲");
    EXPECT_EQ(titles_, (Texts{"Tone - Generator"}));
    EXPECT_EQ(playback_->current_song_detail().name, "Tone");
    EXPECT_EQ(stream(), 0u);
    EXPECT_EQ(music_.request_count("/song/url"), 0u);
    // The cover comes through the bounded fetch and fills the card in.
    ASSERT_TRUE(queue_.run_until([&] { return !chat().room().rows().back().picture.empty(); }));

    advance(500);
    playback_->toggle_sound();
    EXPECT_TRUE(playback_->sound_on());
    EXPECT_EQ(switch_states_, (std::vector<bool>{true}));
    EXPECT_EQ(chat_texts(chat().room()).back(), "— " + std::string(kSoundOnLine));
    ASSERT_TRUE(queue_.run_until([&] { return heard(n::kGetPlayPosition) == 1; }));
    wait_stream();
    ASSERT_NE(stream(), 0u);
    EXPECT_EQ(player().is_active(stream()), StreamState::playing);
    EXPECT_EQ(player().get_position(stream()), 0) << "the song starts from its beginning";

    // The server's answer arrives during the wait; the seek goes to it plus the time since.
    say_text(n::kPlayPosition, bytes_at(12));
    advance(1990);
    EXPECT_LT(heard_at(), 2.0) << "no jump before the wait is over";
    EXPECT_TRUE(playback_->first_seek_due());
    advance(10);
    EXPECT_FALSE(playback_->first_seek_due());
    EXPECT_NEAR(heard_at(), 14.0, 0.05);
    EXPECT_TRUE(audio_testing::wait_for(
        [&] { return player().is_active(stream()) == StreamState::playing; }));
}

TEST_F(InStepPlaybackTest, AnotherJoinRestartsTheSongFreesTheOldStreamAndSeeksAfterTheWait) {
    connect();
    playback_->toggle_sound();
    // No song known yet: the line and the question, nothing plays.
    EXPECT_EQ(chat_texts(chat().room()), (Texts{"— " + std::string(kSoundOnLine)}));
    // The tests play to the silent output, and the log says so.
    EXPECT_EQ(log_lines_, (Texts{audio_output_text(AudioOutputInUse::Silent)}));
    EXPECT_FALSE(playback_->stream_loading());
    EXPECT_EQ(stream(), 0u);

    say_fields(n::kSongStarted, {"小明", "42"});
    wait_stream();
    const StreamHandle first = stream();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(player().get_position(first), 0);
    EXPECT_FALSE(playback_->first_seek_due()) << "a song that just began needs no seek";
    ASSERT_TRUE(play_until(3.0));

    say_fields(n::kFirstFetch, {"乙", "42"});
    say_text(n::kPlayPosition, bytes_at(3));
    wait_stream();
    const StreamHandle second = stream();
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(player().get_position(first), -1) << "the previous stream is freed";
    EXPECT_EQ(player().get_position(second), 0);
    advance(2000);
    EXPECT_NEAR(heard_at(), 5.0, 0.05);
    wait_details();
    EXPECT_EQ(chat_texts(chat().room()),
              (Texts{"— " + std::string(kSoundOnLine), "[card] Tone", "[card] Tone"}));
}

TEST_F(InStepPlaybackTest, ASeekMovesThePlayingAndThePausedStreamAlike) {
    connect();
    playback_->toggle_sound();
    say_fields(n::kSongStarted, {"小明", "42"});
    wait_stream();

    say_text(n::kPlayPositionMoved, bytes_at(5));
    EXPECT_NEAR(heard_at(), 5.0, 0.001);
    EXPECT_EQ(playback_->sync().server_position, 5 * testing::kBytesPerSecond);

    say_text(n::kPauseSong, "当前歌曲已暂停播放");
    EXPECT_EQ(player().is_active(stream()), StreamState::paused);
    advance(1000);
    EXPECT_NEAR(heard_at(), 5.0, 0.001);
    // The operator seeks while the room is paused: the room resumes there, so does the
    // listener.
    say_text(n::kPlayPositionMoved, bytes_at(9));
    EXPECT_EQ(playback_->sync().server_position, 9 * testing::kBytesPerSecond);
    EXPECT_EQ(player().is_active(stream()), StreamState::paused) << "it stays paused";
    EXPECT_NEAR(heard_at(), 9.0, 0.001);
    advance(1000);

    say_text(n::kResumeSong, "当前歌曲已继续播放");
    ASSERT_TRUE(audio_testing::wait_for(
        [&] { return player().is_active(stream()) == StreamState::playing; }));
    const auto resumed_at = now_;
    ASSERT_TRUE(play_until(9.5));
    // The time of the pause is not counted as time the server played.
    const double played = std::chrono::duration<double>(now_ - resumed_at).count();
    EXPECT_NEAR(seconds_of(playback_->server_position_now(stream())), 9.0 + played, 0.001);
    EXPECT_NEAR(heard_at(), 9.0 + played, 0.03);
}

// A song whose first seconds have come and whose rest has not.
class InStepLandingTest : public InStepPlaybackTest {
  protected:
    void SetUp() override {
        InStepPlaybackTest::SetUp();
        if (IsSkipped()) return;
        start_slow_song("46");
    }

    // The operator seeks far ahead of the download: the bytes there are asked for anew, and
    // the answer waits until the test lets it go.
    void seek_far_and_hold(double seconds) {
        music_.hold("/audio/46.mp3");
        say_text(n::kPlayPositionMoved, bytes_at(seconds));
        ASSERT_TRUE(music_.wait_held("/audio/46.mp3", 1));
    }
};

TEST_F(InStepLandingTest, ASeekThatWaitsForItsBytesLandsWhereTheRoomIsWhenTheyCome) {
    seek_far_and_hold(20);
    advance(500);
    music_.release("/audio/46.mp3");
    // The room played on while the bytes were on their way: the listener lands there, not
    // where the seek asked half a second before.
    EXPECT_NEAR(heard_settled(20.45), 20.5, 0.05);
    EXPECT_EQ(player().is_active(stream()), StreamState::playing);
}

TEST_F(InStepLandingTest, APauseDuringTheWaitHoldsTheRoomsPlaceUntilTheResume) {
    seek_far_and_hold(20);
    advance(300);
    say_text(n::kPauseSong, "");
    EXPECT_EQ(player().is_active(stream()), StreamState::paused);
    advance(200);
    music_.release("/audio/46.mp3");
    ASSERT_TRUE(
        audio_testing::wait_for([&] { return music_.held_requests("/audio/46.mp3") == 0; }));
    advance(1000);
    // The room stopped at 20.3 s; the bytes came while it was silent: nothing plays.
    EXPECT_EQ(player().is_active(stream()), StreamState::paused);
    EXPECT_NEAR(heard_at(), 20.3, 0.03);

    say_text(n::kResumeSong, "");
    advance(400);
    EXPECT_NEAR(heard_settled(20.65), 20.7, 0.05);
}

// The sound is switched on again and the operator seeks before the wait for the first seek is
// over: that seek already put the stream where the room is, and the end of the wait does not
// seek again (a seek empties the output and drops the reads on their way: a second gap).
TEST_F(InStepLandingTest, ASeekDuringTheFirstWaitIsNotMadeAgainWhenTheWaitEnds) {
    playback_->toggle_sound();
    playback_->toggle_sound();
    wait_stream();
    ASSERT_TRUE(playback_->first_seek_due());
    advance(1000);
    seek_far_and_hold(20);
    EXPECT_FALSE(playback_->first_seek_due());
    advance(1000);
    // Still waiting for its bytes at 20 s: a second seek would have put it at 21 s.
    EXPECT_NEAR(heard_at(), 20.0, 0.001);
    music_.release("/audio/46.mp3");
    EXPECT_NEAR(heard_settled(20.95), 21.0, 0.05);
}

TEST_F(InStepPlaybackTest, AResumeWhileTheStreamLoadsCountsOnlyWhatTheRoomPlayed) {
    connect();
    playback_->toggle_sound();
    music_.hold("/audio/43.mp3");
    say_fields(n::kSongStarted, {"小明", "43"});
    ASSERT_TRUE(music_.wait_held("/audio/43.mp3", 1));
    advance(500);
    say_text(n::kPauseSong, "");
    advance(1000);
    say_text(n::kResumeSong, "");
    advance(300);
    music_.release("/audio/43.mp3");
    wait_stream();
    // Half a second before the pause and 0.3 s after it; the second of silence is not counted.
    EXPECT_NEAR(heard_settled(0.75), 0.8, 0.05);
    EXPECT_EQ(player().is_active(stream()), StreamState::playing);
}

TEST_F(InStepPlaybackTest, APositionThatWaitedForTheWindowThreadCountsTheWait) {
    // Every message spent 300 ms behind other work before it was handled.
    InStepOptions options;
    options.message_age = [](MessageArrival) { return std::chrono::milliseconds(300); };
    make_playback(std::move(options));
    connect();
    playback_->toggle_sound();
    say_fields(n::kFirstFetch, {"乙", "42"});
    say_text(n::kPlayPosition, bytes_at(10));
    wait_stream();
    advance(2000);
    // The server stood at 10 s when it sent the position, 300 ms before it was handled.
    EXPECT_NEAR(heard_at(), 12.3, 0.05);
}

TEST_F(InStepPlaybackTest, APauseOrASeekWhileTheStreamWaitsForItsBytesStillApplies) {
    // Three seconds of the song have come; the rest is late.
    start_slow_song("45");

    advance(5000);
    ASSERT_TRUE(audio_testing::wait_for(
        [&] { return player().is_active(stream()) == StreamState::stalled; }));
    EXPECT_NEAR(heard_at(), 3.0, 0.1) << "it ran dry where the bytes end";
    say_text(n::kPauseSong, "");
    EXPECT_EQ(player().is_active(stream()), StreamState::paused)
        << "the listener is silent with the room";

    say_text(n::kResumeSong, "");
    advance(5000);
    ASSERT_TRUE(audio_testing::wait_for(
        [&] { return player().is_active(stream()) == StreamState::stalled; }));
    say_text(n::kPlayPositionMoved, bytes_at(1));
    EXPECT_EQ(playback_->sync().server_position, 1 * testing::kBytesPerSecond);
    EXPECT_NEAR(heard_at(), 1.0, 0.001);
}

TEST_F(InStepPlaybackTest, PauseAndResumeOnlyActOnAStreamThatPlaysOrIsPaused) {
    connect();
    // Nothing plays: both are nothing.
    say_text(n::kPauseSong, "");
    say_text(n::kResumeSong, "");
    EXPECT_EQ(stream(), 0u);

    playback_->toggle_sound();
    say_fields(n::kSongStarted, {"小明", "42"});
    wait_stream();
    player().stop(stream());
    say_text(n::kResumeSong, "");
    EXPECT_EQ(player().is_active(stream()), StreamState::stopped)
        << "a stopped stream is not resumed";
    say_text(n::kPauseSong, "");
    EXPECT_EQ(player().is_active(stream()), StreamState::stopped);
}

TEST_F(InStepPlaybackTest, ANewSongWhileTheFirstIsStillLoadingPlaysTheNewOneOnly) {
    connect();
    playback_->toggle_sound();
    music_.hold("/audio/42.mp3");
    say_fields(n::kSongStarted, {"小明", "42"});
    ASSERT_TRUE(music_.wait_held("/audio/42.mp3", 1));
    EXPECT_TRUE(playback_->stream_loading());
    say_fields(n::kSongStarted, {"小红", "43"});
    music_.release("/audio/42.mp3");
    wait_stream();
    ASSERT_NE(stream(), 0u);
    EXPECT_NEAR(seconds_of(player().get_length(stream())), 20.0, 0.1) << "the second song plays";
    EXPECT_EQ(player().is_active(stream()), StreamState::playing);
    wait_details();
    // Each start has its card, in order; the title and details are the song that plays.
    EXPECT_EQ(chat_texts(chat().room()),
              (Texts{"— " + std::string(kSoundOnLine), "[card] Tone", "[card] Other"}));
    EXPECT_EQ(titles_.back(), "Other - B");
    EXPECT_EQ(playback_->current_song_detail().name, "Other");
}

TEST_F(InStepPlaybackTest, TheSwitchClickedTwiceDuringTheWaitSeeksOnceAfterTheLastClick) {
    connect();
    say_fields(n::kFirstFetch, {"甲", "42"});
    say_text(n::kPlayPosition, bytes_at(10));

    playback_->toggle_sound();
    wait_stream();
    advance(1000);
    playback_->toggle_sound();
    EXPECT_FALSE(playback_->sound_on());
    EXPECT_EQ(stream(), 0u);
    EXPECT_FALSE(playback_->first_seek_due());
    // The first wait's moment passes with the sound off: nothing happens.
    advance(1500);
    EXPECT_EQ(stream(), 0u);

    playback_->toggle_sound();
    EXPECT_EQ(switch_states_, (std::vector<bool>{true, false, true}));
    wait_stream();
    ASSERT_NE(stream(), 0u);
    advance(1000);
    EXPECT_LT(heard_at(), 2.0);
    EXPECT_TRUE(playback_->first_seek_due());
    advance(1000);
    EXPECT_FALSE(playback_->first_seek_due());
    // No answer came: the stored position plus the 4.5 seconds since it arrived.
    EXPECT_NEAR(heard_at(), 14.5, 0.05);
    // Each switch asked (and the checks of the playing stream asked since).
    ASSERT_TRUE(queue_.run_until([&] { return heard(n::kGetPlayPosition) >= 2; }));
}

TEST_F(InStepPlaybackTest, ASongThatBeginsWhileItsStreamIsSlowStartsWhereTheServerIsByThen) {
    connect();
    playback_->toggle_sound();
    music_.hold("/audio/43.mp3");
    say_fields(n::kSongStarted, {"小明", "43"});
    ASSERT_TRUE(music_.wait_held("/audio/43.mp3", 1));
    advance(1500);
    music_.release("/audio/43.mp3");
    wait_stream();
    EXPECT_NEAR(heard_at(), 1.5, 0.05);
}

TEST_F(InStepPlaybackTest, APauseWhileTheStreamLoadsHoldsItAtItsStart) {
    connect();
    playback_->toggle_sound();
    music_.hold("/audio/43.mp3");
    say_fields(n::kSongStarted, {"小明", "43"});
    ASSERT_TRUE(music_.wait_held("/audio/43.mp3", 1));
    say_text(n::kPauseSong, "");
    advance(1000);
    music_.release("/audio/43.mp3");
    wait_stream();
    EXPECT_EQ(player().is_active(stream()), StreamState::paused);
    say_text(n::kResumeSong, "");
    EXPECT_EQ(player().is_active(stream()), StreamState::playing);
}

TEST_F(InStepPlaybackTest, ASlowSongDetailKeepsTheTitleBeforeTheLyricsAndTheCardInItsPlace) {
    connect();
    music_.hold("/song/detail");
    // The song starts; before its detail is in, the first lyric line and a chat line come.
    send_fields(n::kSongStarted, {"小明", "42"});
    ASSERT_TRUE(queue_.run_until([&] { return playback_->details_pending() == 1; }));
    ASSERT_TRUE(music_.wait_held("/song/detail", 1));
    send_fields(n::kLyricLine, {"第一句"});
    send_fields(n::kReceivedText, {"", "阿花", "大家好"});
    queue_.run_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
    EXPECT_EQ(labels().lyric_line(), "") << "nothing overtakes the song start";
    EXPECT_TRUE(chat().room().rows().empty());

    music_.release("/song/detail");
    ASSERT_TRUE(queue_.run_until([&] { return labels().lyric_line() == "第一句"; }));
    EXPECT_EQ(titles_, (Texts{"Tone - Generator"}));
    EXPECT_EQ(lyric_at_title_, (Texts{""})) << "the title went up before the first line";
    ASSERT_TRUE(queue_.run_until([&] { return chat().room().rows().size() == 2; }));
    EXPECT_EQ(chat_texts(chat().room()), (Texts{"[card] Tone", "阿花: 大家好"}));
}

// After a join the room's position waits behind the song's detail; a restart whose wait ends
// before the detail is in does not jump to a place the client cannot know yet, and goes to the
// position once it is handled.
TEST_F(InStepPlaybackTest, AJoinWhoseDetailIsSlowSeeksToThePositionThatWaitedBehindIt) {
    connect();
    playback_->toggle_sound();
    music_.hold("/song/detail");
    send_fields(n::kFirstFetch, {"乙", "42"});
    ASSERT_TRUE(queue_.run_until([&] { return playback_->details_pending() == 1; }));
    ASSERT_TRUE(music_.wait_held("/song/detail", 1));
    ASSERT_TRUE(server_->send(
        handle_, build_link_message(n::kPlayPosition, link_text_payload(bytes_at(10)))));
    wait_stream();
    advance(2000);
    EXPECT_TRUE(playback_->first_seek_due());
    // It plays on from the song's start meanwhile.
    EXPECT_NEAR(heard_settled(1.95), 2.0, 0.05);

    music_.release("/song/detail");
    wait_details();
    EXPECT_FALSE(playback_->first_seek_due());
    EXPECT_NEAR(heard_settled(9.95), 10.0, 0.05);
}

// A detail asked for on an earlier connection comes after the listener reconnected: its hold
// went with that connection's queue, so the new song's card still comes before what the server
// sent after it.
TEST_F(InStepPlaybackTest, ADetailFromBeforeAReconnectLeavesTheNewSongsOrderAlone) {
    connect();
    music_.hold("/song/detail");
    send_fields(n::kSongStarted, {"小明", "42"});
    ASSERT_TRUE(queue_.run_until([&] { return playback_->details_pending() == 1; }));
    ASSERT_TRUE(music_.wait_held("/song/detail", 1));
    link_->disconnect_by_button();
    handle_ = 0;
    connect();
    // The new song's detail is slow too, and a chat line follows its start.
    music_.delay("/song/detail", std::chrono::milliseconds(1500), "43");
    send_fields(n::kSongStarted, {"乙", "43"});
    send_fields(n::kReceivedText, {"", "阿花", "大家好"});
    ASSERT_TRUE(queue_.run_until([&] { return playback_->details_pending() == 2; }));
    music_.release("/song/detail");
    wait_details();
    ASSERT_TRUE(queue_.run_until([&] { return chat().room().rows().size() == 3; }));
    EXPECT_EQ(chat_texts(chat().room()), (Texts{"[card] Tone", "[card] Other", "阿花: 大家好"}));
}

// A burst of song starts (a server that starts song after song): a start that a later one
// already waits behind shows its card at once, with its song's texts to follow, and holds
// nothing behind it; only the newest start waits for its details, as every start did.
TEST_F(InStepPlaybackTest, SongStartsWaitingBehindEachOtherShowTheirCardsAtOnce) {
    connect();
    music_.hold("/song/detail");
    send_fields(n::kSongStarted, {"甲", "42"});
    ASSERT_TRUE(queue_.run_until([&] { return playback_->details_pending() == 1; }));
    ASSERT_TRUE(music_.wait_held("/song/detail", 1));
    send_fields(n::kSongStarted, {"乙", "43"});
    send_fields(n::kSystemRandom, {"系统随机", "42"});
    send_fields(n::kSongStarted, {"丁", "43"});
    send_fields(n::kReceivedText, {"", "阿花", "大家好"});
    ASSERT_TRUE(queue_.run_until([&] { return link_->events_waiting() == 4; }));

    // The first start's detail comes; every later detail waits again.
    music_.release("/song/detail");
    for (int i = 0; i < 2000 && music_.held_requests("/song/detail") > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    music_.hold("/song/detail");
    // The two overtaken starts are cards already, their details held; the newest start holds
    // the chat line behind it.
    ASSERT_TRUE(queue_.run_until([&] { return chat().room().rows().size() == 3; }));
    ASSERT_TRUE(music_.wait_held("/song/detail", 2));
    queue_.run_pending();
    EXPECT_EQ(chat_texts(chat().room()), (Texts{"[card] Tone", "[card] ", "[card] "}));
    EXPECT_EQ(chat().room().rows()[1].requester, "乙");
    EXPECT_EQ(chat().room().rows()[2].requester, "系统随机");
    EXPECT_EQ(playback_->details_pending(), 1);
    EXPECT_EQ(playback_->late_cards_pending(), 2);

    music_.release("/song/detail");
    ASSERT_TRUE(queue_.run_until([&] {
        return playback_->details_pending() == 0 && playback_->late_cards_pending() == 0 &&
               chat().room().rows().size() == 5;
    }));
    EXPECT_EQ(chat_texts(chat().room()), (Texts{"[card] Tone", "[card] Other", "[card] Tone",
                                                "[card] Other", "阿花: 大家好"}));
    // Titles only for the songs that were playing when their details came.
    EXPECT_EQ(titles_, (Texts{"Tone - Generator", "Other - B"}));
    EXPECT_EQ(playback_->current_song_detail().name, "Other");
}

TEST_F(InStepPlaybackTest, ASongWithoutAStreamOrDetailStillHasItsCardAndTitle) {
    connect();
    playback_->toggle_sound();
    music_.add_song({.id = "44", .name = "Silent", .artists = {"Nobody"}});
    say_fields(n::kSongStarted, {"小明", "44"});
    wait_stream();
    EXPECT_EQ(stream(), 0u);
    wait_details();
    EXPECT_EQ(titles_, (Texts{"Silent - Nobody"}));

    music_.fail("/song/detail");
    say_fields(n::kSongStarted, {"小明", "42"});
    wait_details();
    // The detail failed: an empty card and title, and no cover.
    const ChatRow& card = chat().room().rows().back();
    EXPECT_EQ(card.kind, ChatRowKind::kCard);
    EXPECT_EQ(card.song_name, "");
    EXPECT_EQ(card.requester, "小明");
    EXPECT_EQ(titles_.back(), " - ");
    EXPECT_EQ(playback_->current_song_detail().name, "");
    wait_stream();
    EXPECT_NE(stream(), 0u) << "the stream does not need the detail";
}

TEST_F(InStepPlaybackTest, TheSwitchWithoutAConnectionStaysOnAndTheNextSongPlays) {
    playback_->toggle_sound();
    EXPECT_TRUE(playback_->sound_on());
    EXPECT_TRUE(chat().room().rows().empty());
    EXPECT_FALSE(playback_->stream_loading());
    // The next song start plays as usual (handed to the dispatcher as the link would).
    link_->client_link_callback(
        LinkClientEvent{LinkClientEventKind::data,
                        build_link_message(n::kSongStarted, link_fields_payload({"小明", "42"}))});
    wait_stream();
    EXPECT_EQ(player().is_active(stream()), StreamState::playing);

    playback_->toggle_sound();
    EXPECT_EQ(stream(), 0u);
    EXPECT_EQ(switch_states_, (std::vector<bool>{true, false}));
}

// The service keeps sending the song's bytes; its decoder says 30 seconds, its detail 40. The
// listener's stream stops once the room has played the 40 and the margin, the room's pause not
// counted, though no next song is named.
TEST_F(InStepPlaybackTest, AStreamThatNeverEndsStopsWhenTheRoomIsPastTheSongsLengthAndMargin) {
    music_.add_song({.id = "44",
                     .name = "Endless",
                     .artists = {"D"},
                     .mp3 = slow_mp3_,
                     .length_ms = 40'000,
                     .endless = true});
    connect();
    playback_->toggle_sound();
    EXPECT_EQ(playback_->song_limit(), std::chrono::hours(2)) << "no song yet, no length";
    say_fields(n::kSongStarted, {"小明", "44"});
    wait_stream();
    wait_details();
    ASSERT_NE(stream(), 0u);
    EXPECT_EQ(playback_->song_limit(), std::chrono::seconds(50));

    for (int ms = 0; ms < 20'000; ms += 500) advance(500);
    say_text(n::kPauseSong, "当前歌曲已暂停播放");
    advance(60'000);
    say_text(n::kResumeSong, "当前歌曲已继续播放");
    for (int ms = 0; ms < 29'500; ms += 500) {
        advance(500);
        ASSERT_NE(player().is_active(stream()), StreamState::stopped) << ms;
    }
    EXPECT_GT(player().get_position(stream()), 0);
    advance(500);
    EXPECT_EQ(player().is_active(stream()), StreamState::stopped);
    // Whatever came, the download held a window of a few megabytes at most.
    EXPECT_LE(audio_detail::url_window_bytes(), audio_detail::url_window_most_bytes());
}

TEST_F(InStepPlaybackTest, PositionsBeyondThirtyTwoBitsAreKept) {
    connect();
    say_text(n::kPlayPosition, "3000000000");
    EXPECT_EQ(playback_->sync().server_position, 3000000000LL);
    say_text(n::kPlayPositionMoved, "5000000000");
    EXPECT_EQ(playback_->sync().server_position, 5000000000LL);
}

// A join's restart goes only to its own song's place: the position kept from the song before
// is not it. The new song plays from its start until its position comes, and goes there then.
TEST_F(InStepPlaybackTest, AJoinWaitsForTheNewSongsPositionAndNeverGoesToTheOldOne) {
    connect();
    playback_->toggle_sound();
    say_fields(n::kSongStarted, {"小明", "42"});
    wait_stream();
    say_text(n::kPlayPosition, bytes_at(10));
    say_fields(n::kFirstFetch, {"乙", "43"});
    wait_stream();
    wait_details();
    EXPECT_EQ(playback_->server_position_now(stream()), -1) << "the new song's place is unknown";
    advance(2000);
    EXPECT_TRUE(playback_->first_seek_due()) << "the wait is over, the position is not in";
    EXPECT_NEAR(heard_settled(1.95), 2.0, 0.05);
    advance(700);
    EXPECT_NEAR(heard_settled(2.65), 2.7, 0.05) << "never the old song's place";
    say_text(n::kPlayPosition, bytes_at(5));
    EXPECT_FALSE(playback_->first_seek_due());
    EXPECT_NEAR(heard_at(), 5.0, 0.05);
    advance(500);
    EXPECT_NEAR(heard_settled(5.45), 5.5, 0.05);
}

// No position comes for the new song: after a bound the restart gives up its seek and the song
// plays on from its start, where it is.
TEST_F(InStepPlaybackTest, AJoinWhosePositionNeverComesPlaysOnFromTheStart) {
    connect();
    say_text(n::kPlayPosition, bytes_at(10));
    playback_->toggle_sound();
    say_fields(n::kFirstFetch, {"乙", "43"});
    wait_stream();
    wait_details();
    advance(2000);
    EXPECT_TRUE(playback_->first_seek_due());
    advance(kFirstPositionLimitMs);
    EXPECT_FALSE(playback_->first_seek_due());
    EXPECT_NEAR(heard_settled(4.95), 5.0, 0.05);
    advance(1000);
    EXPECT_NEAR(heard_settled(5.95), 6.0, 0.05);
}

// The listener's output is the tests' own sound server: what it says it has played is what the
// core keeps in step, against the server's answers to its questions every second.
class InStepSteeringTest : public InStepPlaybackTest {
  protected:
    void SetUp() override {
        if (!add_songs()) GTEST_SKIP() << "lame is needed to make the MP3s";
        AudioOutputOptions audio;
        audio.clock = sink_clock_;
        audio.sink_maker = output_.maker();
        side_.globals->audio_player = std::make_unique<AudioPlayer>(audio);
        make_playback();
    }

    // Song "42" starts now with the sound on, and plays `ms`.
    void start_song(int ms) {
        connect();
        playback_->toggle_sound();
        started_at_ = now_;
        say_fields(n::kSongStarted, {"小明", "42"});
        wait_stream();
        ASSERT_NE(stream(), 0u);
        play_for(ms);
    }
    // Virtual time moves on in 5 ms steps; after each the output has taken what it can.
    void play_for(int ms) {
        for (int done = 0; done < ms; done += 5) {
            advance(5);
            ASSERT_TRUE(audio_testing::wait_for([&] { return output_.settled(); }));
        }
    }
    // Where the room is now: it started the song at started_at_ and played on since.
    double room_now() const { return std::chrono::duration<double>(now_ - started_at_).count(); }
    // The server answers the question the core asked.
    void answer() { say_text(n::kPlayPosition, bytes_at(room_now())); }
    double steering_ms() {
        return static_cast<double>(player().steering(stream())) * 1000.0 /
               static_cast<double>(testing::kBytesPerSecond);
    }

    audio_testing::FakeSoundServer output_{sink_clock_, std::chrono::milliseconds(100)};
    std::chrono::steady_clock::time_point started_at_{};
};

TEST_F(InStepSteeringTest, ThePlayingListenerAsksWhereTheRoomIsEverySecond) {
    start_song(100);
    const int asked = heard(n::kGetPlayPosition);
    play_for(3000);
    // What the client sends reaches the server over a real socket: a question sent after the
    // last step may still be on its way, and one sent in order behind the questions marks
    // that all of them have arrived.
    const auto questions_arrived = [&] {
        const int marks = heard(n::kSendText);
        EXPECT_TRUE(side_.sender().send(n::kSendText, "mark"));
        EXPECT_TRUE(queue_.run_until([&] { return heard(n::kSendText) > marks; }));
        return heard(n::kGetPlayPosition) - asked;
    };
    EXPECT_EQ(questions_arrived(), 3);
    say_text(n::kPauseSong, "");
    advance(3000);
    EXPECT_EQ(questions_arrived(), 3) << "not while the room is paused";
}

// The room's own sound slipped (or ran on): the server's answer says it is elsewhere than the
// listener. Near, the listener is brought there smoothly; far, it seeks there.
TEST_F(InStepSteeringTest, AListenerOffFromTheRoomIsBroughtBackSmoothlyOrBySeek) {
    struct Case {
        int room_ms;  // where the room is, against where it would be without the slip
        bool seek;
    };
    for (const Case c : {Case{-40, false}, Case{60, false}, Case{-300, true}}) {
        SCOPED_TRACE(c.room_ms);
        start_song(1000);
        // The first answer finds the listener where the room is.
        answer();
        EXPECT_EQ(steering_ms(), 0.0);
        started_at_ -= std::chrono::milliseconds(c.room_ms);
        play_for(1000);
        const int discards = output_.discards();
        answer();
        if (c.seek) {
            EXPECT_EQ(steering_ms(), 0.0);
            EXPECT_NEAR(heard_at(), room_now(), 0.002) << "moved at once";
            play_for(100);
            EXPECT_GT(output_.discards(), discards);
        } else {
            EXPECT_NEAR(steering_ms(), c.room_ms, 1.0);
            play_for(1500);
            EXPECT_EQ(steering_ms(), 0.0);
            EXPECT_EQ(output_.discards(), discards) << "no seek";
        }
        EXPECT_NEAR(heard_at(), room_now(), 0.002);
        playback_->toggle_sound();
        link_->disconnect_by_button();
        handle_ = 0;
    }
}

// The room pauses and moves while paused: the listener's output stops where it was and plays
// nothing at the new place until the room goes on.
TEST_F(InStepSteeringTest, APauseWithASeekPlaysNothingAtTheNewPlace) {
    start_song(1000);
    const int discards = output_.discards();
    say_text(n::kPauseSong, "");
    say_text(n::kPlayPositionMoved, bytes_at(9));
    ASSERT_TRUE(audio_testing::wait_for([&] { return output_.discards() > discards; }));
    const std::int64_t played = output_.played();
    for (int i = 0; i < 50; ++i) {
        advance(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(output_.played(), played) << "nothing was heard while the room was paused";
    EXPECT_EQ(player().is_active(stream()), StreamState::paused);
    EXPECT_NEAR(heard_at(), 9.0, 0.001);
    say_text(n::kResumeSong, "");
    play_for(500);
    EXPECT_NEAR(heard_at(), 9.5, 0.002);
}

// The sound card cannot be had: the box with the warning, and the switch back off.
class InStepNoSoundTest : public testing::InStepTest {};

// No sound server answers: asked for (QUARVEL_AUDIO_SINK=pulse) or not set, the listener
// would hear nothing, so both are the sound-card failure, with the cause on the log. Only the
// silent output asked for (null) plays on.
TEST_F(InStepNoSoundTest, NoSoundServerShowsTheBoxTurnsTheSwitchBackOffAndLogsWhy) {
    struct Case {
        AudioOutputChoice choice;
        bool plays;
    } cases[] = {
        {AudioOutputChoice::SoundServer, false},
        {AudioOutputChoice::Automatic, false},
        {AudioOutputChoice::Null, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.choice));
        AudioOutputOptions unreachable;
        unreachable.choice = c.choice;
        unreachable.server = "unix:/nonexistent/quarvel-insync-socket";
        drop_playback();
        side_.globals->audio_player = std::make_unique<AudioPlayer>(unreachable);
        make_playback();
        connect();
        switch_states_.clear();
        boxes_.clear();
        log_lines_.clear();
        playback_->toggle_sound();
        EXPECT_EQ(playback_->sound_on(), c.plays);
        if (c.plays) {
            EXPECT_TRUE(boxes_.empty());
            EXPECT_EQ(log_lines_, (Texts{audio_output_text(AudioOutputInUse::Silent)}));
            playback_->toggle_sound();
            continue;
        }
        EXPECT_EQ(switch_states_, (std::vector<bool>{true, false}));
        EXPECT_EQ(boxes_,
                  (Texts{std::string(kSoundFailureTitle) + "|" + std::string(kSoundFailureText)}));
        ASSERT_EQ(log_lines_.size(), 1u);
        EXPECT_TRUE(
            log_lines_[0].starts_with("声音开关：无法打开声音输出：没有声音服务（PulseAudio "
                                      "unix:/nonexistent/quarvel-insync-socket）应答："))
            << log_lines_[0];
        EXPECT_NE(log_lines_[0].find("QUARVEL_AUDIO_SINK=null"), std::string::npos);
        EXPECT_EQ(side_.globals->audio_player->output_in_use(), AudioOutputInUse::None)
            << "the output is not left open";
        EXPECT_TRUE(chat().room().rows().empty());
        queue_.run_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        EXPECT_EQ(heard(n::kGetPlayPosition), 0);
    }
}

}  // namespace
}  // namespace quarvel

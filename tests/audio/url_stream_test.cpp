// Streams from a local web server: played while they download, stalled while bytes are
// late, seeks that jump ahead of the download, answers that never end, and addresses that
// cannot be fetched.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/audio/audio_engine.h"
#include "platform/audio/byte_source.h"
#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/fake_http_server.h"

namespace quarvel {
namespace {

using audio_testing::ToneSpec;
using audio_testing::wait_for;
using fakes::FakeHttpServer;
using fakes::FakeResponse;
using std::chrono::milliseconds;

class UrlStreamTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!audio_testing::lame_available()) return;
        ToneSpec spec;
        spec.seconds = 10;
        spec.title = "Far Away";
        const std::string path = audio_testing::cached_tone_mp3(spec);
        if (!path.empty()) {
            song_ = new std::string(audio_testing::read_whole_file(path));
        }
        // Without the encoder's header nothing tells the decoder a length: an endless answer of
        // it plays on and on.
        ToneSpec plain;
        plain.seconds = 4;
        plain.encoder_header = false;
        const std::string plain_path = audio_testing::cached_tone_mp3(plain);
        if (!plain_path.empty()) {
            plain_song_ = new std::string(audio_testing::read_whole_file(plain_path));
        }
    }

    static void TearDownTestSuite() {
        delete song_;
        song_ = nullptr;
        delete plain_song_;
        plain_song_ = nullptr;
    }

    void SetUp() override {
        if (song_ == nullptr || plain_song_ == nullptr)
            GTEST_SKIP() << "lame is needed to make the MP3 fixtures";
        ASSERT_TRUE(server.ok());
        options.choice = AudioOutputChoice::Null;
        options.clock = make_unpaced_clock();
        engine = std::make_unique<AudioEngine>(options);
        ASSERT_TRUE(engine->init());
    }

    static FakeResponse song_answer() {
        FakeResponse answer = FakeResponse::bytes(*song_, "audio/mpeg");
        answer.ranges = true;
        return answer;
    }

    // The song at `path`, sent in pieces of `piece` bytes with `pause` after each; its stream.
    StreamHandle slow_stream(const std::string& path, std::size_t piece,
                             std::chrono::milliseconds pause) {
        FakeResponse slow = song_answer();
        slow.piece_size = piece;
        slow.piece_pause = pause;
        server.serve(path, slow);
        return engine->create_url_stream(server.url(path));
    }

    static std::string* song_;
    static std::string* plain_song_;
    FakeHttpServer server;
    AudioOutputOptions options;
    std::unique_ptr<AudioEngine> engine;
};

std::string* UrlStreamTest::song_ = nullptr;
std::string* UrlStreamTest::plain_song_ = nullptr;

TEST_F(UrlStreamTest, PlaysTheWholeSongFromTheServer) {
    server.serve("/song.mp3", song_answer());
    const StreamHandle stream = engine->create_url_stream(server.url("/song.mp3"));
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(engine->sample_rate(stream), 44100);
    EXPECT_EQ(engine->length(stream), 10 * 44100 * 4);
    std::atomic<bool> ended{false};
    engine->set_end_callback(stream, [&] { ended = true; });
    ASSERT_TRUE(engine->play(stream, false));
    ASSERT_TRUE(wait_for([&] { return ended.load(); }));
    EXPECT_EQ(engine->position(stream), engine->length(stream));
    EXPECT_EQ(engine->id3v1_tag(stream).substr(0, 11), "TAGFar Away");
}

// The decoder looks at the song's tag at its end when it opens it: that is fetched on its own,
// and the download goes on from where it was instead of asking for the start again.
TEST_F(UrlStreamTest, OpeningLooksAtTheTagWithoutLosingTheStart) {
    const StreamHandle stream = slow_stream("/slow.mp3", 16 * 1024, milliseconds(40));
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(engine->id3v1_tag(stream).substr(0, 11), "TAGFar Away") << "at hand at once";
    ASSERT_TRUE(engine->play(stream, false));
    ASSERT_TRUE(wait_for([&] { return engine->state(stream) == 0; }));
    EXPECT_EQ(engine->position(stream), engine->length(stream));
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Range"), "");
    EXPECT_EQ(requests[1].header("Range"), "bytes=" + std::to_string(song_->size() - 128) + "-");
    for (std::size_t i = 2; i < requests.size(); ++i) {
        EXPECT_GT(requests[i].range_start(), 0u) << "the start is asked for once";
    }
}

TEST_F(UrlStreamTest, StallsWhileBytesAreLateThenCarriesOn) {
    const StreamHandle stream = slow_stream("/slow.mp3", 16 * 1024, milliseconds(40));
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(engine->play(stream, false));
    EXPECT_TRUE(wait_for([&] { return engine->state(stream) == 2; }));
    // Paused while stalled, it reports paused; resumed, it plays to the end.
    ASSERT_TRUE(engine->pause(stream));
    EXPECT_EQ(engine->state(stream), 3);
    ASSERT_TRUE(engine->play(stream, false));
    EXPECT_TRUE(wait_for([&] { return engine->state(stream) == 0; }));
    EXPECT_EQ(engine->position(stream), engine->length(stream));
}

TEST_F(UrlStreamTest, SeekingBeyondTheDownloadAsksForThatRange) {
    const StreamHandle stream = slow_stream("/slow.mp3", 8 * 1024, milliseconds(100));
    ASSERT_NE(stream, 0u);
    const int64_t target = engine->seconds_to_bytes(stream, 9.0);
    ASSERT_TRUE(engine->set_position(stream, target));
    EXPECT_EQ(engine->position(stream), target) << "the caller never waits for the seek";
    ASSERT_TRUE(engine->play(stream, false));
    ASSERT_TRUE(wait_for([&] { return engine->state(stream) == 0; }));
    EXPECT_EQ(engine->position(stream), engine->length(stream));

    bool asked_for_the_far_part = false;
    for (const auto& request : server.requests()) {
        const std::string range = request.header("Range");
        if (range.rfind("bytes=", 0) == 0 && std::stoll(range.substr(6)) > 100000) {
            asked_for_the_far_part = true;
        }
    }
    EXPECT_TRUE(asked_for_the_far_part);
}

TEST_F(UrlStreamTest, ASeekWhileStalledDoesNotWaitForTheLateBytes) {
    const StreamHandle stream = slow_stream("/stuck.mp3", 32 * 1024, milliseconds(5000));
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(engine->play(stream, false));
    // The first piece may reach the player in several parts, the player stalling between
    // them: wait until it stands still with all of it played.
    int64_t stalled_at = 0;
    ASSERT_TRUE(wait_for([&] {
        if (engine->state(stream) != 2) return false;
        const int64_t at = engine->position(stream);
        std::this_thread::sleep_for(milliseconds(100));
        if (engine->state(stream) != 2 || engine->position(stream) != at) return false;
        stalled_at = at;
        return true;
    }));
    ASSERT_GT(stalled_at, 0);
    // Back to the start: those bytes are here, so playing goes on long before the next
    // piece would arrive.
    ASSERT_TRUE(engine->set_position(stream, 0));
    EXPECT_TRUE(
        wait_for([&] { return engine->position(stream) >= stalled_at; }, milliseconds(3000)));
}

TEST_F(UrlStreamTest, AnOffsetStartsTheDownloadThere) {
    server.serve("/song.mp3", song_answer());
    const int64_t offset = static_cast<int64_t>(song_->size() / 2);
    const StreamHandle stream = engine->create_url_stream(server.url("/song.mp3"), offset);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(server.requests().front().header("Range"), "bytes=" + std::to_string(offset) + "-");
    EXPECT_NEAR(engine->bytes_to_seconds(stream, engine->length(stream)), 5.0, 0.2);
}

TEST_F(UrlStreamTest, AServerWithoutRangesIsReadFromTheStart) {
    server.serve("/plain.mp3", FakeResponse::bytes(*song_, "audio/mpeg"));
    const StreamHandle stream = engine->create_url_stream(server.url("/plain.mp3"));
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(engine->set_position(stream, engine->seconds_to_bytes(stream, 8.0)));
    ASSERT_TRUE(engine->play(stream, false));
    ASSERT_TRUE(wait_for([&] { return engine->state(stream) == 0; }));
    EXPECT_EQ(engine->position(stream), engine->length(stream));
}

TEST_F(UrlStreamTest, AnAnswerWithoutLengthPlaysToItsEnd) {
    FakeResponse chunked = FakeResponse::bytes(*song_, "audio/mpeg");
    chunked.chunked = true;
    chunked.piece_size = 32 * 1024;
    server.serve("/chunked.mp3", chunked);
    const StreamHandle stream = engine->create_url_stream(server.url("/chunked.mp3"));
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(engine->play(stream, false));
    ASSERT_TRUE(wait_for([&] { return engine->state(stream) == 0; }));
    EXPECT_EQ(engine->position(stream), 10 * 44100 * 4);
}

TEST_F(UrlStreamTest, AnAnswerThatNeverEndsPlaysOnInAWindowOfTheDownload) {
    for (const bool ranges : {true, false}) {
        SCOPED_TRACE(ranges ? "with ranges" : "without");
        FakeResponse endless = FakeResponse::bytes(*plain_song_, "audio/mpeg");
        endless.endless = true;
        endless.chunked = !ranges;
        endless.ranges = ranges;
        server.serve("/endless.mp3", endless);
        const StreamHandle stream = engine->create_url_stream(server.url("/endless.mp3"));
        ASSERT_NE(stream, 0u);
        EXPECT_EQ(engine->length(stream), -1);
        ASSERT_TRUE(engine->play(stream, false));
        // Eight times the song's own four seconds, and on it goes.
        ASSERT_TRUE(wait_for(
            [&] { return engine->bytes_to_seconds(stream, engine->position(stream)) > 32; },
            std::chrono::seconds(60)));
        EXPECT_NE(engine->state(stream), 0);
        EXPECT_GT(audio_detail::url_window_bytes(), 0);
        EXPECT_LE(audio_detail::url_window_bytes(), audio_detail::url_window_most_bytes());
        ASSERT_TRUE(engine->stream_free(stream));
        EXPECT_EQ(audio_detail::url_window_bytes(), 0);
    }
}

TEST_F(UrlStreamTest, FollowsARedirect) {
    server.serve("/song.mp3", song_answer());
    server.serve("/moved", FakeResponse::redirect(server.url("/song.mp3")));
    EXPECT_NE(engine->create_url_stream(server.url("/moved")), 0u);
}

TEST_F(UrlStreamTest, AddressesThatGiveNoSongGiveZero) {
    server.serve("/missing.mp3", FakeResponse::status_only(404));
    server.serve("/page.html", FakeResponse::text("<html>no song here</html>", "text/html"));
    EXPECT_EQ(engine->create_url_stream(server.url("/missing.mp3")), 0u);
    EXPECT_EQ(engine->create_url_stream(server.url("/page.html")), 0u);

    FakeHttpServer gone;
    const std::string refused = gone.url("/song.mp3");
    gone.stop();
    EXPECT_EQ(engine->create_url_stream(refused), 0u);

    FakeResponse never = song_answer();
    never.delay = milliseconds(3000);
    server.serve("/late.mp3", never);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine->create_url_stream(server.url("/late.mp3"), 0, 200), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2000))
        << "the caller waits no longer than it allowed";
}

TEST_F(UrlStreamTest, FreeingAStreamThatWaitsForBytesReturnsAtOnce) {
    const StreamHandle stream = slow_stream("/slow.mp3", 8 * 1024, milliseconds(1000));
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(engine->play(stream, false));
    ASSERT_TRUE(wait_for([&] { return engine->state(stream) == 2; }));
    EXPECT_TRUE(engine->stream_free(stream));
    EXPECT_EQ(engine->state(stream), 0);
}

// On a clock the test moves: a stream that waited for bytes in the middle of playing goes on
// where it stopped, or, when it keeps time, where it would be had it not waited. A seek that
// waits for its bytes lands where the clock says by then either way.
class UrlStreamOnAClockTest : public UrlStreamTest {
  protected:
    void SetUp() override {
        UrlStreamTest::SetUp();
        if (IsSkipped()) return;
        options.clock = clock;
        engine = std::make_unique<AudioEngine>(options);
        ASSERT_TRUE(engine->init());
        // The whole song is announced, its first three seconds come and the connection
        // breaks; the rest, asked for from where it broke (or from further on), waits until the
        // test lets it go. The decoder asks for the song's tail when it opens it, which may cut
        // the first answer short: what is asked for again below the three seconds comes at once,
        // and breaks at the same place.
        server.set_handler([this](const fakes::FakeRequest& request) {
            const std::size_t from = request.range_start();
            if (from < kFirstBytes) {
                return FakeResponse::broken_off(*song_, from, kFirstBytes,
                                                request.has_header("Range"), "audio/mpeg");
            }
            // The tail the decoder looks at when it opens the song comes at once.
            if (from + 64 * 1024 < song_->size()) {
                std::unique_lock lock(mutex_);
                opened_.wait(lock, [this] { return open_; });
            }
            return song_answer();
        });
    }
    // The engine and the server go before this fixture's own members do: a request still
    // coming in would otherwise wait on a lock that is gone.
    void TearDown() override {
        let_the_rest_come();
        engine.reset();
        server.stop();
    }

    void let_the_rest_come() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

    double seconds(StreamHandle stream) {
        return engine->bytes_to_seconds(stream, engine->position(stream));
    }

    // Where the stream stands once it has caught up with the clock: bytes due go through the
    // null sink in chunks, so a reading taken on the way there is not yet the landing.
    double settled_seconds(StreamHandle stream, double at_least) {
        return audio_testing::settled([&] { return seconds(stream); }, at_least);
    }

    // The clock moves a tenth of a second at a time until the stream plays the three seconds
    // it has and waits for more. On a busy machine the decoder's early look at the song's tail
    // may cut the first answer short, so the stream may also wait a moment before the end of
    // those three seconds; the clock stands still through such a wait, and the wait that
    // counts is the one at their end.
    double play_into_the_wait(StreamHandle stream) {
        EXPECT_TRUE(engine->play(stream, false));
        const auto at_the_end = [&] { return engine->state(stream) == 2 && seconds(stream) > 2.9; };
        for (int step = 0; step < 100 && !at_the_end(); ++step) {
            EXPECT_TRUE(wait_for([&] { return engine->state(stream) != 2 || at_the_end(); }));
            if (at_the_end()) break;
            const double before = seconds(stream);
            clock->advance(milliseconds(100));
            EXPECT_TRUE(wait_for(
                [&] { return engine->state(stream) == 2 || seconds(stream) > before + 0.05; }));
        }
        EXPECT_TRUE(at_the_end());
        return seconds(stream);
    }

    double clock_seconds() { return std::chrono::duration<double>(clock->now()).count(); }

    static constexpr std::size_t kFirstBytes = 48 * 1024;  // three seconds of the song
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

TEST_F(UrlStreamOnAClockTest, AStreamThatKeepsTimeMakesUpAWaitInTheMiddle) {
    const StreamHandle stream = engine->create_url_stream(server.url("/song.mp3"));
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(engine->set_keep_time(stream, true));
    EXPECT_NEAR(play_into_the_wait(stream), 3.0, 0.1);
    clock->advance(milliseconds(3000));
    let_the_rest_come();
    // Once the bytes are there, it plays where the clock says it would be had it not waited.
    const double due = clock_seconds();
    EXPECT_NEAR(settled_seconds(stream, due - 0.03), due, 0.03);
}

TEST_F(UrlStreamOnAClockTest, AStreamThatDoesNotKeepTimeGoesOnWhereItStopped) {
    const StreamHandle stream = engine->create_url_stream(server.url("/song.mp3"));
    ASSERT_NE(stream, 0u);
    const double stopped_at = play_into_the_wait(stream);
    EXPECT_NEAR(stopped_at, 3.0, 0.1);
    let_the_rest_come();
    // The bytes come and it plays again from where it was, as the clock moves.
    ASSERT_TRUE(wait_for([&] { return engine->state(stream) == 1; }));
    EXPECT_NEAR(seconds(stream), stopped_at, 0.03);
    clock->advance(milliseconds(500));
    EXPECT_NEAR(settled_seconds(stream, stopped_at + 0.47), stopped_at + 0.5, 0.03);
}

// The wait before a seek's first sound is made up whether or not the stream keeps time. This
// stream keeps time, so that a moment's wait for the next piece of the answer on a busy machine
// is made up as well.
TEST_F(UrlStreamOnAClockTest, ASeekThatWaitsForItsBytesLandsWhereTheClockSays) {
    const StreamHandle stream = engine->create_url_stream(server.url("/song.mp3"));
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(engine->set_keep_time(stream, true));
    ASSERT_TRUE(engine->play(stream, false));
    // Beyond what has come: the bytes there are asked for anew and take their time.
    ASSERT_TRUE(engine->set_position(stream, engine->seconds_to_bytes(stream, 8.0)));
    clock->advance(milliseconds(700));
    let_the_rest_come();
    EXPECT_NEAR(settled_seconds(stream, 8.67), 8.7, 0.03);
}

}  // namespace
}  // namespace quarvel

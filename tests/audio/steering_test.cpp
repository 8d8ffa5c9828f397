// A stream on a sound server that slips: the output's account of what is heard against where
// the stream should be, brought back smoothly when near and by a seek when far; where a stream
// says it is while its output stands still; and a pause that comes with a seek. The sound
// server is the tests' own (fake_sound_server.h) on a clock they move.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/audio/audio_engine.h"
#include "tests/audio/support/fake_sound_server.h"
#include "tests/audio/support/mp3_fixture.h"

namespace quarvel {
namespace {

using audio_testing::FakeSoundServer;
using audio_testing::wait_for;
using std::chrono::milliseconds;

constexpr int64_t kBytesPerSecond = 44100 * 4;

int64_t bytes_of(milliseconds time) {
    return time.count() * kBytesPerSecond / 1000 / 4 * 4;
}
double ms_of(int64_t bytes) {
    return static_cast<double>(bytes) * 1000.0 / kBytesPerSecond;
}

class SteeringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        audio_testing::ToneSpec spec;
        spec.seconds = 12;
        spec.frequency = 440;
        tone_ = audio_testing::cached_tone_mp3(spec);
        if (tone_.empty()) GTEST_SKIP() << "lame is needed to make the MP3 fixtures";
        AudioOutputOptions options;
        options.clock = clock_;
        options.sink_maker = server_.maker();
        engine_ = std::make_unique<AudioEngine>(options);
        ASSERT_TRUE(engine_->init());
    }

    // A stream of the tone that plays and keeps time, its sound settled (the landing has been
    // checked against the output).
    StreamHandle playing_stream(bool keep_time = true) {
        const StreamHandle stream = engine_->create_file_stream(tone_);
        EXPECT_NE(stream, 0u);
        engine_->set_keep_time(stream, keep_time);
        EXPECT_TRUE(engine_->play(stream, false));
        run(1000);
        return stream;
    }

    // Moves the clock on in small steps; after each, the engine has written what it can.
    void run(int ms) {
        for (int done = 0; done < ms; done += kStep) {
            clock_->advance(milliseconds(kStep));
            ASSERT_TRUE(wait_for([&] { return server_.settled(); }));
        }
    }

    // Where the stream should be now by an anchor set at `at` on `position`.
    int64_t due(int64_t position, PlaybackClock::Duration at) {
        return position + bytes_of(std::chrono::duration_cast<milliseconds>(clock_->now() - at));
    }

    // The largest jump in the wave of the left channel from sample `from` on, against what a
    // pure tone's wave does from one sample to the next: a splice that clicks shows as a jump of
    // the order of the tone's height, a smooth one stays near the encoder's own noise.
    double largest_click(size_t from) {
        const std::vector<int16_t> all = server_.samples();
        const double k = 2.0 * std::cos(2.0 * M_PI * 440.0 / 44100.0);
        double largest = 0;
        for (size_t i = std::max<size_t>(from, 2) * 2; i < all.size(); i += 2) {
            const double residual = all[i] - k * all[i - 2] + all[i - 4];
            largest = std::max(largest, std::fabs(residual) / 32768.0);
        }
        return largest;
    }
    size_t samples_heard() { return server_.samples().size() / 2; }

    static constexpr int kStep = 5;
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    FakeSoundServer server_{clock_, milliseconds(100)};
    std::unique_ptr<AudioEngine> engine_;
    std::string tone_;
};

TEST_F(SteeringTest, AStreamOnItsPlaceIsLeftAlone) {
    const StreamHandle stream = playing_stream();
    const int discards = server_.discards();
    ASSERT_TRUE(engine_->steer(stream, engine_->position(stream) + bytes_of(milliseconds(3))));
    EXPECT_EQ(engine_->steering(stream), 0) << "3 ms is within the tolerance";
    run(500);
    EXPECT_EQ(server_.discards(), discards);
}

// The output's account of what is heard strays from where a stream that keeps time should be
// (it says it holds more or less than it does): near, the stream makes it good on its own a few
// milliseconds at a time, with no click and nothing dropped from the output; far, it seeks.
TEST_F(SteeringTest, AnOutputThatStraysIsBroughtBackSmoothlyWhenNearAndBySeekWhenFar) {
    struct Case {
        int claims_ms;  // what the output says is heard, against where the stream should be
        bool seek;
    };
    for (const Case c : {Case{-20, false}, Case{60, false}, Case{-150, false}, Case{-450, true}}) {
        SCOPED_TRACE(c.claims_ms);
        SetUp();
        const StreamHandle stream = playing_stream();
        const int64_t truth = engine_->position(stream);
        const PlaybackClock::Duration at = clock_->now();
        const int discards = server_.discards();
        const size_t before = samples_heard();
        server_.misreport(milliseconds(-c.claims_ms));
        // The stream looks every 200 ms and acts when two looks agree.
        run(500);
        if (c.seek) {
            EXPECT_GT(server_.discards(), discards) << "the output was emptied: a seek";
        } else {
            // At most 2.5 ms in each 26 ms written: 150 ms take about two seconds.
            run(2500);
            EXPECT_EQ(engine_->steering(stream), 0);
            EXPECT_EQ(server_.discards(), discards) << "nothing was dropped: no seek";
            EXPECT_LT(largest_click(before), 0.02) << "the joins do not click";
        }
        run(300);
        EXPECT_NEAR(ms_of(engine_->position(stream) - due(truth, at)), 0.0, 1.5);
        engine_->free();
    }
}

// Steered elsewhere, a stream goes there: smoothly when near, by a seek when far.
TEST_F(SteeringTest, AStreamSteeredFarSeeksThere) {
    const StreamHandle stream = playing_stream();
    const int discards = server_.discards();
    const int64_t target = engine_->position(stream) - bytes_of(milliseconds(300));
    ASSERT_TRUE(engine_->steer(stream, target));
    EXPECT_EQ(engine_->steering(stream), 0);
    EXPECT_NEAR(ms_of(engine_->position(stream) - target), 0.0, 0.1) << "moved at once";
    run(100);
    EXPECT_GT(server_.discards(), discards);
    EXPECT_FALSE(engine_->steer(stream + 1, target)) << "no such stream";
}

TEST_F(SteeringTest, AStreamIsSteeredToWhereItShouldBeAndGoesOnFromThere) {
    const StreamHandle stream = playing_stream();
    const int64_t target = engine_->position(stream) + bytes_of(milliseconds(40));
    const PlaybackClock::Duration at = clock_->now();
    const size_t before = samples_heard();
    ASSERT_TRUE(engine_->steer(stream, target));
    run(1500);
    EXPECT_EQ(engine_->steering(stream), 0);
    EXPECT_NEAR(ms_of(engine_->position(stream) - due(target, at)), 0.0, 1.5);
    EXPECT_LT(largest_click(before), 0.02);
}

// The listener's own output glitches: it stands still for 100 ms and goes on where it stopped.
// A stream that keeps time catches up smoothly on its own, well within three seconds.
TEST_F(SteeringTest, AfterItsOutputStoodStillAStreamCatchesUpSmoothly) {
    const StreamHandle stream = playing_stream();
    const int64_t truth = engine_->position(stream);
    const PlaybackClock::Duration at = clock_->now();
    const int discards = server_.discards();
    const size_t before = samples_heard();
    server_.stand_still(true);
    run(100);
    server_.stand_still(false);
    run(500);
    EXPECT_GT(engine_->steering(stream), 0) << "catching up";
    run(2000);
    EXPECT_EQ(engine_->steering(stream), 0);
    EXPECT_NEAR(ms_of(engine_->position(stream) - due(truth, at)), 0.0, 1.5);
    EXPECT_EQ(server_.discards(), discards);
    EXPECT_LT(largest_click(before), 0.02);
}

// What a stream reports while its output stands still is what the output played: the clock
// does not play it on. Afterwards it goes on from there, behind by the time it stood.
TEST_F(SteeringTest, WhileItsOutputStandsStillAStreamReportsWhatWasPlayed) {
    const StreamHandle stream = playing_stream(false);
    const int64_t played = server_.played();
    const int64_t at_stop = engine_->position(stream);
    server_.stand_still(true);
    run(100);
    EXPECT_EQ(server_.played(), played);
    EXPECT_NEAR(ms_of(engine_->position(stream) - at_stop), 0.0, 0.5);
    server_.stand_still(false);
    run(500);
    EXPECT_NEAR(ms_of(engine_->position(stream) - at_stop), 500.0, 1.5);
}

// A pause that comes with a seek (the room paused and moved while paused): the output stops
// where it was and nothing is heard at the new place until the stream plays again.
TEST_F(SteeringTest, APauseFollowedByASeekPlaysNothingAtTheNewPlace) {
    const StreamHandle stream = playing_stream();
    const int discards = server_.discards();
    ASSERT_TRUE(engine_->pause(stream));
    const int64_t target = bytes_of(milliseconds(6000));
    ASSERT_TRUE(engine_->set_position(stream, target));
    // The pause empties the output (what it held of the old place is not heard).
    ASSERT_TRUE(wait_for([&] { return server_.discards() > discards; }));
    const int64_t played = server_.played();
    for (int i = 0; i < 100; ++i) {
        clock_->advance(milliseconds(10));
        std::this_thread::sleep_for(milliseconds(1));
    }
    EXPECT_EQ(server_.played(), played) << "nothing after the pause";
    EXPECT_EQ(engine_->position(stream), target);
    EXPECT_EQ(engine_->state(stream), 3);
    ASSERT_TRUE(engine_->play(stream, false));
    run(300);
    EXPECT_NEAR(ms_of(engine_->position(stream) - target), 300.0, 1.5);
}

}  // namespace
}  // namespace quarvel

#pragma once
// Timed tasks over playback and a running link service (as in playback's tests), with the
// time of day injected, the media player on the null sink with its own manual clock, and MP3
// fixtures made with lame. The clocks are manual: a test moves the time of day and the clocks
// together.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/audio/media_player.h"
#include "platform/audio/playback_clock.h"
#include "server/core/timed_tasks.h"
#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/time_zone.h"
#include "tests/server/playback_fixture.h"

namespace quarvel::testing {

// The task clock, for a test that ticks it at a period of its own.
class TimedTasksPeer {
  public:
    static runtime::Clock& task_clock(TimedTasks& tasks) { return tasks.task_clock_; }
};

class TimedTasksFixture : public PlaybackFixture {
  protected:
    using SystemTime = std::chrono::system_clock::time_point;

    // 2023-11-15 00:00:00 UTC, a Wednesday.
    static constexpr std::time_t kDayZero = 1700006400;

    TimedTasksFixture() {
        AudioOutputOptions output;
        output.choice = AudioOutputChoice::Null;
        output.clock = media_clock_;
        media_ = std::make_unique<MediaPlayer>(queue_.poster(), output);
    }
    ~TimedTasksFixture() override {
        local_songs_.to = nullptr;
        own_tasks_.reset();
        media_.reset();
    }

    // The time of day the tasks fire by: the test moves now_ (and the steady time as the
    // link service's tests do).
    class TaskTime final : public ServerTime {
      public:
        explicit TaskTime(TimedTasksFixture& f) : f_(f) {}
        std::chrono::steady_clock::time_point steady_now() const override {
            return f_.LinkServiceFixture::now_;
        }
        std::chrono::system_clock::time_point wall_now() const override { return f_.now_; }

      private:
        TimedTasksFixture& f_;
    };

    // Made by each test (or its SetUp), once the fixture is complete; playback's skip stops
    // their local songs, as in the program.
    void make_tasks() {
        own_tasks_ =
            std::make_unique<TimedTasks>(view_, *service_, *playback_, *media_, task_time_);
        tasks_ = own_tasks_.get();
        local_songs_.to = tasks_;
    }

    // Local time (UTC here) of day `day` after day zero.
    static SystemTime at(int day, int hour, int minute, double second = 0) {
        const std::time_t whole = kDayZero + day * 86400 + hour * 3600 + minute * 60;
        return std::chrono::system_clock::from_time_t(whole) +
               std::chrono::microseconds(static_cast<long long>(second * 1e6));
    }

    // The task clock's next tick falls at `when` (and every other clock moves as far).
    void tick_at(SystemTime when) {
        const int ms = tasks_ ? tasks_->task_clock().period() : 0;
        now_ = when;
        runtime::test_hooks::advance_clocks(ms > 0 ? ms : 100);
        step();
    }

    // A song stands as the current one, its stream in `state` (StreamState::playing or paused).
    void stand_song(StreamState state) {
        Stream stream = now_stream();
        if (stream == 0) {
            stream = player_->create_stream("http://127.0.0.1/song.mp3");
            globals_.now_playing.stream = stream;
        }
        player_->play(stream, false);
        if (state != StreamState::playing) player_->set_state(stream, state);
    }
    StreamState song_state() { return player_->state(now_stream()); }

    // A copy of a generated tone of `seconds` in the test's own folder.
    std::string tone_file(const std::string& name, double seconds) {
        if (!audio_testing::lame_available()) return {};
        audio_testing::ToneSpec spec;
        spec.seconds = seconds;
        spec.rate = 22050;
        spec.channels = 1;
        const std::string path = folder_.file(name);
        std::error_code error;
        std::filesystem::copy_file(audio_testing::cached_tone_mp3(spec), path,
                                   std::filesystem::copy_options::overwrite_existing, error);
        return error ? std::string() : path;
    }

    // The media player's null sink plays `ms` further.
    void play_media(int ms) { media_clock_->advance(std::chrono::milliseconds(ms)); }
    bool media_in(int state) {
        return audio_testing::wait_for([&] { return media_->state() == state; });
    }

    int period(const runtime::Clock& clock) const { return clock.period(); }

    TimeZone utc_{"UTC0"};
    SystemTime now_ = at(0, 0, 0);
    TaskTime task_time_{*this};
    audio_testing::TempFolder folder_;
    std::shared_ptr<ManualClock> media_clock_ = std::make_shared<ManualClock>();
    std::unique_ptr<MediaPlayer> media_;
    std::unique_ptr<TimedTasks> own_tasks_;  // the tasks make_tasks made
    TimedTasks* tasks_ = nullptr;            // the tasks under test: those, or a program's
};

}  // namespace quarvel::testing

#pragma once
// A sound server of the bench's own whose output it records: what the programs play is what
// the bench hears. Nothing here touches the machine's own sound server: this one listens on a
// socket in the bench's folder and its sinks swallow the sound.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/programs.h"

namespace quarvel::bench {

using SteadyTime = std::chrono::steady_clock::time_point;

// A PulseAudio server of the bench's own with one null sink "rec" (stereo) and two mono sinks
// on its left and right channels, "left" and "right": what a program plays into one of them is
// recorded on that channel of "rec", so both share one time base. "rec" is the default sink.
class PrivateSoundServer {
  public:
    explicit PrivateSoundServer(const std::string& folder);
    bool ok() const { return ok_; }
    // PULSE_SERVER for the programs.
    const std::string& address() const { return address_; }

  private:
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
    bool ok_ = false;
};

// Suspends and resumes a sink of a sound server, as a glitch of that output: what plays into
// it stands still while it is suspended and goes on from there afterwards.
class SinkSwitch {
  public:
    explicit SinkSwitch(const std::string& server_address);
    ~SinkSwitch();
    SinkSwitch(const SinkSwitch&) = delete;
    SinkSwitch& operator=(const SinkSwitch&) = delete;
    bool ok() const { return ok_; }
    // Returns once the sound server has done it; false when it could not.
    bool suspend(const std::string& sink, bool suspended);

  private:
    void* loop_ = nullptr;
    void* context_ = nullptr;
    bool ok_ = false;
};

// Records "rec" (both channels, 44,100 frames a second) from the moment it is made until
// stop().
class Recorder {
  public:
    static constexpr int kRate = 44100;

    explicit Recorder(const std::string& server_address);
    ~Recorder();
    bool ok() const { return ok_; }
    void stop();

    // The samples of one channel (0 left, 1 right), -1..1.
    std::vector<float> channel(int which) const;
    // Frames recorded so far.
    std::size_t frames() const;
    // The first frame at or after `from` in which either channel is louder than `level` (of
    // full scale); none when no such frame has been recorded.
    std::optional<std::size_t> first_sound(std::size_t from, float level) const;

    // Seconds from the first recorded frame to that moment, and the moment a frame was played;
    // exact to about a millisecond once stopped (each stretch of 5 s by its own estimates).
    double seconds_at(SteadyTime time) const;
    SteadyTime time_of(std::size_t frame) const;
    // How far apart the stretches put the first frame: the recording's pace against the
    // steady clock over the whole recording, and the noise of the estimates.
    double drift_ms() const;

  private:
    static constexpr std::size_t kBlockFrames = 5 * kRate;
    void run(void* connection);
    SteadyTime start_near(std::size_t frame) const;  // under mutex_

    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<int16_t> samples_;  // interleaved left, right
    SteadyTime start_{};
    std::vector<SteadyTime> block_starts_;
    bool ok_ = false;
};

}  // namespace quarvel::bench

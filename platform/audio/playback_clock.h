#pragma once
// The time base the null sink plays against. Programs use real time; tests and the
// benchmark swap in a clock they step by hand or one that never makes a sink wait.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace quarvel {

class PlaybackClock {
  public:
    using Duration = std::chrono::nanoseconds;

    virtual ~PlaybackClock() = default;

    virtual Duration now() = 0;

    // Blocks until now() reaches `deadline` or `interrupted` turns true. The predicate is
    // re-checked whenever notify() runs. Returns true when the deadline was reached.
    virtual bool wait_until(Duration deadline, const std::function<bool()>& interrupted) = 0;

    // Wakes every waiter so it re-checks its predicate.
    virtual void notify() = 0;
};

// Real time from the steady clock.
std::shared_ptr<PlaybackClock> make_real_time_clock();

// A clock that is always past every deadline: sinks consume audio as fast as it comes.
std::shared_ptr<PlaybackClock> make_unpaced_clock();

// A clock that stands still until advance() moves it; for tests that must not wait.
class ManualClock : public PlaybackClock {
  public:
    Duration now() override;
    bool wait_until(Duration deadline, const std::function<bool()>& interrupted) override;
    void notify() override;

    void advance(Duration step);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Duration now_{0};
};

}  // namespace quarvel

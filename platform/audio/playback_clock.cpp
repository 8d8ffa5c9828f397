#include "platform/audio/playback_clock.h"

namespace quarvel {
namespace {

class RealTimeClock : public PlaybackClock {
  public:
    Duration now() override {
        return std::chrono::duration_cast<Duration>(
            std::chrono::steady_clock::now().time_since_epoch());
    }

    bool wait_until(Duration deadline, const std::function<bool()>& interrupted) override {
        std::unique_lock lock(mutex_);
        const std::chrono::steady_clock::time_point until(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline));
        while (!interrupted()) {
            if (changed_.wait_until(lock, until) == std::cv_status::timeout) {
                return !interrupted();
            }
        }
        return false;
    }

    void notify() override {
        // Taking the lock orders the caller's flag store before a waiter's re-check.
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

class UnpacedClock : public RealTimeClock {
  public:
    bool wait_until(Duration, const std::function<bool()>& interrupted) override {
        return !interrupted();
    }
};

}  // namespace

std::shared_ptr<PlaybackClock> make_real_time_clock() {
    return std::make_shared<RealTimeClock>();
}

std::shared_ptr<PlaybackClock> make_unpaced_clock() {
    return std::make_shared<UnpacedClock>();
}

PlaybackClock::Duration ManualClock::now() {
    std::lock_guard lock(mutex_);
    return now_;
}

bool ManualClock::wait_until(Duration deadline, const std::function<bool()>& interrupted) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return now_ >= deadline || interrupted(); });
    return !interrupted();
}

void ManualClock::notify() {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

void ManualClock::advance(Duration step) {
    std::lock_guard lock(mutex_);
    now_ += step;
    changed_.notify_all();
}

}  // namespace quarvel

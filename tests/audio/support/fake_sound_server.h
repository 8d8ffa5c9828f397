#pragma once
// A sound server of the tests' own on a clock they move, in place of PulseAudio: it holds up to
// its latency of sound, plays what it holds at the clock's pace, and says how much it holds (off
// by as much as a test tells it to). It can stand still for a while, as an output glitches, and
// it keeps every sample it played, for a test to listen to. The engine treats it as a sound
// server (AudioOutputOptions::sink_maker); what it says is heard is what the engine steers by.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/audio/audio_sink.h"
#include "platform/audio/playback_clock.h"

namespace quarvel::audio_testing {

class FakeSoundServer {
  public:
    FakeSoundServer(std::shared_ptr<ManualClock> clock, std::chrono::milliseconds latency)
        : clock_(std::move(clock)), latency_(latency) {}

    // Every stream of an engine made with this plays into a sink of this server; the one made
    // last is the one the calls below look at. The maker may outlive this object.
    SinkMaker maker() {
        return
            [latest = latest_, clock = clock_, latency = latency_](
                const audio_detail::PcmFormat& format) -> std::unique_ptr<audio_detail::AudioSink> {
                auto state = std::make_shared<State>(clock, format, latency);
                {
                    std::lock_guard lock(latest->mutex);
                    latest->state = state;
                }
                return std::make_unique<Sink>(state);
            };
    }

    // The output stops taking sound (a glitch) and goes on where it stopped.
    void stand_still(bool still) {
        if (auto s = latest()) s->stand_still(still);
    }
    // What the output says it holds is this much more (or less) than it does.
    void misreport(std::chrono::milliseconds by) {
        if (auto s = latest()) s->misreport(by);
    }
    // The writer waits for room, the clock has to move before it can go on: what the output
    // holds, has played and says are all as of now.
    bool settled() {
        auto s = latest();
        return s && s->settled();
    }
    // Bytes played since the sink was made, every sample kept in order; and how often what it
    // held was dropped (a seek, a pause).
    std::int64_t played() {
        auto s = latest();
        return s ? s->played() : 0;
    }
    std::vector<std::int16_t> samples() {
        auto s = latest();
        return s ? s->samples() : std::vector<std::int16_t>{};
    }
    int discards() {
        auto s = latest();
        return s ? s->discards() : 0;
    }

  private:
    class State {
      public:
        State(std::shared_ptr<ManualClock> clock, const audio_detail::PcmFormat& format,
              std::chrono::milliseconds latency)
            : clock_(std::move(clock)), format_(format), capacity_(format.bytes_for(latency)) {
            last_ = clock_->now();
        }

        bool write(const char* data, size_t size) {
            std::unique_lock lock(mutex_);
            for (;;) {
                if (interrupted_) return false;
                catch_up();
                const auto need = static_cast<std::int64_t>(queue_.size() + size) - capacity_;
                if (need <= 0) {
                    queue_.insert(queue_.end(), data, data + size);
                    taken_ += static_cast<std::int64_t>(size);
                    return true;
                }
                // The sound server takes the rest once it has played enough to make room.
                deadline_ = still_
                                ? PlaybackClock::Duration::max()
                                : clock_->now() + format_.duration_of(need + format_.frame_bytes());
                waiting_ = true;
                lock.unlock();
                clock_->wait_until(deadline_,
                                   [this] { return interrupted_.load() || poked_.load(); });
                lock.lock();
                waiting_ = false;
                poked_ = false;
            }
        }
        void interrupt() {
            interrupted_ = true;
            clock_->notify();
        }
        void clear_interrupt() { interrupted_ = false; }
        audio_detail::AudioSink::Account account() {
            std::lock_guard lock(mutex_);
            catch_up();
            return {
                std::max<std::int64_t>(0, static_cast<std::int64_t>(queue_.size()) + misreport_),
                taken_};
        }
        void discard() {
            std::lock_guard lock(mutex_);
            catch_up();
            queue_.clear();
            ++discards_;
        }
        void drain() {
            std::unique_lock lock(mutex_);
            for (;;) {
                catch_up();
                if (queue_.empty() || interrupted_) return;
                const auto until = clock_->now() + format_.duration_of(static_cast<std::int64_t>(
                                                       queue_.size() + format_.frame_bytes()));
                lock.unlock();
                clock_->wait_until(still_ ? PlaybackClock::Duration::max() : until,
                                   [this] { return interrupted_.load() || poked_.load(); });
                lock.lock();
                poked_ = false;
            }
        }
        void stand_still(bool still) {
            {
                std::lock_guard lock(mutex_);
                catch_up();
                still_ = still;
                poked_ = true;
            }
            clock_->notify();
        }
        void misreport(std::chrono::milliseconds by) {
            std::lock_guard lock(mutex_);
            misreport_ = format_.bytes_for(by);
        }
        bool settled() {
            std::lock_guard lock(mutex_);
            return waiting_ && !poked_ && (still_ || deadline_ > clock_->now());
        }
        std::int64_t played() {
            std::lock_guard lock(mutex_);
            catch_up();
            return played_;
        }
        std::vector<std::int16_t> samples() {
            std::lock_guard lock(mutex_);
            catch_up();
            return samples_;
        }
        int discards() {
            std::lock_guard lock(mutex_);
            return discards_;
        }

      private:
        // Plays what the clock says has been played since last asked. An empty output plays
        // nothing and saves no time up.
        void catch_up() {
            const PlaybackClock::Duration now = clock_->now();
            if (still_ || queue_.empty()) {
                credit_ = {};
                last_ = now;
                return;
            }
            credit_ += now - last_;
            last_ = now;
            const std::int64_t frames = format_.bytes_for(credit_) / format_.frame_bytes();
            const std::int64_t bytes = std::min<std::int64_t>(
                frames * format_.frame_bytes(), static_cast<std::int64_t>(queue_.size()));
            credit_ -= format_.duration_of(bytes);
            if (bytes == static_cast<std::int64_t>(queue_.size())) credit_ = {};
            for (std::int64_t i = 0; i + 1 < bytes; i += 2) {
                std::int16_t v = 0;
                const char pair[2] = {queue_[static_cast<size_t>(i)],
                                      queue_[static_cast<size_t>(i + 1)]};
                std::memcpy(&v, pair, 2);
                samples_.push_back(v);
            }
            queue_.erase(queue_.begin(), queue_.begin() + bytes);
            played_ += bytes;
        }

        std::shared_ptr<ManualClock> clock_;
        const audio_detail::PcmFormat format_;
        const std::int64_t capacity_;
        std::mutex mutex_;
        std::deque<char> queue_;
        std::vector<std::int16_t> samples_;
        std::int64_t played_ = 0;
        std::int64_t taken_ = 0;
        std::int64_t misreport_ = 0;
        PlaybackClock::Duration last_{};
        PlaybackClock::Duration credit_{};
        PlaybackClock::Duration deadline_{};
        bool still_ = false;
        bool waiting_ = false;
        int discards_ = 0;
        std::atomic<bool> interrupted_{false};
        std::atomic<bool> poked_{false};
    };

    class Sink : public audio_detail::AudioSink {
      public:
        explicit Sink(std::shared_ptr<State> state) : state_(std::move(state)) {}
        bool write(const char* data, size_t size) override { return state_->write(data, size); }
        void interrupt() override { state_->interrupt(); }
        void clear_interrupt() override { state_->clear_interrupt(); }
        void restart_timeline(PlaybackClock::Duration) override {}
        void discard() override { state_->discard(); }
        void drain() override { state_->drain(); }
        Account account() override { return state_->account(); }

      private:
        std::shared_ptr<State> state_;
    };

    struct Latest {
        std::mutex mutex;
        std::shared_ptr<State> state;
    };

    std::shared_ptr<State> latest() {
        std::lock_guard lock(latest_->mutex);
        return latest_->state;
    }

    std::shared_ptr<ManualClock> clock_;
    std::chrono::milliseconds latency_;
    std::shared_ptr<Latest> latest_ = std::make_shared<Latest>();
};

}  // namespace quarvel::audio_testing

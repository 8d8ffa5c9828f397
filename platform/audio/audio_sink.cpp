#include "platform/audio/audio_sink.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/audio/pulse_sink.h"

namespace quarvel::audio_detail {
namespace {

// Consumes audio at the pace of its clock, so positions and states behave as on a
// sound card even where there is none.
class NullSink : public AudioSink {
  public:
    NullSink(std::shared_ptr<PlaybackClock> clock, const PcmFormat& format)
        : clock_(std::move(clock)), format_(format) {}

    bool write(const char*, size_t size) override {
        if (interrupted_.load()) return false;
        if (!started_) restart_timeline(clock_->now());
        const int64_t total = played_ + static_cast<int64_t>(size);
        const bool reached = clock_->wait_until(base_ + format_.duration_of(total),
                                                [this] { return interrupted_.load(); });
        if (reached) {
            played_ += static_cast<int64_t>(size);
            taken_ += static_cast<int64_t>(size);
        }
        return reached;
    }

    void interrupt() override {
        interrupted_.store(true);
        clock_->notify();
    }

    void clear_interrupt() override { interrupted_.store(false); }

    void restart_timeline(PlaybackClock::Duration start) override {
        base_ = start;
        played_ = 0;
        started_ = true;
    }

    void discard() override {}
    void drain() override {}
    Account account() override { return Account{0, taken_.load()}; }

  private:
    std::shared_ptr<PlaybackClock> clock_;
    const PcmFormat format_;
    std::atomic<bool> interrupted_{false};
    bool started_ = false;
    PlaybackClock::Duration base_{0};
    int64_t played_ = 0;
    std::atomic<int64_t> taken_{0};
};

AudioOutputChoice resolve(AudioOutputChoice choice) {
    if (choice != AudioOutputChoice::FromEnvironment) return choice;
    const char* value = std::getenv("QUARVEL_AUDIO_SINK");
    const std::string text = value == nullptr ? "" : value;
    if (text == "null") return AudioOutputChoice::Null;
    if (text == "pulse") return AudioOutputChoice::SoundServer;
    return AudioOutputChoice::Automatic;
}

}  // namespace

bool choose_sink(const AudioOutputOptions& options, int device, SinkKind& kind, bool& fell_back) {
    fell_back = false;
    if (options.sink_maker) {
        kind = SinkKind::SoundServer;
        return true;
    }
    const AudioOutputChoice choice = resolve(options.choice);
    // Device 0 is the "no sound" device: it plays in silence at real pace.
    if (choice == AudioOutputChoice::Null || device == 0) {
        kind = SinkKind::Null;
        return true;
    }
    if (choice == AudioOutputChoice::SoundServer || device > 0) {
        kind = SinkKind::SoundServer;
        return pulse_answers(options);
    }
    kind = pulse_answers(options) ? SinkKind::SoundServer : SinkKind::Null;
    fell_back = kind == SinkKind::Null;
    return true;
}

std::unique_ptr<AudioSink> open_sink(SinkKind kind, const AudioOutputOptions& options,
                                     const std::shared_ptr<PlaybackClock>& clock,
                                     const PcmFormat& format) {
    if (format.rate <= 0 || format.channels <= 0) return nullptr;
    if (options.sink_maker) return options.sink_maker(format);
    if (kind == SinkKind::SoundServer) return open_pulse_sink(options, format);
    return std::make_unique<NullSink>(clock, format);
}

}  // namespace quarvel::audio_detail

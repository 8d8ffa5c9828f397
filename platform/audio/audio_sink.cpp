/*
 * Picks and builds the output each stream plays into. choose_sink runs once per init: it turns the
 * options, QUARVEL_AUDIO_SINK and the device number into a sink kind, probing the sound server
 * when that kind might be used and keeping its refusal as text. open_sink later builds one sink
 * per stream from that kind, and a test's sink_maker overrides both steps. The null sink paces its
 * writes by a shared PlaybackClock, so positions and states advance in real time even without a
 * sound card.
 */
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

    // Blocks until the clock reaches base_ plus the duration of everything played so far, this
    // write included. For example, at 44100 Hz stereo with played_ 0, a 4608-byte write waits
    // until base_ plus about 26.1 ms.
    bool write(const char*, size_t size) override {
        if (interrupted_.load()) return false;
        // A first write with no restart_timeline before it starts the timeline now.
        if (!started_) restart_timeline(clock_->now());
        const int64_t total = played_ + static_cast<int64_t>(size);
        const bool reached = clock_->wait_until(base_ + format_.duration_of(total),
                                                [this] { return interrupted_.load(); });
        // An interrupted wait counts none of the bytes, so the next write is timed as if this one
        // never happened.
        if (reached) {
            played_ += static_cast<int64_t>(size);
            taken_ += static_cast<int64_t>(size);
        }
        return reached;
    }

    void interrupt() override {
        interrupted_.store(true);
        // Wakes wait_until so its predicate sees the flag at once instead of at the deadline.
        clock_->notify();
    }

    void clear_interrupt() override { interrupted_.store(false); }

    void restart_timeline(PlaybackClock::Duration start) override {
        // Only the timeline resets; a pending interrupt stays until clear_interrupt.
        base_ = start;
        played_ = 0;
        started_ = true;
    }

    void discard() override {}
    void drain() override {}
    // unheard is 0 because bytes are counted only once their time has passed.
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

// Whether the sound server takes a stream; when not, `why` says which server and what it
// answered.
bool sound_server_answers(const AudioOutputOptions& options, std::string& why) {
    const char* named = std::getenv("PULSE_SERVER");
    // The server's name is used only in the message: the options win over PULSE_SERVER, and it is
    // empty when neither gives one.
    const std::string server =
        !options.server.empty() ? options.server : (named && *named ? named : "");
    const std::string which = server.empty() ? "" : " " + server;
    std::string reason;
    if (pulse_answers(options, reason)) {
        why.clear();
        return true;
    }
#ifdef QUARVEL_HAVE_PULSE
    why = "没有声音服务（PulseAudio" + which + "）应答：" + reason;
#else
    why = "本程序构建时没有PulseAudio（libpulse-dev），无法使用声音服务" + which;
#endif
    return false;
}

constexpr const char* kSinkVariable = "QUARVEL_AUDIO_SINK";

std::string sink_setting() {
    const char* value = std::getenv(kSinkVariable);
    return value == nullptr ? "" : value;
}

AudioOutputChoice resolve(AudioOutputChoice choice) {
    if (choice != AudioOutputChoice::FromEnvironment) return choice;
    const std::string text = sink_setting();
    if (text == "null") return AudioOutputChoice::Null;
    if (text == "pulse") return AudioOutputChoice::SoundServer;
    // Any other value, including an unknown one, means automatic.
    return AudioOutputChoice::Automatic;
}

}  // namespace

bool choose_sink(const AudioOutputOptions& options, int device, SinkKind& kind, bool& fell_back,
                 std::string& why) {
    fell_back = false;
    why.clear();
    // A test sink counts as a sound server without any probe, so init never fails for it.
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
    // A positive device forces the sound server even in automatic mode; kind stays SoundServer
    // when it does not answer, and init fails.
    if (choice == AudioOutputChoice::SoundServer || device > 0) {
        kind = SinkKind::SoundServer;
        return sound_server_answers(options, why);
    }
    // Automatic mode still succeeds when the server is silent, keeping the reason in why.
    kind = sound_server_answers(options, why) ? SinkKind::SoundServer : SinkKind::Null;
    fell_back = kind == SinkKind::Null;
    return true;
}

std::unique_ptr<AudioSink> open_sink(SinkKind kind, const AudioOutputOptions& options,
                                     const std::shared_ptr<PlaybackClock>& clock,
                                     const PcmFormat& format) {
    // Zero rate or channels would divide by zero in duration_of, so no sink is made.
    if (format.rate <= 0 || format.channels <= 0) return nullptr;
    if (options.sink_maker) return options.sink_maker(format);
    if (kind == SinkKind::SoundServer) return open_pulse_sink(options, format);
    return std::make_unique<NullSink>(clock, format);
}

}  // namespace quarvel::audio_detail

namespace quarvel {

std::string audio_sink_setting_problem() {
    const std::string text = audio_detail::sink_setting();
    if (text.empty() || text == "null" || text == "pulse") return {};
    return std::string(audio_detail::kSinkVariable) + "=" + text +
           " 无法识别（可用的值：pulse、null），按未设置处理";
}

}  // namespace quarvel

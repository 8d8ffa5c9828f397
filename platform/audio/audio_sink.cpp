#include "platform/audio/audio_sink.h"

#include <atomic>
#include <cstdlib>
#include <string>

#ifdef QUARVEL_HAVE_PULSE
#include <pulse/error.h>
#include <pulse/simple.h>
#endif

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
        if (reached) played_ += static_cast<int64_t>(size);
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
    int64_t queued_bytes() override { return 0; }

  private:
    std::shared_ptr<PlaybackClock> clock_;
    const PcmFormat format_;
    std::atomic<bool> interrupted_{false};
    bool started_ = false;
    PlaybackClock::Duration base_{0};
    int64_t played_ = 0;
};

#ifdef QUARVEL_HAVE_PULSE
// Target of about 100 ms queued in the server: short enough that pause and seek feel
// immediate, long enough not to underrun on a busy machine.
constexpr pa_usec_t kQueuedTarget = 100'000;

pa_simple* open_pulse(const AudioOutputOptions& options, const PcmFormat& format,
                      int* error_out = nullptr) {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = static_cast<uint32_t>(format.rate);
    spec.channels = static_cast<uint8_t>(format.channels);
    if (!pa_sample_spec_valid(&spec)) return nullptr;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kQueuedTarget, &spec));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    pa_simple* connection = pa_simple_new(options.server.empty() ? nullptr : options.server.c_str(),
                                          options.application_name.c_str(), PA_STREAM_PLAYBACK,
                                          nullptr, "music", &spec, nullptr, &attr, &error);
    if (error_out) *error_out = error;
    return connection;
}

class PulseSink : public AudioSink {
  public:
    PulseSink(pa_simple* connection, const PcmFormat& format)
        : connection_(connection), bytes_per_second_(format.bytes_per_second()) {}
    ~PulseSink() override { pa_simple_free(connection_); }

    bool write(const char* data, size_t size) override {
        if (interrupted_.load()) return false;
        int error = 0;
        // A write fails only when the server went away; the audio is then lost either way.
        pa_simple_write(connection_, data, size, &error);
        return true;
    }

    void interrupt() override { interrupted_.store(true); }
    void clear_interrupt() override { interrupted_.store(false); }
    void restart_timeline(PlaybackClock::Duration) override {}

    void discard() override {
        int error = 0;
        pa_simple_flush(connection_, &error);
    }

    void drain() override {
        int error = 0;
        pa_simple_drain(connection_, &error);
    }

    int64_t queued_bytes() override {
        int error = 0;
        const pa_usec_t latency = pa_simple_get_latency(connection_, &error);
        if (latency == static_cast<pa_usec_t>(-1)) return 0;
        return static_cast<int64_t>(latency) * bytes_per_second_ / 1'000'000;
    }

  private:
    pa_simple* connection_;
    int64_t bytes_per_second_;
    std::atomic<bool> interrupted_{false};
};
#endif

// Whether the sound server takes a stream; when not, `why` says which server and what it
// answered.
bool sound_server_answers(const AudioOutputOptions& options, std::string& why) {
    const char* named = std::getenv("PULSE_SERVER");
    const std::string server =
        !options.server.empty() ? options.server : (named && *named ? named : "");
    const std::string which = server.empty() ? "" : " " + server;
#ifdef QUARVEL_HAVE_PULSE
    int error = 0;
    pa_simple* probe = open_pulse(options, PcmFormat{44100, 2}, &error);
    if (probe == nullptr) {
        why = "没有声音服务（PulseAudio" + which + "）应答：" + pa_strerror(error);
        return false;
    }
    pa_simple_free(probe);
    why.clear();
    return true;
#else
    (void)options;
    why = "本程序构建时没有PulseAudio（libpulse-dev），无法使用声音服务" + which;
    return false;
#endif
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
    return AudioOutputChoice::Automatic;
}

}  // namespace

bool choose_sink(const AudioOutputOptions& options, int device, SinkKind& kind, bool& fell_back,
                 std::string& why) {
    const AudioOutputChoice choice = resolve(options.choice);
    fell_back = false;
    why.clear();
    // Device 0 is the "no sound" device: it plays in silence at real pace.
    if (choice == AudioOutputChoice::Null || device == 0) {
        kind = SinkKind::Null;
        return true;
    }
    if (choice == AudioOutputChoice::SoundServer || device > 0) {
        kind = SinkKind::SoundServer;
        return sound_server_answers(options, why);
    }
    kind = sound_server_answers(options, why) ? SinkKind::SoundServer : SinkKind::Null;
    fell_back = kind == SinkKind::Null;
    return true;
}

std::unique_ptr<AudioSink> open_sink(SinkKind kind, const AudioOutputOptions& options,
                                     const std::shared_ptr<PlaybackClock>& clock,
                                     const PcmFormat& format) {
    if (format.rate <= 0 || format.channels <= 0) return nullptr;
#ifdef QUARVEL_HAVE_PULSE
    if (kind == SinkKind::SoundServer) {
        pa_simple* connection = open_pulse(options, format);
        if (connection == nullptr) return nullptr;
        return std::make_unique<PulseSink>(connection, format);
    }
#else
    if (kind == SinkKind::SoundServer) return nullptr;
    (void)options;
#endif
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

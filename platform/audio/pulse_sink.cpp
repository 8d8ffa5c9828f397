#include "platform/audio/pulse_sink.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#ifdef QUARVEL_HAVE_PULSE
#include <pulse/pulseaudio.h>
#endif

namespace quarvel::audio_detail {

#ifdef QUARVEL_HAVE_PULSE
namespace {

// Target of about 500 ms queued in the server: a busy machine may keep the writer from its
// turn for a few hundred milliseconds, and the sound would stop and slip. Pause and seek do
// not wait for it: they empty the server's queue.
constexpr pa_usec_t kQueuedTarget = 500'000;
// The server starts to play a stream (at first, after a flush or after it ran dry) once it
// holds this much: less than one write, so the sound begins with the first bytes even when
// they come slowly, where the landing expects it.
constexpr pa_usec_t kStartWith = 20'000;
// A timing report of the server older than this is asked for anew when the writer has written
// or a caller asks what is heard.
constexpr pa_usec_t kFreshTiming = 20'000;

void wake(void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

class LoopLock {
  public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    pa_threaded_mainloop* loop_;
};

// What is heard is worked out from the server's own timing reports: where it read the stream
// and how much its device still held at the moment the report was made, played on since by
// the clock while the stream plays. The client library's smoothed estimate drifts from that by
// tens of milliseconds for seconds after a flush or an underrun on a busy machine, and a
// player that keeps in step by it would follow the drift.
class PulseSink : public AudioSink {
  public:
    explicit PulseSink(const PcmFormat& format) : format_(format) {}
    ~PulseSink() override { close(); }
    PulseSink(const PulseSink&) = delete;
    PulseSink& operator=(const PulseSink&) = delete;

    bool open(const AudioOutputOptions& options) {
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_S16LE;
        spec.rate = static_cast<uint32_t>(format_.rate);
        spec.channels = static_cast<uint8_t>(format_.channels);
        if (!pa_sample_spec_valid(&spec)) return false;
        loop_ = pa_threaded_mainloop_new();
        if (loop_ == nullptr) return false;
        context_ =
            pa_context_new(pa_threaded_mainloop_get_api(loop_), options.application_name.c_str());
        if (context_ == nullptr) return false;
        pa_context_set_state_callback(
            context_, [](pa_context*, void* loop) { wake(loop); }, loop_);
        if (pa_threaded_mainloop_start(loop_) < 0) return false;
        LoopLock lock(loop_);
        if (pa_context_connect(context_, options.server.empty() ? nullptr : options.server.c_str(),
                               PA_CONTEXT_NOFLAGS, nullptr) < 0) {
            return false;
        }
        if (!wait_ready([this] {
                const pa_context_state_t state = pa_context_get_state(context_);
                return state == PA_CONTEXT_READY   ? Ready::yes
                       : PA_CONTEXT_IS_GOOD(state) ? Ready::not_yet
                                                   : Ready::never;
            })) {
            return false;
        }
        stream_ = pa_stream_new(context_, "music", &spec, nullptr);
        if (stream_ == nullptr) return false;
        pa_stream_set_state_callback(
            stream_, [](pa_stream*, void* loop) { wake(loop); }, loop_);
        pa_stream_set_write_callback(
            stream_, [](pa_stream*, size_t, void* loop) { wake(loop); }, loop_);
        pa_stream_set_latency_update_callback(
            stream_, [](pa_stream*, void* loop) { wake(loop); }, loop_);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kQueuedTarget, &spec));
        attr.prebuf = static_cast<uint32_t>(pa_usec_to_bytes(kStartWith, &spec));
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(-1);
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
            return false;
        }
        if (!wait_ready([this] {
                const pa_stream_state_t state = pa_stream_get_state(stream_);
                return state == PA_STREAM_READY   ? Ready::yes
                       : PA_STREAM_IS_GOOD(state) ? Ready::not_yet
                                                  : Ready::never;
            })) {
            return false;
        }
        learn_write_index();
        return true;
    }

    // Why open() failed, as the sound server library says it.
    int error() const {
        if (context_ == nullptr) return PA_ERR_INTERNAL;
        LoopLock lock(loop_);
        return pa_context_errno(context_);
    }

    bool write(const char* data, size_t size) override {
        if (interrupted_.load()) return false;
        LoopLock lock(loop_);
        while (size > 0 && healthy()) {
            const size_t room = pa_stream_writable_size(stream_);
            if (room == static_cast<size_t>(-1)) break;
            if (room == 0) {
                // A pause, seek or stop does not wait for room that may never come (a
                // suspended output).
                if (interrupted_.load()) return false;
                pa_threaded_mainloop_wait(loop_);
                continue;
            }
            const size_t piece = std::min(room, size);
            // A write fails only when the server went away; the audio is then lost either way.
            if (pa_stream_write(stream_, data, piece, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
            data += piece;
            size -= piece;
            taken_ += static_cast<int64_t>(piece);
        }
        ask_timing();
        return true;
    }

    void interrupt() override {
        interrupted_.store(true);
        LoopLock lock(loop_);
        pa_threaded_mainloop_signal(loop_, 0);
    }
    void clear_interrupt() override { interrupted_.store(false); }
    void restart_timeline(PlaybackClock::Duration) override {}

    void discard() override {
        LoopLock lock(loop_);
        if (!healthy()) return;
        wait_for(pa_stream_flush(
            stream_, [](pa_stream*, int, void* loop) { wake(loop); }, loop_));
        // The flush moved the server's write index back to where it reads.
        learn_write_index();
    }

    void drain() override {
        LoopLock lock(loop_);
        if (!healthy()) return;
        pa_operation* operation = pa_stream_drain(
            stream_, [](pa_stream*, int, void* loop) { wake(loop); }, loop_);
        if (operation == nullptr) return;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && healthy() &&
               !interrupted_.load()) {
            pa_threaded_mainloop_wait(loop_);
        }
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            pa_operation_cancel(operation);
        }
        pa_operation_unref(operation);
    }

    Account account() override {
        LoopLock lock(loop_);
        if (!healthy()) return Account{0, taken_};
        ask_timing();
        const pa_timing_info* info = pa_stream_get_timing_info(stream_);
        if (info == nullptr || info->read_index_corrupt) return Account{last_unheard_, taken_};
        // The server's write index is where this sink put it: what it wrote since it last
        // learned it. The client library's own count of it goes astray when many writes pass
        // between two timing reports.
        const int64_t written = base_ + taken_;
        // Where the device was in the stream when the report was made, and on from there while
        // the stream plays (not while it waits to fill up again, nor while the output is
        // suspended).
        int64_t heard = info->read_index - bytes_in(info->sink_usec);
        if (info->playing != 0 && pa_stream_is_suspended(stream_) != 1 &&
            pa_stream_is_corked(stream_) != 1) {
            timeval now{};
            pa_gettimeofday(&now);
            if (pa_timeval_cmp(&now, &info->timestamp) > 0) {
                heard += bytes_in(pa_timeval_diff(&now, &info->timestamp));
            }
        }
        heard = std::min<int64_t>(heard, written);
        last_unheard_ = std::max<int64_t>(0, written - heard);
        return Account{last_unheard_, taken_};
    }

  private:
    enum class Ready { not_yet, yes, never };

    // Waits on the loop (its lock held) until the connection or the stream is ready; false
    // when it never will be.
    template <typename State>
    bool wait_ready(State state) {
        for (;;) {
            const Ready ready = state();
            if (ready != Ready::not_yet) return ready == Ready::yes;
            pa_threaded_mainloop_wait(loop_);
        }
    }

    bool healthy() const {
        return pa_context_get_state(context_) == PA_CONTEXT_READY &&
               pa_stream_get_state(stream_) == PA_STREAM_READY;
    }

    int64_t bytes_in(pa_usec_t usec) const {
        const auto frames = static_cast<int64_t>(usec) / 1'000'000 * format_.rate +
                            static_cast<int64_t>(usec) % 1'000'000 * format_.rate / 1'000'000;
        return frames * format_.frame_bytes();
    }

    // Waits until the server has carried the operation out (or went away).
    void wait_for(pa_operation* operation) {
        if (operation == nullptr) return;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && healthy()) {
            pa_threaded_mainloop_wait(loop_);
        }
        pa_operation_unref(operation);
    }

    // Asks for a new timing report unless one is on its way or the last is fresh.
    void ask_timing() {
        if (timing_ != nullptr) {
            if (pa_operation_get_state(timing_) == PA_OPERATION_RUNNING) return;
            pa_operation_unref(timing_);
            timing_ = nullptr;
        }
        const pa_timing_info* info = pa_stream_get_timing_info(stream_);
        if (info != nullptr && !info->read_index_corrupt &&
            pa_timeval_age(&info->timestamp) < kFreshTiming) {
            return;
        }
        timing_ = pa_stream_update_timing_info(
            stream_, [](pa_stream*, int, void* loop) { wake(loop); }, loop_);
    }

    // Asks the server where its write index is now (no write under way), against what this
    // sink has taken so far.
    void learn_write_index() {
        drop_timing_request();
        wait_for(pa_stream_update_timing_info(
            stream_, [](pa_stream*, int, void* loop) { wake(loop); }, loop_));
        const pa_timing_info* info = pa_stream_get_timing_info(stream_);
        if (info != nullptr && !info->write_index_corrupt) base_ = info->write_index - taken_;
    }

    void drop_timing_request() {
        if (timing_ == nullptr) return;
        pa_operation_unref(timing_);
        timing_ = nullptr;
    }

    void close() {
        if (loop_ != nullptr) pa_threaded_mainloop_stop(loop_);
        drop_timing_request();
        if (stream_ != nullptr) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (context_ != nullptr) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_ != nullptr) pa_threaded_mainloop_free(loop_);
    }

    const PcmFormat format_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    // Under the loop's lock: a timing request on its way, the bytes taken so far, and the last
    // answer (for a moment after a flush the server's indices are unknown).
    pa_operation* timing_ = nullptr;
    int64_t taken_ = 0;
    int64_t base_ = 0;  // the server's write index less what this sink has taken
    int64_t last_unheard_ = 0;
    std::atomic<bool> interrupted_{false};
};

}  // namespace

bool pulse_answers(const AudioOutputOptions& options, std::string& why) {
    PulseSink probe(PcmFormat{44100, 2});
    if (probe.open(options)) return true;
    why = pa_strerror(probe.error());
    return false;
}

std::unique_ptr<AudioSink> open_pulse_sink(const AudioOutputOptions& options,
                                           const PcmFormat& format) {
    auto sink = std::make_unique<PulseSink>(format);
    if (!sink->open(options)) return nullptr;
    return sink;
}

#else

bool pulse_answers(const AudioOutputOptions&, std::string& why) {
    why = "no PulseAudio in this build";
    return false;
}

std::unique_ptr<AudioSink> open_pulse_sink(const AudioOutputOptions&, const PcmFormat&) {
    return nullptr;
}

#endif

}  // namespace quarvel::audio_detail

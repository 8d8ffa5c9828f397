#pragma once
// Internal: one output for one stream's 16-bit PCM, at the stream's own rate and channels.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/audio_output.h"

namespace quarvel::audio_detail {

struct PcmFormat {
    int rate = 0;
    int channels = 0;
    int64_t bytes_per_second() const { return int64_t{rate} * channels * 2; }
    int frame_bytes() const { return channels * 2; }

    // Bytes played in that much time (whole sample frames), and back. The stream and the null
    // sink must agree on both, or the sound lands off its anchor. Seconds and the rest apart,
    // so the nanoseconds never overflow 64 bits.
    int64_t bytes_for(PlaybackClock::Duration time) const {
        const int64_t ns = time.count();
        const int64_t frames =
            ns / 1'000'000'000 * rate + ns % 1'000'000'000 * rate / 1'000'000'000;
        return frames * frame_bytes();
    }
    PlaybackClock::Duration duration_of(int64_t bytes) const {
        const int64_t frames = bytes / frame_bytes();
        return PlaybackClock::Duration(frames / rate * 1'000'000'000 +
                                       frames % rate * 1'000'000'000 / rate);
    }
};

class AudioSink {
  public:
    virtual ~AudioSink() = default;

    // Plays `size` bytes and returns once they are played or queued; false when
    // interrupt() cut the wait short, in which case none of them count as played.
    virtual bool write(const char* data, size_t size) = 0;

    // Makes a blocked write return false; stays in force until clear_interrupt().
    virtual void interrupt() = 0;
    virtual void clear_interrupt() = 0;

    // Playback starts anew at clock time `start` (after a start, pause, seek or a wait
    // for data): the next bytes are due from then on.
    virtual void restart_timeline(PlaybackClock::Duration start) = 0;

    // Drops what is queued but not yet heard (stop, seek).
    virtual void discard() = 0;

    // Plays out what is queued (end of the stream).
    virtual void drain() = 0;

    // What the sink has taken since it was made (of a write under way too) and how much of
    // that is not heard yet. May be asked from another thread while a write is under way: a
    // caller that counts what its writes handed over tells the bytes of a write still under way
    // by the difference.
    struct Account {
        int64_t unheard = 0;
        int64_t taken = 0;
    };
    virtual Account account() = 0;
};

enum class SinkKind { Null, SoundServer };

// Decides the sink kind for an init call; false when no output can be had. `fell_back` is
// set when automatic mode took the null sink because no sound server answered; `why` then, and
// when no output could be had, says why the sound server could not be used (else empty).
bool choose_sink(const AudioOutputOptions& options, int device, SinkKind& kind, bool& fell_back,
                 std::string& why);

std::unique_ptr<AudioSink> open_sink(SinkKind kind, const AudioOutputOptions& options,
                                     const std::shared_ptr<PlaybackClock>& clock,
                                     const PcmFormat& format);

}  // namespace quarvel::audio_detail

#pragma once
// Internal: one playing stream - its decoder, its output and the thread that moves audio
// from one to the other. Every method may be called from any thread.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_sink.h"
#include "platform/audio/byte_source.h"
#include "platform/audio/mp3_decoder.h"

namespace quarvel::audio_detail {

// Shared by all streams of an engine.
struct EngineOutput {
    SinkKind kind = SinkKind::Null;
    bool fell_back = false;  // the null sink only because no sound server answered
    AudioOutputOptions options;
    std::shared_ptr<PlaybackClock> clock;
    std::atomic<float> volume{1.0f};
};

class AudioStream {
  public:
    AudioStream(std::shared_ptr<ByteSource> source, std::unique_ptr<Mp3Decoder> decoder,
                std::shared_ptr<EngineOutput> output);
    ~AudioStream();

    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    bool play(bool restart);
    bool pause();
    bool stop();
    // 0 stopped, 1 playing, 2 stalled waiting for data, 3 paused.
    int state();
    int64_t position();
    int64_t length();
    bool set_position(int64_t bytes);
    const PcmFormat& format() const { return format_; }
    std::string id3v1_tag();
    // 128 magnitudes of the last 256 samples heard.
    void fft256(float* out);
    // Runs on the stream's own thread when playback reaches the end.
    void set_end_callback(std::function<void()> callback);
    // Keeping time: after the stream waited for bytes in the middle of playing, it goes on
    // where it would be had it not waited, instead of where it stopped.
    void set_keep_time(bool keep);

    // Stops the thread and the download; the stream is dead afterwards.
    void shut_down();

  private:
    enum class Wish { Stopped, Playing, Paused };

    // A place in the stream and the moment on the output's clock it belongs to: when
    // playback begins, resumes or moves, the sound heard from then on continues from it as if
    // it had been playing since that moment, however late the thread and the sink get to it.
    struct Anchor {
        PlaybackClock::Duration at{0};
        int64_t position = 0;
    };

    void run();
    void remember_tail(const char* data, size_t size);
    void anchor_here();        // under mutex_
    int64_t heard_position();  // under mutex_
    // Where the stream should be at clock time `time` by the anchor.
    int64_t anchored_position(const Anchor& anchor, PlaybackClock::Duration time) const;

    std::shared_ptr<ByteSource> source_;
    std::unique_ptr<Mp3Decoder> decoder_;
    std::shared_ptr<EngineOutput> output_;
    const PcmFormat format_;
    const int64_t length_bytes_;

    std::mutex mutex_;
    std::condition_variable wake_;
    Wish wish_ = Wish::Stopped;
    bool quit_ = false;
    int64_t position_ = 0;  // bytes heard
    int64_t seek_to_ = -1;  // a seek the thread has still to make
    bool discard_ = false;  // the sink should drop what it holds
    bool sink_failed_ = false;
    // Set when the caller starts, resumes or moves playback; the next sound lands on it.
    std::optional<Anchor> anchor_;
    // The anchor has been landed on since it was set (a wait for bytes after that is a
    // wait in the middle of playing).
    bool landed_ = false;
    bool keep_time_ = false;
    // After a landing on a sink with a latency of its own, the sink's account of what is
    // heard is compared with the anchor once the sound has settled, and the difference made
    // good once: the anchor to check, and the position to check at.
    std::optional<Anchor> check_landing_;
    int64_t check_from_ = 0;
    int64_t skip_ = 0;     // decoded bytes to drop before the next write (a landing)
    int64_t silence_ = 0;  // bytes of silence to write before the next audio (a landing)
    int64_t queued_ = 0;   // of position_, bytes still in the sound server
    // When queued_ was measured; a sound server's position moves on from there.
    PlaybackClock::Duration measured_at_{0};
    // How long the sound server takes to play the first bytes after it ran empty.
    PlaybackClock::Duration fresh_latency_{0};
    std::atomic<bool> waiting_for_data_{false};
    std::atomic<bool> stalled_since_write_{false};
    std::function<void()> on_end_;
    std::array<float, 256> recent_{};  // last mono samples heard, a ring
    size_t recent_next_ = 0;

    std::unique_ptr<AudioSink> sink_;  // set once by the thread, under mutex_
    std::thread thread_;
};

}  // namespace quarvel::audio_detail

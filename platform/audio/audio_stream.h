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

    // Stops the thread and the download; the stream is dead afterwards.
    void shut_down();

  private:
    enum class Wish { Stopped, Playing, Paused };

    void run();
    void remember_tail(const char* data, size_t size);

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
    // When the caller started, resumed or moved playback, on the output's clock: the
    // sink's timeline starts there, however late the thread gets to it.
    std::optional<PlaybackClock::Duration> timeline_start_;
    int64_t queued_ = 0;  // of position_, bytes still in the sound server
    std::atomic<bool> waiting_for_data_{false};
    std::atomic<bool> stalled_since_write_{false};
    std::function<void()> on_end_;
    std::array<float, 256> recent_{};  // last mono samples heard, a ring
    size_t recent_next_ = 0;

    std::unique_ptr<AudioSink> sink_;  // set once by the thread, under mutex_
    std::thread thread_;
};

}  // namespace quarvel::audio_detail

#pragma once
// Internal: one playing stream - its decoder, its output and the thread that moves audio
// from one to the other. Every method may be called from any thread.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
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
    // The stream should be heard at `bytes` now, and go on from there in real time (where a
    // stream that keeps time goes on after a wait). A playing stream whose sound has settled
    // is compared with it at once: within kSteerTolerance nothing changes, within
    // kSteerSeekBeyond it is brought there smoothly, further off it seeks. False when the
    // stream does not play.
    bool steer(int64_t bytes);
    // Bytes still to be made good by steering: to skip (positive) or to play twice (negative).
    int64_t steering();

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

    // A shift made by steering: from output byte `out_at` on, the song is `bytes` further on.
    struct Shift {
        int64_t out_at = 0;
        int64_t bytes = 0;
    };

    void run();
    void remember_tail(const char* data, size_t size);
    void anchor_here();  // under mutex_
    // What the sink says is heard, in song bytes; `coming` gets the steering shifts written
    // but not yet heard. Under mutex_.
    int64_t heard_position(int64_t* coming = nullptr);
    // Output bytes the sink holds of the writes that have returned (what it took of a write
    // still under way is not counted). Under mutex_, with a sink.
    int64_t unheard_in_sink();
    // Where the stream should be at clock time `time` by the anchor.
    int64_t anchored_position(const Anchor& anchor, PlaybackClock::Duration time) const;
    // Compares what the sink says is heard with the anchor and plans how to make good the
    // difference: nothing, a smooth shift, or a seek; `at_once`, or when the look before
    // saw the same. Under mutex_.
    void steer_to_anchor(bool at_once);
    // Moves the stream to `bytes` at once, anchored now. Under mutex_.
    void move_to(int64_t bytes);
    // Writes into `spliced` the `size` decoded bytes at `data` with up to `frames` fewer
    // (positive) or more (negative) of them, joined where the two places sound most alike and
    // cross-faded. Returns the frames shifted (0 when the chunk is too short) and sets `at` to
    // the byte of the output where the shift counts.
    int64_t splice(const char* data, size_t size, int64_t frames, std::vector<char>& spliced,
                   int64_t& at);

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
    // heard is compared with the anchor once the sound has settled (the position to check
    // at), and the difference made good smoothly.
    bool check_landing_ = false;
    int64_t check_from_ = 0;
    int64_t silence_ = 0;  // bytes of silence to write before the next audio (a landing)
    int64_t queued_ = 0;   // of written_, output bytes still in the sound server
    // Output bytes written since the stream was made, and the steering shifts among them that
    // have not been heard yet: the sink counts output, the callers the song's bytes.
    int64_t written_ = 0;
    std::deque<Shift> unheard_shifts_;
    // What the sink said it had taken when the last write returned: more taken than that is a
    // write still under way.
    int64_t sink_taken_ = 0;
    // Song bytes still to skip (positive) or play twice (negative), a little at each write.
    int64_t shift_ = 0;
    // What a stream's own look at its output saw off, to be acted on when the next look agrees.
    std::optional<int64_t> suspect_;
    // When queued_ was measured; a sound server's position moves on from there.
    PlaybackClock::Duration measured_at_{0};
    // When a stream that keeps time last compared itself with its anchor.
    PlaybackClock::Duration last_check_{0};
    std::atomic<bool> waiting_for_data_{false};
    std::atomic<bool> stalled_since_write_{false};
    std::function<void()> on_end_;
    std::array<float, 256> recent_{};  // last mono samples heard, a ring
    size_t recent_next_ = 0;

    std::unique_ptr<AudioSink> sink_;  // set once by the thread, under mutex_
    std::thread thread_;
};

}  // namespace quarvel::audio_detail

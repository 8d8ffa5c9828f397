#pragma once
// The audio engine: MP3 streams from files, memory and the web, played on the sound
// server or a null sink. Streams are numbered handles; 0 is never a stream, and a handle
// is never reused, so a call on a freed or unknown handle just fails.
// Every method may be called from any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/audio_output.h"

namespace quarvel {

using StreamHandle = uint32_t;

// Steering (AudioEngine::steer): a stream this close to where it should be is left alone; up
// to kSteerSeekBeyond off it is brought back smoothly, a few milliseconds of sound at a time
// dropped or played twice where the sound allows it (kSteerStepPerWrite at most in each 26 ms
// written, about 10% of the time); further off it seeks.
inline constexpr std::chrono::milliseconds kSteerTolerance{5};
inline constexpr std::chrono::milliseconds kSteerSeekBeyond{200};
inline constexpr std::chrono::microseconds kSteerStepPerWrite{2500};

class AudioEngine {
  public:
    explicit AudioEngine(AudioOutputOptions options = {});
    ~AudioEngine();

    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Opens the output. Device -1 is the default output (the sound server, else the null
    // sink), 0 the silent null sink, 1 and up the sound server, which must answer.
    // False when already open or when the output asked for cannot be had.
    bool init(int device = -1, int frequency = 44100);
    // Closes the output and frees every stream. False when it was not open.
    bool free();
    bool is_initialised() const;
    // Where the sound goes while open; None when not open.
    AudioOutputInUse output_in_use() const;
    // Why the sound server could not be used: after an init that failed for it, or one that
    // fell back to the silent output (the server's address and its own words). Empty after an
    // init that used it or was not asked to.
    std::string output_failure() const;

    // New stream handles, 0 on failure. `offset` is the byte of the file to start from.
    StreamHandle create_file_stream(const std::string& path, int64_t offset = 0);
    StreamHandle create_memory_stream(std::string bytes, int64_t offset = 0);
    // Plays while it downloads (http and https). Waits at most until the first frames
    // have arrived or `wait_limit_ms` has passed.
    StreamHandle create_url_stream(const std::string& url, int64_t offset = 0,
                                   int wait_limit_ms = 15000);

    bool play(StreamHandle stream, bool restart);
    bool pause(StreamHandle stream);
    bool stop(StreamHandle stream);
    // 0 stopped (or no such stream), 1 playing, 2 stalled waiting for data, 3 paused.
    int state(StreamHandle stream);
    bool stream_free(StreamHandle stream);

    // Bytes of 16-bit PCM at the stream's own rate and channels; -1 on failure.
    int64_t position(StreamHandle stream);
    int64_t length(StreamHandle stream);
    bool set_position(StreamHandle stream, int64_t bytes);
    double bytes_to_seconds(StreamHandle stream, int64_t bytes);
    int64_t seconds_to_bytes(StreamHandle stream, double seconds);
    int sample_rate(StreamHandle stream);
    int channels(StreamHandle stream);

    // The stream's 128-byte ID3v1 block, empty when it has none.
    std::string id3v1_tag(StreamHandle stream);
    // 128 spectrum magnitudes of the latest 256 samples heard; false for no stream.
    bool fft256(StreamHandle stream, float* out);

    // Master volume 0..1 of everything the engine plays; false / -1 when not open.
    bool set_volume(float volume);
    float volume() const;

    // A stream that keeps time goes on, after waiting for bytes in the middle of playing,
    // where it would be had it not waited (a player following another one); by default it
    // goes on where it stopped. Every stream lands where it was started, resumed or moved to
    // at the moment the caller asked, however long its bytes or its output took: what the
    // output's latency and the wait would have played is skipped.
    bool set_keep_time(StreamHandle stream, bool keep);

    // Where the stream should be heard now (a player following another one says where that one
    // is): a playing stream is compared with it by what its output says is heard, and brought
    // there smoothly or by a seek (see kSteerTolerance); a stream that keeps time goes on from
    // there after a wait for bytes. False when the stream does not play.
    bool steer(StreamHandle stream, int64_t bytes);
    // Song bytes steering has still to make good: to skip (positive) or play twice (negative).
    int64_t steering(StreamHandle stream);

    // Runs on the engine's own thread when the stream plays to its end. It must not
    // free the stream itself: post that to another thread.
    bool set_end_callback(StreamHandle stream, std::function<void()> callback);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarvel

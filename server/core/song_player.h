#pragma once
// The player playback drives: the audio library and its streams, behind a small interface so
// the core's tests can stand a scripted player in for the real one. Handle 0 is never a
// stream; every call on it fails or reports "stopped".

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/audio_output.h"
#include "toolkit/audio/stream_state.h"

namespace quarvel {

class AudioPlayer;

class SongPlayer {
  public:
    using Stream = std::uint32_t;

    virtual ~SongPlayer() = default;

    // Opens the sound output; false when it cannot be had.
    virtual bool init() = 0;
    // Closes the output and frees every stream.
    virtual void free() = 0;
    // Where the sound goes while the output is open; None when it is not (or not known).
    virtual AudioOutputInUse output_in_use() const { return AudioOutputInUse::None; }
    // Why the sound server could not be used at the last init; empty when nothing is known.
    virtual std::string output_failure() const { return {}; }
    // A stream of the address, 0 when it cannot be made. Blocks until the first audio has
    // arrived: callers run it on a worker thread. Safe from any thread.
    virtual Stream create_stream(const std::string& url) = 0;
    virtual void free_stream(Stream stream) = 0;
    // Restart false resumes where the stream stands.
    virtual bool play(Stream stream, bool restart) = 0;
    virtual bool pause(Stream stream) = 0;
    virtual bool stop(Stream stream) = 0;
    // Stopped also for 0 and a stream that ended.
    virtual StreamState state(Stream stream) = 0;
    // Byte positions of the decoded audio; -1 on failure.
    virtual std::int64_t position(Stream stream) = 0;
    virtual std::int64_t length(Stream stream) = 0;
    virtual bool set_position(Stream stream, std::int64_t position) = 0;
    virtual double bytes_to_seconds(Stream stream, std::int64_t bytes) = 0;
};

// A SongPlayer on the same output as `player` (it shares the player's engine, so a stream
// still being made on a worker keeps the engine alive however late it ends).
std::shared_ptr<SongPlayer> make_audio_song_player(const AudioPlayer& player);

}  // namespace quarvel

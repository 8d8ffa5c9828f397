#pragma once
// What the link service needs from features built beside it: the audio player of the song now
// playing, the media control of local songs, and playback's "play this request row now".
// Every hook left empty does nothing (or reports "stopped").

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/audio/audio_output.h"
#include "toolkit/audio/stream_state.h"

namespace quarvel {

// The audio player as the link service drives it: the library and the current stream.
struct ServerPlayerPort {
    std::function<bool()> init;                // initialise the audio library; false on failure
    std::function<void()> free;                // stop the current stream and free the library
    std::function<void()> stop_stream;         // stop the current stream
    std::function<StreamState()> state;        // the current stream's
    std::function<std::int64_t()> position;    // current stream's byte position
    std::function<AudioOutputInUse()> output;  // where the sound goes once initialised
};

struct LinkServiceHooks {
    ServerPlayerPort player;
    // The media control that plays local songs: is one playing, and stop it.
    std::function<bool()> local_song_playing;
    std::function<void()> stop_local_song;
    // Plays that request row at once, whatever plays now (playback).
    std::function<void(int row)> play_request;
    // The time the request interval is measured on; the steady clock when empty.
    std::function<std::chrono::steady_clock::time_point()> now;
};

}  // namespace quarvel

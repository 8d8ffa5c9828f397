#pragma once
// What the link service asks of playback: the request and progress clocks around the service's
// start and stop, the sound output, a listener's skip, the state and place of the song now
// playing for the join sequence, and the operator's "play this queue row now". Playback is the
// one implementation; the link service's tests stand a scripted one in.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/audio/audio_output.h"
#include "toolkit/audio/stream_state.h"

namespace quarvel {

class ServerPlayerPort {
  public:
    virtual ~ServerPlayerPort() = default;

    // The service is listening: the request and progress clocks run, and the song last started
    // counts as a request.
    virtual void service_started() = 0;
    // The request and progress clocks run at `ms`; 0 stops them.
    virtual void set_clock_period(int ms) = 0;
    // Opens the sound output (the audio library); false when it cannot be had.
    virtual bool open_output() = 0;
    // Where the sound goes once the output is open.
    virtual AudioOutputInUse output_in_use() = 0;
    // Why the sound server could not be used when the output was last opened (it failed, or
    // fell back to the silent output); empty when nothing is known.
    virtual std::string output_failure() { return {}; }
    // The service stopped: the current song stops and the output closes.
    virtual void close_output() = 0;

    // A listener's skip: a local song that plays stops, the current song stops, and the skip
    // notice (on screen and to every listener) names `nickname`.
    virtual void skip_by_listener(std::string_view nickname) = 0;
    // The current stream's state and byte position.
    virtual StreamState player_state() = 0;
    virtual std::int64_t play_position() = 0;
    // Plays that queue row at once, whatever plays now.
    virtual void play_request(int row) = 0;
};

}  // namespace quarvel

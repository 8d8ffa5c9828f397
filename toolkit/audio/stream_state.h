#pragma once
// What a stream is doing, as the audio player reports it: both programs' playback decides by
// it (start the next song, pause, resume, tell the listeners a position).

namespace quarvel {

enum class StreamState {
    stopped = 0,  // also a stream that ended, a freed one and handle 0
    playing = 1,
    stalled = 2,  // playing, but waiting for data from the network
    paused = 3,
};

}  // namespace quarvel

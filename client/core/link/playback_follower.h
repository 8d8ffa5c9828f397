#pragma once
// What the dispatcher hands to in-step playback: the server's song starts, its byte positions,
// its pauses and resumes. The dispatcher has already checked the field counts; the follower
// keeps the song and the position and plays, pauses and seeks the listener's own stream. Calls
// come on the window thread, inside the dispatcher; one that must wait (the seek 2000 ms after
// a restart) returns and goes on in a continuation, and may hold the dispatcher meanwhile
// (the DispatchHolder a song start comes with) when later events must wait for it. In-step
// playback is the real follower; the dispatcher's tests record what it was handed.

#include <chrono>
#include <cstdint>
#include <string>

#include "client/core/link/dispatch_hold.h"

namespace quarvel {

// When a message arrived: read off the socket by the link's own thread (steady clock), before
// it waited for its turn on the window thread. The epoch when not known.
using MessageArrival = std::chrono::steady_clock::time_point;

// A song the server started.
struct SongStart {
    std::string requester;  // the first field: a nickname, or "系统随机" for a random song
    std::string song_id;    // the second field
    // 首次获取 (a listener joined while the song plays): with the sound on the stream restarts
    // and seeks to the server's position after a wait; the 播放位置 the server sends right
    // after it arrives meanwhile, so a seek made when the wait ends goes to it. No time line
    // goes before it.
    bool first_fetch = false;
    MessageArrival received{};
    // A later song start already waits behind this one: nothing after it need wait for its
    // details (its card shows at once and its texts follow).
    bool overtaken = false;
};

class PlaybackFollower {
  public:
    virtual ~PlaybackFollower() = default;
    // 首次获取, 系统随机 and 歌曲播放. The time line of 系统随机 and 歌曲播放 is already in the
    // chat. `dispatcher` holds the messages after this one while the follower waits for the
    // song's details.
    virtual void song_started(const SongStart& start, DispatchHolder& dispatcher) = 0;
    // 播放位置: the server's byte position (the leading digits of the payload).
    virtual void play_position(std::int64_t position, MessageArrival received) = 0;
    // 播放位置变动: the position the operator moved the song to.
    virtual void play_position_moved(std::int64_t position, MessageArrival received) = 0;
    // 暂停歌曲 and 播放歌曲 (their payload is not used).
    virtual void pause_song(MessageArrival received) = 0;
    virtual void resume_song(MessageArrival received) = 0;
};

}  // namespace quarvel

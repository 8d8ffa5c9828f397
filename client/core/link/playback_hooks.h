#pragma once
// What in-step playback plugs into the dispatcher. The dispatcher has already checked the
// field counts and stored what every client stores; the hooks play, pause and seek the
// listener's own stream and fill the now-playing card. Hooks run on the window thread, inside
// the dispatcher; a hook that must wait (the seek 2000 ms after a restart) returns and goes on
// in a continuation, and may hold the dispatcher meanwhile (ClientLink::hold_dispatch) when
// later events must wait for it. An empty hook does nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace quarvel {

// When a message arrived: read off the socket by the link's own thread (steady clock), before
// it waited for its turn on the window thread. The epoch when not known.
using MessageArrival = std::chrono::steady_clock::time_point;

// A song the server started.
struct SongStart {
    std::string requester;  // the first field: a nickname, or "系统随机" for a random song
    std::string song_id;    // the second field; already stored in PlaybackSync::current_song_id
    // 首次获取 (a listener joined while the song plays): with the sound on the stream restarts
    // and seeks to the server's position after a wait; the 播放位置 the server sends right
    // after it is stored in PlaybackSync::server_position as it arrives, so a seek made when
    // the wait ends goes to it. No time line goes before it.
    bool first_fetch = false;
    MessageArrival received{};
};

struct ClientPlaybackHooks {
    // 首次获取, 系统随机 and 歌曲播放. The time line of 系统随机 and 歌曲播放 is already in the
    // chat. The hook fetches the song detail into current_song_detail, adds the now-playing card
    // (ClientLink::add_now_playing_card), puts "name - artists" into the desktop lyrics and,
    // with the sound on, plays the song's stream from its start.
    std::function<void(const SongStart&)> song_started;
    // 播放位置: the position, already stored in PlaybackSync::server_position.
    std::function<void(std::int64_t position, MessageArrival received)> play_position;
    // 播放位置变动: the position as sent (the leading digits of the payload). Nothing is stored
    // yet: the hook stores it and moves the stream, whatever its state.
    std::function<void(std::int64_t position, MessageArrival received)> play_position_moved;
    // 暂停歌曲 and 播放歌曲 (their payload is not used).
    std::function<void(MessageArrival received)> pause_song;
    std::function<void(MessageArrival received)> resume_song;
};

}  // namespace quarvel

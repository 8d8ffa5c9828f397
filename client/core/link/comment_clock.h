#pragma once
// The song's first comments: the hot comment and the floor comment the server sends as a song
// starts are kept, and the comment clock, which the hot comment starts, shows them in the chat
// at 00:05 and 00:08 of the song (as the time label says), each once; at 00:10 the clock stops.

#include <string>

#include "client/core/link/client_view.h"

namespace quarvel {

class ClientChat;
class NowPlayingLabels;

// One comment of the song now playing, as the server sends it.
struct SongComment {
    std::string avatar_url;
    std::string nickname;
    std::string content;
};

// The comment clock's period while a song's comments wait for their moment.
inline constexpr int kCommentClockPeriod = 1000;

class CommentClock {
  public:
    // The comments go into `chat` when the song's time in `labels` reaches their moment.
    CommentClock(ClientChat& chat, const NowPlayingLabels& labels, ClientView& view);
    CommentClock(const CommentClock&) = delete;
    CommentClock& operator=(const CommentClock&) = delete;

    const SongComment& kept_hot_comment() const { return hot_; }
    const SongComment& kept_floor_comment() const { return floor_; }
    int comment_clock_period() const { return clock_period_; }

    // 歌曲评论 came: the clock starts ticking, whatever the message held.
    void start_clock();
    // The song's comment of each kind, an empty one when the song has none; each shows once.
    void keep_hot_comment(SongComment comment);
    void keep_floor_comment(SongComment comment);
    // Tick of the comment clock.
    void show_due_comments();

  private:
    void set_clock_period(int period);

    ClientChat& chat_;
    const NowPlayingLabels& labels_;
    ClientView& view_;
    SongComment hot_;
    SongComment floor_;
    bool hot_shown_ = false;
    bool floor_shown_ = false;
    int clock_period_ = 0;
};

}  // namespace quarvel

#pragma once
// What the server's core asks of whatever shows it: log lines, "this part of the state
// changed, show it again", and the few boxes the operator must see. The main window is the
// real view; tests use a recording one. Every call has a default that does nothing.

#include <string_view>

namespace quarvel {

enum class ServerChange {
    Users,        // the online users (rows, names, statuses)
    Requests,     // the request queue (rows, count, the empty-queue hint)
    Running,      // the service started or stopped
    OnlineCount,  // the online-count label
    SkipNotice,   // the last skip notice (who requested the song playing, or who skipped it)
    SongShown,    // the player strip's song name and source title
    Picture,      // the album picture
    Progress,     // the slider, the time and the lyric line
    PauseButton,  // the pause button's pressed state
    RandomPlay,   // the random-play switch, when something other than the operator moved it
    Tasks,        // the timed tasks (rows, the empty-list hint, the status line)
    TaskFile,     // the task panel's local-song file edit
    Speaking,     // an announcement or a preview began or ended
};

class ServerView {
  public:
    virtual ~ServerView() = default;
    // One log line; the view adds the line break.
    virtual void log(std::string_view /*line*/) {}
    virtual void changed(ServerChange /*what*/) {}
    // The sound card could not be opened when the service started.
    virtual void sound_card_failure() {}
};

}  // namespace quarvel

#pragma once
// What the client's link side asks of whatever shows it: "this part of the state changed, show
// it again", the notices and boxes the listener must see, and the end of the program when the
// server says so. The link view of the main window is the real one; tests use a recording one.
// Every call has a default that does nothing.

#include <string_view>

namespace quarvel {

enum class ClientChange {
    Connection,    // the connect button's state and caption, the settings panel, the sound switch
    OnlineUsers,   // the online-user list
    RequestQueue,  // the request queue
    GroupName,     // the group label (name and user count)
    SkipButton,    // the skip button's visibility
    RequestPages,  // requests forbidden or allowed: the chat page, the page buttons
    LyricLine,     // the lyric line (label and desktop lyrics)
    SongTime,      // the song's time label
    Progress,      // the progress bar
    CommentClock,  // the comment clock's period
};

class ClientView {
  public:
    virtual ~ClientView() = default;
    virtual void changed(ClientChange /*what*/) {}
    // A notice that slides in at the top of the window.
    virtual void show_notice(bool /*success*/, std::string_view /*text*/) {}
    // A message box with the error icon.
    virtual void show_error_box(std::string_view /*text*/, std::string_view /*title*/) {}
    // The program's log (standard error): what a notice has no room for, such as why a
    // connection failed.
    virtual void log(std::string_view /*line*/) {}
    // The server ended this client (卸载): the program ends at once, without writing its
    // settings.
    virtual void end_process() {}
};

}  // namespace quarvel

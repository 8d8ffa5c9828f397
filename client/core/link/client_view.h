#pragma once
// What the client's link side asks of whatever shows it: each change with what it carries (the
// row that came or went, the text now shown, the state now held), the notices and boxes the
// listener must see, and the end of the program when the server says so. Every change is a
// call a view must answer: a view that leaves one out does not compile. The link view of the
// main window is the real one; tests use a recording one.

#include <string_view>

#include "toolkit/link/link_catalogue.h"

namespace quarvel {

enum class ConnectionState { NotConnected, Connecting, Connected };

class ClientView {
  public:
    virtual ~ClientView() = default;

    // ---- The connection: the connect button, the settings panel, the sound switch ----
    virtual void connection_changed(ConnectionState state, bool sound_switch_shown) = 0;

    // ---- The drawer's lists, row by row as the drawer shows them (the first rows only) ----
    // The online users, in the server's list order (the last to join on top).
    virtual void user_added(int row, std::string_view name) = 0;
    virtual void user_removed(int row) = 0;
    // Another name on a row that stays (a listener renamed).
    virtual void user_changed(int row, std::string_view name) = 0;
    virtual void users_cleared() = 0;
    // The request queue, first queued on top; a row's number is its place.
    virtual void queue_row_added(int row, const RequestListRow& request) = 0;
    virtual void queue_row_removed(int row) = 0;
    virtual void queue_row_changed(int row, const RequestListRow& request) = 0;
    virtual void queue_cleared() = 0;

    // ---- Labels and buttons the server drives ----
    // The group label: name + "（" + count + "）".
    virtual void group_label_changed(std::string_view label) = 0;
    virtual void skip_button_changed(bool shown) = 0;
    // Requests forbidden or allowed: the chat page comes up, the page buttons follow.
    virtual void requests_forbidden_changed(bool forbidden) = 0;

    // ---- The player bar ----
    // The lyric line, which the desktop lyrics show too.
    virtual void lyric_line_changed(std::string_view line) = 0;
    virtual void song_time_changed(std::string_view time) = 0;
    virtual void progress_changed(int position) = 0;
    // The comment clock's period; 0 stops it.
    virtual void comment_clock_changed(int period) = 0;

    // ---- Notices, boxes and the end ----
    // A notice that slides in at the top of the window.
    virtual void show_notice(bool success, std::string_view text) = 0;
    // A message box with the error icon.
    virtual void show_error_box(std::string_view text, std::string_view title) = 0;
    // The program's log (standard error): what a notice has no room for, such as why a
    // connection failed.
    virtual void log(std::string_view line) = 0;
    // The server ended this client (卸载): the program ends at once, without writing its
    // settings.
    virtual void end_process() = 0;
};

}  // namespace quarvel

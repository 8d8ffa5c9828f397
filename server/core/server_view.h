#pragma once
// What the server's cores tell whatever shows them: log lines, each change with what changed
// (the row a user took or left, the request added or moved, the text now shown), and the few
// boxes the operator must see. Every call must be answered: a view that does not show a new
// kind of change does not compile. The main window is the real view; tests use a recording one.

#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace quarvel {

struct OnlineUser;
struct SongRequest;
struct TimedTask;

class ServerView {
  public:
    virtual ~ServerView() = default;
    // One log line; the view adds the line break.
    virtual void log(std::string_view line) = 0;
    // The sound card could not be opened when the service started.
    virtual void sound_card_failure() = 0;

    // ---- The link service ----
    virtual void running_changed(bool running) = 0;
    virtual void online_count_changed(int count) = 0;
    // The online users, one row at a time: `row` is the user's row after a join (the last) and
    // before a leave; a changed row has a new nickname or status.
    virtual void user_joined(int row, const OnlineUser& user) = 0;
    virtual void user_left(int row) = 0;
    virtual void user_changed(int row, const OnlineUser& user) = 0;
    // The request queue, one row at a time: a row appended at `row` (the last), taken out, or
    // put on top (the rows above it move down one); or every row gone at once.
    virtual void request_added(int row, const SongRequest& request) = 0;
    virtual void request_removed(int row) = 0;
    virtual void request_moved_to_top(int row) = 0;
    virtual void requests_cleared() = 0;
    // The "nobody has requested" hint over the queue.
    virtual void empty_queue_hint_changed(bool shown) = 0;

    // ---- Playback ----
    // Who requested the song playing, or who skipped it.
    virtual void skip_notice_changed(std::string_view text) = 0;
    // The player strip's song name and source title.
    virtual void song_shown(std::string_view song_title, std::string_view source_title) = 0;
    // The album picture; empty for none.
    virtual void picture_shown(const Bytes& picture) = 0;
    // The slider (0..1000), the time and the lyric line.
    virtual void progress_shown(int slider_position, std::string_view time_text,
                                std::string_view lyric_line) = 0;
    virtual void pause_button_changed(bool pressed) = 0;
    // Random play moved by something other than the operator's switch (a timed task).
    virtual void random_play_changed(bool on) = 0;

    // ---- Timed tasks ----
    // The task list with its empty-list hint and status line.
    virtual void tasks_changed(const std::vector<TimedTask>& rows, bool no_task_hint,
                               std::string_view note) = 0;
    // The task panel's local-song file edit.
    virtual void task_file_changed(std::string_view edit_text) = 0;

    // ---- Spoken announcements ----
    // An announcement or a preview began or ended.
    virtual void speaking_changed(bool speaking) = 0;
};

}  // namespace quarvel

#pragma once
// Timed tasks and local songs. The operator schedules tasks at an hour and minute of the day:
// resume or start playback, pause it, or play a local MP3 file through the media player, once
// or every day. The task clock looks at the list; while a local song plays, the local-song
// clock watches it and, at its end, gives playback its request and progress clocks back.
// Plain state and logic: the main window shows the rows, the panel's file edit, the hint over
// an empty list and the status line. Tasks live while the server runs; nothing is stored.
//
// Window thread only. The time of day is asked of a ServerTime, so tests move it as they move
// the clocks.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/clock.h"
#include "server/core/playback.h"
#include "server/core/server_time.h"
#include "server/core/server_view.h"

namespace quarvel {

class LinkService;
class MediaPlayer;
namespace testing {
class TimedTasksPeer;
}

enum class TaskKind { Play, Pause, LocalSong };
enum class TaskRepeat { Once, Daily };

// The file edit's text while no file has been chosen since the last local-song task.
inline constexpr std::string_view kLocalSongPlaceholder = "双击载入本地歌曲...";
inline constexpr std::string_view kTaskAddedNote = "添加定时任务成功！";
// The task clock's period after a play or pause task, and after a local-song task.
inline constexpr int kPlayPauseTaskPeriod = 100;
inline constexpr int kLocalSongTaskPeriod = 1000;
// The local-song clock while a local song plays.
inline constexpr int kLocalSongClockPeriod = 100;

// One row of the task list.
struct TimedTask {
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    TaskRepeat repeat = TaskRepeat::Once;
    TaskKind kind = TaskKind::Play;
    bool fired = false;  // once it has fired; a daily task keeps it

    // 任务时间: hour and minute without leading zeros, "8:5". No two rows share it.
    std::string time_text() const;
};

std::string_view task_repeat_text(TaskRepeat repeat);  // 仅一次, 重复
std::string_view task_kind_text(TaskKind kind);        // 播放歌曲, 暂停歌曲, 本地歌曲
std::string_view task_state_text(bool fired);          // 待执行, 已执行

// True for a regular file this program may read (a link to one counts).
bool readable_regular_file(const std::string& path);

class TimedTasks : public LocalSongPort {
  public:
    enum class AddOutcome {
        Added,
        NotAdded,     // no kind (or no time) chosen: nothing added
        NoLocalSong,  // a local-song task while the edit shows no chosen file
        SameTime,     // a row already has that time
    };

    // Gives the task and local-song clocks their handlers (both stopped). Tasks fire by the
    // time of day of `time`, which must outlive them.
    TimedTasks(ServerView& view, LinkService& link, Playback& playback, MediaPlayer& media,
               const ServerTime& time = system_server_time());
    ~TimedTasks() override;
    TimedTasks(const TimedTasks&) = delete;
    TimedTasks& operator=(const TimedTasks&) = delete;

    // ---- The task panel ----
    // The operator chose `path` in the file dialog: it becomes the edit's text and the file of
    // every local-song task. False, and nothing changes, when it is no readable regular file.
    bool choose_local_song(const std::string& path);
    // 添加: appends a row unless refused. A local-song task (also one refused for its time)
    // resets the edit; every outcome but NoLocalSong hides the empty-list hint.
    AddOutcome add_timed_task(std::optional<TaskKind> kind, int hour, int minute,
                              TaskRepeat repeat);
    // The panel's timed-random switch: a play task that finds nothing playing may switch
    // random play on.
    void set_timed_random(bool on) { timed_random_ = on; }
    bool timed_random() const { return timed_random_; }
    // The task menu's 删除 on that row; false without the row.
    bool delete_task(int row);

    // ---- The clocks ----
    void on_timed_task_clock();
    void on_local_song_clock();
    // 定时时钟: its period is set by the last task added.
    const runtime::Clock& task_clock() const { return task_clock_; }
    // 定时本地歌曲时钟: runs while a local song plays.
    const runtime::Clock& local_song_clock() const { return local_song_clock_; }

    // ---- Local songs ----
    // A local song has started and not yet ended.
    bool local_song_active() const { return local_active_; }
    // A local song is under way and the media player plays it.
    bool local_song_playing() const override;
    // Stops the local song at once (a skip) and its clock; the skip sets the main clocks.
    void stop_local_song() override;

    // ---- State the views show ----
    const std::vector<TimedTask>& rows() const { return rows_; }
    // The file every local-song task plays; empty at start and after a once task played it.
    const std::string& local_song_file() const { return local_song_file_; }
    // The file edit's text: the chosen path, or the placeholder.
    const std::string& local_song_edit() const { return local_song_edit_; }
    bool no_task_hint() const { return no_task_hint_; }
    const std::string& note() const { return note_; }

  private:
    // Tests tick the task clock at a period of their own.
    friend class testing::TimedTasksPeer;

    int find_row(int hour, int minute) const;
    void fire(int row);
    void start_local_song();
    void end_local_song();
    void show_tasks() { view_.tasks_changed(rows_, no_task_hint_, note_); }
    void show_task_file() { view_.task_file_changed(local_song_edit_); }

    ServerView& view_;
    LinkService& link_;
    Playback& playback_;
    MediaPlayer& media_;
    const ServerTime& time_;
    runtime::Clock task_clock_;
    runtime::Clock local_song_clock_;

    std::vector<TimedTask> rows_;
    std::string local_song_file_;
    std::string local_song_edit_ = std::string(kLocalSongPlaceholder);
    bool no_task_hint_ = true;
    std::string note_;
    bool timed_random_ = false;
    bool local_active_ = false;
    // The wall-clock time of the task clock's last tick (or of the first task added): a task
    // fires on the first tick of its minute that comes after the minute began.
    std::optional<std::chrono::system_clock::time_point> last_tick_;
    // The start of the minute whose task fired last.
    std::optional<std::chrono::system_clock::time_point> fired_minute_;
};

}  // namespace quarvel

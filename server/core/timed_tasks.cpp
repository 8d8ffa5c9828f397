#include "server/core/timed_tasks.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <utility>

#include "platform/audio/media_player.h"
#include "server/core/link_service.h"

namespace quarvel {

namespace {

using SystemTime = std::chrono::system_clock::time_point;

// The local hour and minute of a moment, and when that minute began.
struct LocalMinute {
    int hour = 0;
    int minute = 0;
    SystemTime start;
};

LocalMinute local_minute(SystemTime now) {
    // The whole second the moment lies in (to_time_t may round rather than cut).
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    if (std::chrono::system_clock::from_time_t(seconds) > now) --seconds;
    std::tm local{};
    localtime_r(&seconds, &local);
    LocalMinute m;
    m.hour = local.tm_hour;
    m.minute = local.tm_min;
    m.start = std::chrono::system_clock::from_time_t(seconds) - std::chrono::seconds(local.tm_sec);
    return m;
}

}  // namespace

std::string TimedTask::time_text() const {
    return std::to_string(hour) + ":" + std::to_string(minute);
}

std::string_view task_repeat_text(TaskRepeat repeat) {
    return repeat == TaskRepeat::Daily ? "重复" : "仅一次";
}

std::string_view task_kind_text(TaskKind kind) {
    switch (kind) {
        case TaskKind::Play:
            return "播放歌曲";
        case TaskKind::Pause:
            return "暂停歌曲";
        case TaskKind::LocalSong:
            return "本地歌曲";
    }
    return {};
}

std::string_view task_state_text(bool fired) {
    return fired ? "已执行" : "待执行";
}

bool readable_regular_file(const std::string& path) {
    if (path.empty()) return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
}

TimedTasks::TimedTasks(ServerView& view, LinkService& link, Playback& playback, MediaPlayer& media,
                       const ServerTime& time)
    : view_(view), link_(link), playback_(playback), media_(media), time_(time) {
    task_clock_.set_handler([this] { on_timed_task_clock(); });
    local_song_clock_.set_handler([this] { on_local_song_clock(); });
}

TimedTasks::~TimedTasks() = default;

// ---- The task panel ------------------------------------------------------------------------

bool TimedTasks::choose_local_song(const std::string& path) {
    // The path only ever reaches the media player's open: no shell, no command line.
    if (!readable_regular_file(path)) return false;
    local_song_file_ = path;
    local_song_edit_ = path;
    show_task_file();
    return true;
}

int TimedTasks::find_row(int hour, int minute) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].hour == hour && rows_[i].minute == minute) return static_cast<int>(i);
    }
    return -1;
}

TimedTasks::AddOutcome TimedTasks::add_timed_task(std::optional<TaskKind> kind, int hour,
                                                  int minute, TaskRepeat repeat) {
    AddOutcome outcome = AddOutcome::Added;
    if (!kind || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        outcome = AddOutcome::NotAdded;
    } else if (*kind == TaskKind::LocalSong && local_song_edit_ == kLocalSongPlaceholder) {
        // The panel stays open for the operator to choose a file.
        return AddOutcome::NoLocalSong;
    } else if (find_row(hour, minute) >= 0) {
        // One task a minute, whatever the kinds.
        outcome = AddOutcome::SameTime;
    } else {
        rows_.push_back(TimedTask{hour, minute, repeat, *kind, false});
        note_ = std::string(kTaskAddedNote);
        if (!last_tick_) last_tick_ = time_.wall_now();
        task_clock_.set_period(*kind == TaskKind::LocalSong ? kLocalSongTaskPeriod
                                                            : kPlayPauseTaskPeriod);
    }
    if (kind == TaskKind::LocalSong) {
        // The file stays chosen; the edit asks for one again.
        local_song_edit_ = std::string(kLocalSongPlaceholder);
        show_task_file();
    }
    no_task_hint_ = false;
    show_tasks();
    return outcome;
}

bool TimedTasks::delete_task(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
    rows_.erase(rows_.begin() + row);
    // The clock keeps its period; an emptied list shows its hint again.
    if (rows_.empty()) no_task_hint_ = true;
    show_tasks();
    return true;
}

// ---- The task clock ------------------------------------------------------------------------

void TimedTasks::on_timed_task_clock() {
    const SystemTime now = time_.wall_now();
    const std::optional<SystemTime> since = std::exchange(last_tick_, now);
    // A clock set back has started no minute since the last tick.
    if (!since || now <= *since) return;
    // Each task fires once, on the first tick after its minute began, however the ticks fall
    // around second 0: a tick that straddles it still fires, and later ticks of the minute
    // find the minute begun before them.
    const LocalMinute m = local_minute(now);
    // A clock set back across the minute's start does not begin it again.
    if (m.start <= *since || fired_minute_ == m.start) return;
    // Times are unique, so at most one row fires a tick.
    const int row = find_row(m.hour, m.minute);
    if (row < 0) return;
    fired_minute_ = m.start;
    fire(row);
}

void TimedTasks::fire(int row) {
    TimedTask& task = rows_[static_cast<std::size_t>(row)];
    task.fired = true;
    const TaskKind kind = task.kind;
    const TaskRepeat repeat = task.repeat;
    const int hour = task.hour;
    const int minute = task.minute;
    show_tasks();

    switch (kind) {
        case TaskKind::Play:
            if (timed_random_ && !playback_.random_on() &&
                playback_.player_state() == StreamState::stopped) {
                playback_.set_random_on(true);
            }
            // A paused song starts again from its beginning.
            if (playback_.player_state() == StreamState::paused) playback_.play_stream(true);
            break;
        case TaskKind::Pause:
            if (playback_.player_state() == StreamState::playing) playback_.pause_stream();
            break;
        case TaskKind::LocalSong:
            if (!local_song_file_.empty()) start_local_song();
            if (repeat == TaskRepeat::Once) local_song_file_.clear();
            break;
    }

    if (repeat == TaskRepeat::Once) {
        // Found again by its time: what the task did may have changed the list.
        const int now_at = find_row(hour, minute);
        if (now_at >= 0) rows_.erase(rows_.begin() + now_at);
        if (rows_.empty()) no_task_hint_ = true;
        show_tasks();
    }
}

// ---- Local songs ---------------------------------------------------------------------------

void TimedTasks::start_local_song() {
    playback_.set_clock_period(0);
    local_song_clock_.set_period(kLocalSongClockPeriod);
    if (playback_.player_state() == StreamState::playing) playback_.pause_stream();
    local_active_ = true;
    if (!media_.open(local_song_file_) || !media_.play()) {
        // The local-song clock would never see this song end: playback comes back at once.
        view_.log("【系统】本地歌曲无法播放：" + local_song_file_);
        end_local_song();
    }
}

void TimedTasks::end_local_song() {
    local_active_ = false;
    local_song_clock_.set_period(0);
    // While the service is stopped the main clocks stay stopped.
    if (link_.running()) playback_.set_clock_period(kFastClockPeriod);
    if (playback_.player_state() == StreamState::paused) playback_.play_stream(false);
}

void TimedTasks::on_local_song_clock() {
    const int state = media_.state();
    // Played to its end or stopped; or closed under it (another file opened in the media
    // player and failed), which ends it too.
    if (state == MediaPlayer::Stopped || (state == MediaPlayer::Other && local_active_)) {
        end_local_song();
    }
}

bool TimedTasks::local_song_playing() const {
    return local_active_ && media_.state() == MediaPlayer::Playing;
}

void TimedTasks::stop_local_song() {
    media_.stop();
    local_active_ = false;
    local_song_clock_.set_period(0);
}

}  // namespace quarvel

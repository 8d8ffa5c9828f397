#pragma once
// Makes the server's timed tasks for the main window: the task page shows the rows, the task
// panel adds them, the task menu deletes them, and local songs play through the media player.

#include <memory>

#include "server/core/timed_tasks.h"
#include "server/forms/server_main_window.h"

namespace quarvel {

// The dialog's filter: MP3 files only.
inline constexpr std::string_view kLocalSongFilter = "MP3文件（*.mp3）|*.mp3";

// Makes the timed tasks over the window's link service and playback, attaches them to the
// window and binds the task panel, the task list and its menu. Keep them in an owner made
// after playback.
std::unique_ptr<TimedTasks> make_timed_tasks(ServerMainWindow& window, LinkService& link,
                                             Playback& playback, MediaPlayer& media,
                                             const ServerTime& time = system_server_time());

}  // namespace quarvel

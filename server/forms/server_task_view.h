#pragma once
// The timed tasks on the main window: the task panel (kind, time, repeat, the local file, the
// timed-random switch) adds them, the task list shows them with its hint and status line, and
// the task menu deletes them.

#include <string_view>
#include <vector>

#include "platform/ui/controls.h"
#include "server/core/timed_tasks.h"
#include "server/forms/server_main_window.h"

namespace quarvel {

// The dialog's filter: MP3 files only.
inline constexpr std::string_view kLocalSongFilter = "MP3文件（*.mp3）|*.mp3";

class ServerTaskView {
  public:
    // Binds the task panel, the task list and the task menu, hands the timed-random switch to
    // the tasks and shows them.
    ServerTaskView(ServerMainWindow& window, TimedTasks& tasks);
    ServerTaskView(const ServerTaskView&) = delete;
    ServerTaskView& operator=(const ServerTaskView&) = delete;

    // ---- What changed ----
    // The task list (few rows, the operator's own) is written again whole.
    void show_tasks(const std::vector<TimedTask>& rows, bool no_task_hint, std::string_view note);
    void show_task_file(std::string_view edit_text);

    // A kind's radio was chosen: shows the controls that kind uses.
    void select_task_kind(std::string_view radio);
    // Double click on the file edit: the open-file dialog for MP3 files.
    void choose_local_song();
    void add_timed_task();
    void on_task_list_right_click(int row, int hit);
    // Command routine of the task menu; only event 650 is handled.
    void handle_menu_command(const ui::UiEvent& event);
    // The task menu's 删除.
    void delete_selected_task();

  private:
    void bind_controls();

    ServerMainWindow& window_;
    TimedTasks& tasks_;
    ui::SuperList list_;
    ui::Edit file_edit_;
};

}  // namespace quarvel

/*
 * Connects the main window's task panel, task list and task menu to a TimedTasks model that holds
 * the tasks. bind_controls routes each control event to a handler here, which reads the radios and
 * combos and passes plain values to TimedTasks. The view stores no task data of its own. What to
 * display arrives as arguments to show_tasks and show_task_file, so both can be called again
 * whenever the rows, hint, note or file text change. A delete goes through two steps: a right
 * click on a row selects it and opens the task menu, then the menu's command deletes the selected
 * row.
 */
#include "server/forms/server_task_view.h"

#include <array>
#include <charconv>
#include <optional>

#include "platform/ui/file_dialog.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/message_box.h"
#include "server/forms/server_main_names.h"

namespace quarvel {

namespace n = server_names;

namespace {

// Every cell of a Play task's row gets this colour. Other kinds are set to kDefaultColour each
// time, so a reused row that held a Play task does not keep its colour.
constexpr ui::Colour kPlayTaskColour = 0xff3b3b3b;
constexpr ui::Colour kDefaultColour = 0;  // the list's own text colour

// What each kind's radio shows of the panel.
struct KindControls {
    // Name of the kind's radio on the form. add_timed_task reads the radio by this name, and
    // select_task_kind matches it against the name a Changed event reports.
    std::string_view radio;
    TaskKind kind;
    // Whether the local-song file edit is shown for this kind.
    bool file_edit;
    // Whether the timed-random title and switch are shown for this kind.
    bool timed_random;
};
// add_timed_task keeps the last checked radio in this order; with none checked the kind stays
// empty.
constexpr std::array<KindControls, 3> kKinds = {{
    {n::kTaskPlayRadio, TaskKind::Play, false, true},
    {n::kTaskPauseRadio, TaskKind::Pause, false, false},
    {n::kTaskLocalRadio, TaskKind::LocalSong, true, false},
}};

// A combo's item as the number it shows; -1 when it shows none.
int combo_number(const ui::Combo& combo) {
    const std::string text = combo.text();
    int value = -1;
    // from_chars must consume the whole text: "07" gives 7, while "7 " stops before the space and
    // "" reports an error, so both give -1.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return -1;
    return value;
}

}  // namespace

ServerTaskView::ServerTaskView(ServerMainWindow& window, TimedTasks& tasks)
    : window_(window),
      tasks_(tasks),
      list_(window.form().list(n::kTaskList)),
      file_edit_(window.form().edit(n::kLocalSongEdit)) {
    bind_controls();
    window_.task_menu().set_command_routine(
        [this](const ui::UiEvent& event) { handle_menu_command(event); });
    // The tasks take the switch's state as the form loaded it, because the Changed binding only
    // reports later flips.
    tasks_.set_timed_random(window_.form().slide_switch(n::kTaskRandomSwitch).on());
    show_tasks(tasks_.rows(), tasks_.no_task_hint(), tasks_.note());
    show_task_file(tasks_.local_song_edit());
}

void ServerTaskView::bind_controls() {
    using ui::EventKind;
    using ui::UiEvent;
    ui::FormWindow& form = window_.form();
    for (const KindControls& k : kKinds) {
        std::string_view radio = k.radio;
        // The radio's name is captured by value, so each radio's event reports its own kind.
        form.bind(radio, EventKind::Changed,
                  [this, radio](const UiEvent&) { select_task_kind(radio); });
    }
    // The random switch's argument is nonzero when it turns on. A right click passes the row and
    // the hit kind, which on_task_list_right_click checks.
    const ui::Binding table[] = {
        {n::kLocalSongEdit, EventKind::DoubleClick,
         [this](const UiEvent&) { choose_local_song(); }},
        {n::kTaskAddButton, EventKind::Click, [this](const UiEvent&) { add_timed_task(); }},
        {n::kTaskRandomSwitch, EventKind::Changed,
         [this](const UiEvent& e) { tasks_.set_timed_random(e.argument != 0); }},
        {n::kTaskList, EventKind::RightClick,
         [this](const UiEvent& e) { on_task_list_right_click(e.row, e.argument); }},
    };
    form.bind(table);
}

void ServerTaskView::show_task_file(std::string_view edit_text) {
    file_edit_.set_text(edit_text);
}

void ServerTaskView::show_tasks(const std::vector<TimedTask>& rows, bool no_task_hint,
                                std::string_view note) {
    ui::SuperList& list = list_;
    // The selection stays on its task while rows above it go: the menu's 删除 deletes the task
    // the operator chose. Times are unique.
    const int selected = list.selected_row();
    const std::string selected_time = selected >= 0 ? list.cell_text(selected, 0) : std::string();
    // Redraws are held while rows are rewritten cell by cell and released at the end of this
    // method, which has no early return.
    list.lock_update(true);
    while (list.row_count() > static_cast<int>(rows.size())) list.delete_row(list.row_count() - 1);
    int reselect = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        // Rows are filled in order, so the list is short only when row equals row_count, and at
        // most one row is added per pass.
        if (row >= list.row_count()) list.insert_row(-1, n::kTaskRowHeight);
        const TimedTask& task = rows[i];
        const std::string time = task.time_text();
        const std::array<std::string_view, 4> cells = {time, task_repeat_text(task.repeat),
                                                       task_kind_text(task.kind),
                                                       task_state_text(task.fired)};
        const ui::Colour colour = task.kind == TaskKind::Play ? kPlayTaskColour : kDefaultColour;
        for (int column = 0; column < 4; ++column) {
            list.set_cell_text(row, column, cells[static_cast<std::size_t>(column)]);
            list.set_cell_colour(row, column, colour);
        }
        // An empty selected_time means nothing was selected, so it is not matched. Example: 08:30
        // selected at row 3 and now at index 2 gives reselect 2; if no row has 08:30 any more,
        // reselect stays -1 and the selection is cleared.
        if (!selected_time.empty() && time == selected_time) reselect = row;
    }
    list.set_selected_row(reselect);
    list.lock_update(false);
    ui::FormWindow& form = window_.form();
    form.label(n::kNoTaskHint).set_visible(no_task_hint);
    form.label(n::kTaskNote).set_text(note);
}

// ---- The task panel ------------------------------------------------------------------------

void ServerTaskView::select_task_kind(std::string_view radio) {
    ui::FormWindow& form = window_.form();
    for (const KindControls& k : kKinds) {
        // A name that matches no entry changes nothing.
        if (k.radio != radio) continue;
        // Both flags are set on every choice, so moving from one kind to another hides the
        // previous kind's controls.
        file_edit_.set_visible(k.file_edit);
        form.control(n::kTaskRandomTitle).set_visible(k.timed_random);
        form.control(n::kTaskRandomSwitch).set_visible(k.timed_random);
    }
}

void ServerTaskView::choose_local_song() {
    ui::FormWindow& form = window_.form();
    const std::string path = ui::open_file_dialog("载入本地歌曲", kLocalSongFilter, {}, &form);
    if (path.empty()) return;  // cancelled
    // The tasks decide whether the file can be read. On failure the operator is asked to pick
    // another file, and the panel stays as it is.
    if (!tasks_.choose_local_song(path)) {
        ui::message_box("无法读取所选文件，请重新选择", "提示", ui::kBoxOk, &form);
    }
}

void ServerTaskView::add_timed_task() {
    ui::FormWindow& form = window_.form();
    // Stays empty when no radio is checked and is passed on that way.
    std::optional<TaskKind> kind;
    for (const KindControls& k : kKinds) {
        if (form.radio(k.radio).checked()) kind = k.kind;
    }
    // Either value is -1 when its combo shows no number; the tasks receive it unchanged.
    const int hour = combo_number(form.combo(n::kTaskHourCombo));
    const int minute = combo_number(form.combo(n::kTaskMinuteCombo));
    // Only the exact text 重复 means daily; any other text, empty included, gives Once.
    const TaskRepeat repeat =
        form.combo(n::kTaskRepeatCombo).text() == "重复" ? TaskRepeat::Daily : TaskRepeat::Once;
    switch (tasks_.add_timed_task(kind, hour, minute, repeat)) {
        case TimedTasks::AddOutcome::NoLocalSong:
            // The panel stays open for the file.
            ui::message_box("请载入本地歌曲", "提示", ui::kBoxOk, &form);
            return;
        // The message text differs when the kind is a local song. After the message the panel
        // still closes.
        case TimedTasks::AddOutcome::SameTime:
            ui::message_box(kind == TaskKind::LocalSong
                                ? "定时列表已存在相同时间事件任务，任务不可重复"
                                : "定时列表已存在相同时间任务，任务不可重复",
                            {}, ui::kBoxOk, &form);
            break;
        case TimedTasks::AddOutcome::Added:
        // Added and NotAdded close the panel without a message.
        case TimedTasks::AddOutcome::NotAdded:
            break;
    }
    // The panel and its shade close.
    window_.toggle_panel(n::kTaskPanel);
}

// ---- The task list -------------------------------------------------------------------------

void ServerTaskView::on_task_list_right_click(int row, int hit) {
    // Clicks that miss a row neither change the selection nor open the menu.
    if (hit != ui::kHitRow) return;
    // The clicked row is selected first, because delete_selected_task deletes whatever is selected
    // when the command arrives.
    list_.set_selected_row(row);
    window_.task_menu().popup(ui::cursor_position(), &window_.form());
}

void ServerTaskView::handle_menu_command(const ui::UiEvent& event) {
    if (event.code != ui::kMenuCommandCode) return;
    // Items other than delete_task are ignored.
    if (event.item == window_.menu_items().delete_task) delete_selected_task();
}

void ServerTaskView::delete_selected_task() {
    // show_tasks writes list row i from rows[i], so the list row is also the index into the tasks'
    // rows. With nothing selected the index is -1.
    tasks_.delete_task(list_.selected_row());
}

}  // namespace quarvel

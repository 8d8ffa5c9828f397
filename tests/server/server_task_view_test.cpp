// The main window as the view of the timed tasks: the kind radios, the file dialog, the add
// button's refusals, the rows and their colours, the hint and status line, the task menu, and a
// local song stopped by the skip button. Offscreen, with manual clocks and an injected time of
// day.
#include "server/forms/server_task_view.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/message_box.h"
#include "platform/ui/test_hooks.h"
#include "server/forms/server_link_view.h"
#include "server/forms/server_main_names.h"
#include "server/forms/server_playback_view.h"
#include "tests/fakes/temp_dir.h"
#include "tests/server/server_window_fixture.h"
#include "tests/server/timed_tasks_fixture.h"

namespace quarvel {
namespace {

namespace sm = server_names;
using ui::EventKind;

constexpr std::string_view kSameTime = "定时列表已存在相同时间任务，任务不可重复";
constexpr std::string_view kSameTimeLocal = "定时列表已存在相同时间事件任务，任务不可重复";

class TaskViewTest : public testing::ServerWindowFixture<testing::TimedTasksFixture> {
  protected:
    TaskViewTest() {
        ui::test_hooks::set_system_tray_available(false);
        ui::test_hooks::set_message_box_hook([this](const ui::test_hooks::MessageBoxCall& call) {
            boxes_.push_back(call);
            return ui::kAnswerOk;
        });
        ui::test_hooks::set_file_dialog_hook([this](const ui::test_hooks::FileDialogCall& call) {
            dialogs_.push_back(call);
            return dialog_answer_;
        });
        open_window(media_.get(), &task_time_);
        tasks_ = &app_->timed_tasks();
    }
    ~TaskViewTest() override {
        close_program();
        tasks_ = nullptr;
        ui::test_hooks::set_file_dialog_hook(nullptr);
        ui::test_hooks::set_message_box_hook([](const auto&) { return 1; });
        ui::test_hooks::set_menu_hook([](const auto&) { return -1; });
        ui::test_hooks::set_system_tray_available(std::nullopt);
    }

    ui::FormWindow& form() { return window_->form(); }
    void raise(std::string_view control, EventKind kind, int argument = 0, int row = -1) {
        form().raise(ui::UiEvent{
            .kind = kind, .control = std::string(control), .argument = argument, .row = row});
    }
    bool shown(std::string_view control) { return form().control(control).visible(); }

    // The operator picks a kind's radio, as a click on it does.
    void choose_kind(std::string_view radio) {
        for (std::string_view r : {sm::kTaskPlayRadio, sm::kTaskPauseRadio, sm::kTaskLocalRadio})
            form().radio(r).set_checked(r == radio);
        raise(radio, EventKind::Changed, 1);
    }
    // Opens the panel, fills it in and presses 添加.
    void add(std::string_view radio, int hour, int minute, bool daily = false) {
        if (!shown(sm::kTaskPanel)) raise(sm::kAddTaskButton, EventKind::Click);
        ASSERT_TRUE(shown(sm::kTaskPanel));
        if (!radio.empty()) choose_kind(radio);
        form().combo(sm::kTaskHourCombo).set_selected(hour);
        form().combo(sm::kTaskMinuteCombo).set_selected(minute);
        form().combo(sm::kTaskRepeatCombo).set_selected(daily ? 1 : 0);
        raise(sm::kTaskAddButton, EventKind::Click);
    }
    std::vector<std::string> row(int index) {
        ui::SuperList list = form().list(sm::kTaskList);
        std::vector<std::string> cells;
        for (int c = 0; c < 4; ++c) cells.push_back(list.cell_text(index, c));
        return cells;
    }

    std::vector<ui::test_hooks::MessageBoxCall> boxes_;
    std::vector<ui::test_hooks::FileDialogCall> dialogs_;
    std::string dialog_answer_;
};

TEST_F(TaskViewTest, EachKindShowsTheControlsItUses) {
    EXPECT_FALSE(shown(sm::kLocalSongEdit));
    EXPECT_FALSE(shown(sm::kTaskRandomSwitch));
    struct Case {
        std::string_view radio;
        bool file_edit;
        bool timed_random;
    };
    for (const Case& c :
         {Case{sm::kTaskLocalRadio, true, false}, Case{sm::kTaskPlayRadio, false, true},
          Case{sm::kTaskPauseRadio, false, false}}) {
        SCOPED_TRACE(std::string(c.radio));
        choose_kind(c.radio);
        EXPECT_EQ(shown(sm::kLocalSongEdit), c.file_edit);
        EXPECT_EQ(shown(sm::kTaskRandomTitle), c.timed_random);
        EXPECT_EQ(shown(sm::kTaskRandomSwitch), c.timed_random);
    }
}

TEST_F(TaskViewTest, AnAddedTaskIsARowAndThePanelCloses) {
    EXPECT_TRUE(shown(sm::kNoTaskHint));
    add(sm::kTaskPlayRadio, 8, 5);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(shown(sm::kTaskPanel));
    EXPECT_FALSE(shown(sm::kShade));
    EXPECT_FALSE(shown(sm::kNoTaskHint));
    EXPECT_EQ(form().label(sm::kTaskNote).text(), "添加定时任务成功！");
    EXPECT_EQ(tasks_->task_clock().period(), 100);

    add(sm::kTaskPauseRadio, 23, 0, true);
    ui::SuperList list = form().list(sm::kTaskList);
    ASSERT_EQ(list.row_count(), 2);
    EXPECT_EQ(row(0), (std::vector<std::string>{"8:5", "仅一次", "播放歌曲", "待执行"}));
    EXPECT_EQ(row(1), (std::vector<std::string>{"23:0", "重复", "暂停歌曲", "待执行"}));
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(list.cell_colour(0, c), 0xff3b3b3bu) << "play rows are dark";
        EXPECT_EQ(list.cell_colour(1, c), 0u) << "others keep the list's colour";
    }
}

TEST_F(TaskViewTest, TheAddButtonRefusesAndSaysWhy) {
    const std::string song = dir_.path() / "song.mp3";
    ASSERT_TRUE(audio_testing::write_whole_file(song, "mp3"));

    // No kind: nothing added, no box, the panel closes.
    add({}, 1, 1);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(shown(sm::kTaskPanel));
    EXPECT_EQ(form().list(sm::kTaskList).row_count(), 0);

    // A local song without a file: the panel stays open for it.
    add(sm::kTaskLocalRadio, 1, 1);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "请载入本地歌曲");
    EXPECT_EQ(boxes_[0].title, "提示");
    EXPECT_TRUE(shown(sm::kTaskPanel));
    EXPECT_TRUE(shown(sm::kShade));

    add(sm::kTaskPauseRadio, 1, 1);
    ASSERT_EQ(form().list(sm::kTaskList).row_count(), 1);

    struct Case {
        std::string_view radio;
        std::string_view text;
    };
    for (const Case& c :
         {Case{sm::kTaskPlayRadio, kSameTime}, Case{sm::kTaskLocalRadio, kSameTimeLocal}}) {
        SCOPED_TRACE(std::string(c.radio));
        boxes_.clear();
        dialog_answer_ = song;
        raise(sm::kLocalSongEdit, EventKind::DoubleClick);
        add(c.radio, 1, 1);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, c.text);
        EXPECT_EQ(boxes_[0].title, "信息：");
        EXPECT_FALSE(shown(sm::kTaskPanel));
        EXPECT_EQ(form().list(sm::kTaskList).row_count(), 1);
    }
    EXPECT_EQ(form().edit(sm::kLocalSongEdit).text(), "双击载入本地歌曲...")
        << "a refused local-song task asks for the file again";
}

TEST_F(TaskViewTest, TheFileDialogOffersMp3FilesAndOnlyAReadableFileIsTaken) {
    const std::string song = dir_.path() / "歌 1.mp3";
    ASSERT_TRUE(audio_testing::write_whole_file(song, "mp3"));

    dialog_answer_ = "";  // cancelled
    raise(sm::kLocalSongEdit, EventKind::DoubleClick);
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_FALSE(dialogs_[0].save);
    EXPECT_EQ(dialogs_[0].filter, "MP3文件（*.mp3）|*.mp3");
    EXPECT_EQ(form().edit(sm::kLocalSongEdit).text(), "双击载入本地歌曲...");

    dialog_answer_ = dir_.path().string();  // a folder
    raise(sm::kLocalSongEdit, EventKind::DoubleClick);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "无法读取所选文件，请重新选择");
    EXPECT_EQ(form().edit(sm::kLocalSongEdit).text(), "双击载入本地歌曲...");
    EXPECT_EQ(tasks_->local_song_file(), "");

    dialog_answer_ = song;
    raise(sm::kLocalSongEdit, EventKind::DoubleClick);
    EXPECT_EQ(form().edit(sm::kLocalSongEdit).text(), song);
    EXPECT_EQ(tasks_->local_song_file(), song);
    add(sm::kTaskLocalRadio, 6, 30);
    EXPECT_EQ(row(0), (std::vector<std::string>{"6:30", "仅一次", "本地歌曲", "待执行"}));
    EXPECT_EQ(tasks_->task_clock().period(), 1000);
    EXPECT_EQ(form().edit(sm::kLocalSongEdit).text(), "双击载入本地歌曲...");
}

TEST_F(TaskViewTest, TheTaskMenuDeletesTheTaskTheOperatorChose) {
    now_ = at(0, 8, 0, 30);
    add(sm::kTaskPauseRadio, 8, 1);
    add(sm::kTaskPauseRadio, 9, 0);
    add(sm::kTaskPauseRadio, 10, 0);
    int offered = -1;
    ui::test_hooks::set_menu_hook([&](const ui::test_hooks::MenuCall& call) {
        offered = static_cast<int>(call.items.size());
        return window_->menu_items().delete_task;
    });

    // The operator's menu is on 10:0 when the once task above it fires and goes: the
    // selection stays on 10:0.
    form().list(sm::kTaskList).set_selected_row(2);
    tick_at(at(0, 8, 0, 59.95));
    tick_at(at(0, 8, 1, 0.05));
    ASSERT_EQ(form().list(sm::kTaskList).row_count(), 2);
    EXPECT_EQ(form().list(sm::kTaskList).selected_row(), 1);
    app_->task_view().delete_selected_task();
    ASSERT_EQ(form().list(sm::kTaskList).row_count(), 1);
    EXPECT_EQ(row(0)[0], "9:0");

    raise(sm::kTaskList, EventKind::RightClick, ui::kHitRow, 0);
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(form().list(sm::kTaskList).row_count(), 0);
    EXPECT_TRUE(shown(sm::kNoTaskHint));
    EXPECT_EQ(tasks_->task_clock().period(), 100) << "the task clock keeps its period";
}

TEST_F(TaskViewTest, FiredTasksShowAsDoneOrGo) {
    now_ = at(0, 6, 59, 0);
    add(sm::kTaskPauseRadio, 7, 0, true);
    add(sm::kTaskPlayRadio, 7, 1);
    tick_at(at(0, 7, 0, 0.05));
    EXPECT_EQ(row(0)[3], "已执行");
    EXPECT_EQ(row(1)[3], "待执行");
    tick_at(at(0, 7, 1, 0.05));
    ASSERT_EQ(form().list(sm::kTaskList).row_count(), 1);
    EXPECT_FALSE(shown(sm::kNoTaskHint));
    app_->task_view().delete_selected_task();  // nothing selected: nothing goes
    EXPECT_EQ(form().list(sm::kTaskList).row_count(), 1);
}

TEST_F(TaskViewTest, TheSkipButtonEndsALocalSong) {
    const std::string song = tone_file("local.mp3", 5);
    if (song.empty()) GTEST_SKIP() << "lame is needed for fixtures";
    raise(sm::kStartButton, EventKind::Click);
    ASSERT_TRUE(service_->running());
    dialog_answer_ = song;
    raise(sm::kLocalSongEdit, EventKind::DoubleClick);
    now_ = at(0, 20, 59, 59);
    add(sm::kTaskLocalRadio, 21, 0);
    tick_at(at(0, 21, 0, 0.5));
    ASSERT_TRUE(tasks_->local_song_playing());
    EXPECT_EQ(request_period(), 0);

    raise(sm::kSkipButton, EventKind::Click);
    EXPECT_FALSE(tasks_->local_song_active());
    EXPECT_EQ(media_->state(), MediaPlayer::Stopped);
    EXPECT_EQ(request_period(), 100);
    EXPECT_EQ(form().label(sm::kSkipNoticeLabel).text(), "当前歌曲已被 系统管理员 切掉了");
}

}  // namespace
}  // namespace quarvel

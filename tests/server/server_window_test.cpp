// The server's main window: its form, start-up and close, menus, panels, tabs, tips and tray.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "platform/ini/ini_file.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/test_hooks.h"
#include "server/core/secret_box.h"
#include "server/forms/server_main_form.h"
#include "server/forms/server_main_names.h"
#include "server/forms/server_main_window.h"
#include "tests/fakes/repeated_text.h"
#include "tests/fakes/temp_dir.h"

namespace quarvel {
namespace {

namespace sm = server_names;
using ui::ControlKind;
using ui::EventKind;

// The program around the window, as far as the window asks it.
class RecordingOwner final : public ServerWindowOwner {
  public:
    // Returns whatever the test last stored in `state`, so a test can change the player's state
    // between calls and the window's pause-button tip reads the new value each time it asks.
    StreamState player_state() override { return state; }
    // Records each close notice in call order; the close test checks that exactly one "closing"
    // entry is there, even after the window's destructor has run.
    void main_window_closing() override { calls.push_back("closing"); }

    // Starts stopped, a state whose pause-button tip matches the paused one.
    StreamState state = StreamState::stopped;
    std::vector<std::string> calls;
};

// Each test gets a fresh temporary folder and fresh globals, and builds its own window over them;
// the window reads and writes sys.ini and its key folder inside that folder.
class ServerWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tray is reported available, so minimising goes to the tray; the test without a tray
        // sets this to false before it opens the window.
        ui::test_hooks::set_system_tray_available(true);
        // By default every popup menu answers -1, which the tests use as choosing nothing. A menu
        // the window opens during a test therefore picks no item unless that test installs its own
        // hook.
        ui::test_hooks::set_menu_hook([](const auto&) { return -1; });
    }
    void TearDown() override {
        // The window goes first, while the test hooks it may touch during its close are still in
        // place; its close writes sys.ini into dir_, which lives until after TearDown.
        window_.reset();
        ui::test_hooks::set_system_tray_available(std::nullopt);
        ui::test_hooks::set_cursor_position(std::nullopt);
        // A tip left open by a hover test would otherwise still be showing when the next test
        // starts.
        ui::close_tip();
    }

    // These are the same file and folder names that window_test_options gives the program, so both
    // kinds of test see the same layout.
    std::filesystem::path settings_file() const { return dir_.path() / "sys.ini"; }
    std::filesystem::path key_folder() const { return dir_.path() / "keys"; }

    // With a null owner the window runs with no program around it; the tip and close tests pass
    // owner_. Assigning over window_ builds the new window before the old one is destroyed, so
    // tests that reopen reset window_ first. That lets the old window's close write sys.ini before
    // the new one reads it.
    ServerMainWindow& open(ServerWindowOwner* owner = nullptr) {
        ServerWindowOptions options;
        options.settings_file = settings_file();
        options.key_folder = key_folder();
        options.local_address = "192.168.1.23";
        // globals_ goes in by reference: start-up writes port, version, voice, account and host
        // fields into it, and the tests read them back from there.
        window_ = std::make_unique<ServerMainWindow>(globals_, options, owner);
        return *window_;
    }

    // The body goes through IniFile's parse and serialize, so the file on disk has the form
    // IniFile itself writes rather than the test's raw text.
    void write_settings(const std::string& utf8_body) {
        testing::write_bytes(settings_file(), IniFile::parse(utf8_body).serialize());
    }

    // Reads the whole log box and splits it on '\n', dropping a trailing '\r' and any empty lines,
    // so "a\r\nb\r\n" gives {"a", "b"}.
    std::vector<std::string> log_lines() {
        std::string text = window_->form().edit(sm::kLogBox).text();
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) lines.push_back(line);
        }
        return lines;
    }

    testing::TempDir dir_;
    ServerGlobals globals_;
    RecordingOwner owner_;  // outlives the window, whose close asks it
    // Declared last, so it is destroyed before owner_, globals_ and dir_ that its close still
    // uses.
    std::unique_ptr<ServerMainWindow> window_;
};

// ---------------------------------------------------------------------------------------------
// The form

struct ExpectedControl {
    // The key passed to the form's has() and control() lookups.
    std::string_view name;
    ControlKind kind;
    // Empty means the form itself; otherwise it is the name of the tabs or the panel that holds
    // the control.
    std::string_view parent;
    // The tab page of a child of kPages; every other control reports page 0.
    int page;
    ui::Rect rect;  // after start-up: panels and shade at their working places
    // The control's own flag: children of a hidden panel still report visible, such as the user
    // list inside the hidden user panel.
    bool visible;
    // The panel and voice buttons, the switches, the group name edit and the add-task button start
    // disabled.
    bool enabled;
};

// Short names for the control kinds, so each row of kExpected fits on one line.
constexpr ControlKind kButton = ControlKind::SuperButton;
constexpr ControlKind kChrome = ControlKind::WindowButton;
constexpr ControlKind kLabel = ControlKind::Label;
constexpr ControlKind kEdit = ControlKind::Edit;
constexpr ControlKind kList = ControlKind::SuperList;
constexpr ControlKind kSwitch = ControlKind::SlideSwitch;
constexpr ControlKind kPicture = ControlKind::Picture;
constexpr ControlKind kGroup = ControlKind::GroupBox;
constexpr ControlKind kCombo = ControlKind::Combo;
constexpr ControlKind kRadio = ControlKind::Radio;

// One row for each control the window reaches by name; the form's other named elements are covered
// by the name-list test, which counts 93 names in all.
const ExpectedControl kExpected[] = {
    {sm::kLogBox, kEdit, "", 0, {29, 88, 264, 190}, true, true},
    {sm::kAddressEdit, kEdit, "", 0, {32, 282, 192, 30}, true, true},
    {sm::kStartButton, kButton, "", 0, {213, 282, 80, 30}, true, true},
    {sm::kPages, ControlKind::Tabs, "", 0, {304, 88, 376, 224}, true, true},
    {sm::kRequestTabButton, kButton, "", 0, {539, 64, 64, 24}, true, true},
    {sm::kTaskTabButton, kButton, "", 0, {607, 64, 64, 24}, true, true},
    {sm::kPageIcon, kButton, "", 0, {302, 63, 24, 24}, true, true},
    {sm::kRequestCountLabel, kLabel, "", 0, {326, 65, 114, 16}, true, true},
    {sm::kTaskTitle, kLabel, "", 0, {326, 65, 114, 16}, false, true},
    {sm::kRequestList, kList, sm::kPages, 0, {0, 0, 376, 192}, true, true},
    {sm::kTaskList, kList, sm::kPages, 1, {0, 0, 376, 184}, true, true},
    {sm::kAddTaskButton, kButton, sm::kPages, 1, {284, 187, 80, 30}, true, false},
    {sm::kEmptyQueueHint, kLabel, sm::kPages, 0, {98, 105, 159, 16}, true, true},
    {sm::kNoTaskHint, kLabel, sm::kPages, 1, {98, 105, 159, 16}, true, true},
    {sm::kTaskNote, kLabel, sm::kPages, 1, {8, 200, 264, 14}, true, true},
    {sm::kGroupNameEdit, kEdit, "", 0, {109, 357, 171, 32}, true, false},
    {sm::kRandomSwitch, kSwitch, "", 0, {100, 392, 56, 24}, true, false},
    {sm::kClientSkipSwitch, kSwitch, "", 0, {228, 392, 56, 24}, true, false},
    {sm::kAnnounceSwitch, kSwitch, "", 0, {100, 424, 56, 24}, true, false},
    {sm::kVoiceButton, kButton, "", 0, {230, 423, 24, 24}, true, false},
    {sm::kSettingsButton, kButton, "", 0, {258, 423, 24, 24}, true, false},
    {sm::kSongPicture, kPicture, "", 0, {311, 355, 96, 96}, true, true},
    {sm::kSongName, kLabel, "", 0, {420, 360, 250, 20}, true, true},
    {sm::kLyricLabel, kLabel, "", 0, {420, 380, 250, 20}, true, true},
    {sm::kProgressSlider, ControlKind::Slider, "", 0, {414, 403, 256, 16}, true, true},
    {sm::kPauseButton, kButton, "", 0, {422, 426, 18, 18}, true, false},
    {sm::kSkipButton, kButton, "", 0, {450, 426, 18, 18}, true, false},
    {sm::kSongTime, kLabel, "", 0, {583, 431, 85, 16}, true, true},
    {sm::kUsersButton, kButton, "", 0, {28, 323, 24, 24}, true, true},
    {sm::kAccountAvatar, kPicture, "", 0, {29, 14, 32, 32}, true, true},
    {sm::kVipBadge, kPicture, "", 0, {49, 32, 12, 12}, false, true},
    {sm::kAccountCaption, kLabel, "", 0, {65, 21, 551, 16}, true, true},
    {sm::kMinimiseButton, kChrome, "", 0, {637, 20, 16, 16}, true, true},
    {sm::kCloseButton, kChrome, "", 0, {665, 20, 16, 16}, true, true},
    // User panel.
    {sm::kUserPanel, kGroup, "", 0, {14, 54, 678, 416}, false, true},
    {sm::kUserList, kList, sm::kUserPanel, 0, {10, 28, 656, 348}, true, true},
    {sm::kOnlineCountLabel, kLabel, sm::kUserPanel, 0, {25, 380, 629, 14}, true, true},
    {sm::kUserPanelClose, kChrome, sm::kUserPanel, 0, {648, 8, 16, 16}, true, true},
    // Task panel.
    {sm::kTaskPanel, kGroup, "", 0, {158, 107, 386, 268}, false, true},
    {sm::kTaskPlayRadio, kRadio, sm::kTaskPanel, 0, {100, 56, 80, 24}, true, true},
    {sm::kTaskPauseRadio, kRadio, sm::kTaskPanel, 0, {185, 56, 80, 24}, true, true},
    {sm::kTaskLocalRadio, kRadio, sm::kTaskPanel, 0, {271, 56, 80, 24}, true, true},
    {sm::kTaskHourCombo, kCombo, sm::kTaskPanel, 0, {97, 94, 100, 28}, true, true},
    {sm::kTaskMinuteCombo, kCombo, sm::kTaskPanel, 0, {241, 94, 100, 28}, true, true},
    {sm::kTaskRepeatCombo, kCombo, sm::kTaskPanel, 0, {97, 131, 244, 28}, true, true},
    {sm::kLocalSongEdit, kEdit, sm::kTaskPanel, 0, {97, 168, 244, 28}, false, true},
    {sm::kTaskRandomTitle, kLabel, sm::kTaskPanel, 0, {16, 176, 84, 14}, false, true},
    {sm::kTaskRandomSwitch, kSwitch, sm::kTaskPanel, 0, {92, 170, 56, 24}, false, true},
    {sm::kTaskAddButton, kButton, sm::kTaskPanel, 0, {97, 203, 244, 33}, true, true},
    {sm::kTaskPanelClose, kChrome, sm::kTaskPanel, 0, {356, 8, 16, 16}, true, true},
    // Settings panel.
    {sm::kSettingsPanel, kGroup, "", 0, {176, 144, 368, 200}, false, true},
    {sm::kPortEdit, kEdit, sm::kSettingsPanel, 0, {102, 56, 244, 28}, true, true},
    {sm::kIntervalEdit, kEdit, sm::kSettingsPanel, 0, {102, 96, 244, 28}, true, true},
    {sm::kSaveIntervalButton, kButton, sm::kSettingsPanel, 0, {102, 138, 244, 33}, true, true},
    {sm::kSettingsPanelClose, kChrome, sm::kSettingsPanel, 0, {338, 8, 16, 16}, true, true},
    // Voice panel.
    {sm::kVoicePanel, kGroup, "", 0, {128, 60, 458, 358}, false, true},
    {sm::kAppkeyEdit, kEdit, sm::kVoicePanel, 0, {145, 56, 244, 28}, true, true},
    {sm::kKeyIdEdit, kEdit, sm::kVoicePanel, 0, {145, 95, 244, 28}, true, true},
    {sm::kKeySecretEdit, kEdit, sm::kVoicePanel, 0, {145, 135, 244, 28}, true, true},
    {sm::kVoiceCombo, kCombo, sm::kVoicePanel, 0, {145, 176, 244, 28}, true, true},
    {sm::kPreviewVoiceButton, kButton, sm::kVoicePanel, 0, {392, 178, 24, 24}, true, true},
    {sm::kSaveVoiceButton, kButton, sm::kVoicePanel, 0, {144, 216, 244, 33}, true, true},
    {sm::kVoicePanelClose, kChrome, sm::kVoicePanel, 0, {428, 8, 16, 16}, true, true},
    // The shade.
    {sm::kShade, kPicture, "", 0, {9, 54, 690, 424}, false, true},
};

// Checks the 708 by 490 form and every kExpected row after the constructor has run start-up, so
// the panels and the shade are checked at their working places and not at the off-form places
// given in the form data.
TEST_F(ServerWindowTest, FormHasEveryControlWithItsParentPlaceSizeAndStartingState) {
    ServerMainWindow& w = open();
    ui::FormWindow& f = w.form();
    EXPECT_EQ(f.geometry().width, 708);
    EXPECT_EQ(f.geometry().height, 490);
    for (const ExpectedControl& e : kExpected) {
        SCOPED_TRACE(std::string(e.name));
        // A missing control ends the test here, because every lookup below needs it.
        ASSERT_TRUE(f.has(e.name));
        ui::Control c = f.control(e.name);
        EXPECT_EQ(c.kind(), e.kind);
        EXPECT_EQ(c.parent_name(), e.parent);
        EXPECT_EQ(c.page(), e.page);
        EXPECT_EQ(c.geometry(), e.rect);
        EXPECT_EQ(c.visible(), e.visible);
        EXPECT_EQ(c.enabled(), e.enabled);
    }
    // Only the key secret edit masks its text; the appkey edit beside it shows plain text.
    EXPECT_TRUE(f.edit(sm::kKeySecretEdit).masked());
    EXPECT_FALSE(f.edit(sm::kAppkeyEdit).masked());
    // The progress slider runs from 0 to 1000, whatever the song's length.
    EXPECT_EQ(f.slider(sm::kProgressSlider).minimum(), 0);
    EXPECT_EQ(f.slider(sm::kProgressSlider).maximum(), 1000);
    EXPECT_EQ(f.button(sm::kStartButton).caption(), "启动");
    EXPECT_EQ(f.label(sm::kTaskTitle).text(), "定时任务");
    // The local song edit starts with this placeholder text, and kExpected has it hidden.
    EXPECT_EQ(f.edit(sm::kLocalSongEdit).text(), "双击载入本地歌曲...");
}

TEST_F(ServerWindowTest, FormNamesEveryOtherElementOfTheWindow) {
    ServerMainWindow& w = open();
    // A set, so duplicate names returned by control_names() count once.
    std::set<std::string> names;
    for (const std::string& n : w.form().control_names()) names.insert(n);
    // Every name of the window's name list is a control of the form, and the other way round.
    const std::string_view all[] = {sm::kFrame,
                                    sm::kTitleRule,
                                    sm::kUsersTitle,
                                    sm::kLogTitle,
                                    sm::kPlayerTitle,
                                    sm::kPlayerIcon,
                                    sm::kLogIcon,
                                    sm::kPlaylistDetailEdit,
                                    sm::kPopupNotice,
                                    sm::kGroupNameTitle,
                                    sm::kRandomTitle,
                                    sm::kClientSkipTitle,
                                    sm::kAnnounceTitle,
                                    sm::kUserPanelTitle,
                                    sm::kSettingsPanelTitle,
                                    sm::kPortTitle,
                                    sm::kIntervalTitle,
                                    sm::kVoicePanelTitle,
                                    sm::kOnlineCountLabel,
                                    sm::kSkipNoticeLabel,
                                    sm::kTaskNote,
                                    sm::kEmptyQueueHint,
                                    sm::kAppkeyTitle,
                                    sm::kKeyIdTitle,
                                    sm::kKeySecretTitle,
                                    sm::kVoiceTitle,
                                    sm::kNoTaskHint,
                                    sm::kTaskPanelTitle,
                                    sm::kTaskKindTitle,
                                    sm::kTaskTimeTitle,
                                    sm::kTaskHourUnit,
                                    sm::kTaskMinuteUnit,
                                    sm::kTaskRepeatTitle};
    // Every name in the list must be one of the form's controls.
    for (std::string_view n : all) EXPECT_TRUE(names.count(std::string(n))) << n;
    // Counts distinct names; adding or removing any control changes this number.
    EXPECT_EQ(names.size(), 93u);
    EXPECT_EQ(w.form().label(sm::kUsersTitle).text(), "用户列表");
    EXPECT_EQ(w.form().label(sm::kLogTitle).text(), "日志记录");
    EXPECT_EQ(w.form().label(sm::kPlayerTitle).text(), "歌曲播放");
}

// Reads the static form data and builds no window. There the four panels and the shade start
// hidden, at a left or top at or past the form's width or height, and start-up moves them to the
// places kExpected checks.
TEST_F(ServerWindowTest, PanelsLieOutsideTheWindowInTheFormData) {
    const ui::FormSpec& spec = server_main_form();
    for (const ui::FormRow& row : spec.rows) {
        if (row.name == sm::kUserPanel || row.name == sm::kTaskPanel ||
            row.name == sm::kSettingsPanel || row.name == sm::kVoicePanel ||
            row.name == sm::kShade) {
            // Either edge is enough, for example a left equal to spec.width on a row whose top
            // lies inside the form.
            bool outside = row.left >= spec.width || row.top >= spec.height;
            EXPECT_TRUE(outside) << row.name;
            EXPECT_FALSE(row.visible) << row.name;
        }
    }
}

// Exactly one binding for each control and event, since a count of two would run the handler twice
// per event; for a toggling panel button, that would open and at once close its panel.
TEST_F(ServerWindowTest, BindingsConnectEveryHandledEvent) {
    ServerMainWindow& w = open();
    const std::pair<std::string_view, EventKind> one_each[] = {
        {sm::kUsersButton, EventKind::Click},       {sm::kUserPanelClose, EventKind::Click},
        {sm::kAddTaskButton, EventKind::Click},     {sm::kTaskPanelClose, EventKind::Click},
        {sm::kSettingsButton, EventKind::Click},    {sm::kSettingsPanelClose, EventKind::Click},
        {sm::kVoiceButton, EventKind::Click},       {sm::kVoicePanelClose, EventKind::Click},
        {sm::kRequestTabButton, EventKind::Click},  {sm::kTaskTabButton, EventKind::Click},
        {sm::kMinimiseButton, EventKind::Click},    {sm::kCloseButton, EventKind::Click},
        {sm::kAccountCaption, EventKind::LeftDown},
    };
    for (auto [control, event] : one_each) {
        EXPECT_EQ(w.form().binding_count(control, event), 1) << control;
    }
    // Every control with a hover tip has both enter and leave bound once; the close and minimise
    // buttons appear in both lists, because they take a click and also show tips.
    for (std::string_view control :
         {sm::kRandomSwitch, sm::kAnnounceSwitch, sm::kClientSkipSwitch, sm::kStartButton,
          sm::kPauseButton, sm::kAccountAvatar, sm::kCloseButton, sm::kMinimiseButton,
          sm::kAddressEdit, sm::kGroupNameEdit, sm::kRequestTabButton, sm::kTaskTabButton,
          sm::kUsersButton, sm::kVoiceButton, sm::kSettingsButton, sm::kSkipButton}) {
        EXPECT_EQ(w.form().binding_count(control, EventKind::MouseEnter), 1) << control;
        EXPECT_EQ(w.form().binding_count(control, EventKind::MouseLeave), 1) << control;
    }
}

// ---------------------------------------------------------------------------------------------
// Lists, menus

TEST_F(ServerWindowTest, ListsHaveTheirColumnsAndCombosTheirItems) {
    ServerMainWindow& w = open();
    struct Columns {
        std::string_view list;
        std::vector<std::pair<std::string, int>> columns;
    };
    // Columns of width 0 still count in column_count; the request list has four of them between
    // the requester and pin columns.
    const Columns lists[] = {
        {sm::kRequestList,
         {{"序号", 40},
          {"歌曲信息", 140},
          {"点歌人", 90},
          {"歌曲链接", 0},
          {"歌曲图片", 0},
          {"歌词", 0},
          {"来源", 0},
          {"置顶", 40},
          {"删除", 40}}},
        {sm::kUserList,
         {{"用户", 160}, {"IP地址", 140}, {"端口句柄", 80}, {"登录时间", 160}, {"状态", 80}}},
        {sm::kTaskList, {{"任务时间", 100}, {"次数", 80}, {"任务名称", 100}, {"是否执行", 70}}},
    };
    for (const Columns& l : lists) {
        ui::SuperList list = w.form().list(l.list);
        // The assert makes sure the index loop below never reads past the expected vector.
        ASSERT_EQ(list.column_count(), static_cast<int>(l.columns.size())) << l.list;
        for (int i = 0; i < list.column_count(); ++i) {
            EXPECT_EQ(list.column_title(i), l.columns[i].first) << l.list;
            EXPECT_EQ(list.column_width(i), l.columns[i].second) << l.list;
        }
        // All three lists share the same title colour.
        EXPECT_EQ(list.title_colour(), 0xff415c8fu) << l.list;
    }

    // Hour items are "0" to "23", and minute items "0" to "59", one item per number.
    ui::Combo hours = w.form().combo(sm::kTaskHourCombo);
    ASSERT_EQ(hours.item_count(), 24);
    EXPECT_EQ(hours.item_text(0), "0");
    EXPECT_EQ(hours.item_text(23), "23");
    ui::Combo minutes = w.form().combo(sm::kTaskMinuteCombo);
    ASSERT_EQ(minutes.item_count(), 60);
    EXPECT_EQ(minutes.item_text(59), "59");
    ui::Combo repeat = w.form().combo(sm::kTaskRepeatCombo);
    ASSERT_EQ(repeat.item_count(), 2);
    EXPECT_EQ(repeat.item_text(0), "仅一次");
    EXPECT_EQ(repeat.item_text(1), "重复");
    ui::Combo voices = w.form().combo(sm::kVoiceCombo);
    // Voice names in combo order; the settings test expects index 13 for the voice id
    // "maoxiaomei".
    const std::vector<std::string> names = {"艾夏", "艾悦",   "艾美", "艾达", "思悦", "艾雨",
                                            "小美", "艾诚",   "思琪", "巧薇", "艾伦", "艾飞",
                                            "亚群", "猫小美", "柜姐", "小仙"};
    ASSERT_EQ(voices.item_count(), 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(voices.item_text(i), names[i]);
    // Every combo starts on its first item.
    for (ui::Combo c : {hours, minutes, repeat, voices}) EXPECT_EQ(c.selected(), 0);
}

TEST_F(ServerWindowTest, MenusHoldTheirItemsInOrderAndForwardCommands) {
    std::vector<std::string> commands;
    // Records each message box's title and answers 1. The about command shows a box whose title is
    // the about item's text, so `commands` tells which command ran.
    ui::test_hooks::set_message_box_hook([&](const ui::test_hooks::MessageBoxCall& call) {
        commands.push_back(call.title);
        return 1;
    });
    ServerMainWindow& w = open();

    // item_text takes an item id, so each position is first mapped through item_id.
    const auto texts = [](ui::PopupMenu& m) {
        std::vector<std::string> out;
        for (int i = 0; i < m.item_count(); ++i) out.push_back(m.item_text(m.item_id(i)));
        return out;
    };
    EXPECT_EQ(texts(w.request_menu()),
              (std::vector<std::string>{"删除选中", "清除所有", "置顶歌曲"}));
    EXPECT_EQ(texts(w.user_menu()), (std::vector<std::string>{"踢出此人", "禁止点歌", "解除限制"}));
    EXPECT_EQ(texts(w.tray_menu()), (std::vector<std::string>{"关于", "退出"}));
    EXPECT_EQ(texts(w.task_menu()), (std::vector<std::string>{"删除"}));

    const ServerMenuItems& ids = w.menu_items();
    // Nine ids go into a set, so a size of 9 proves that no two menus share an id and that a
    // returned id names exactly one command.
    std::set<int> unique = {ids.delete_selected, ids.clear_all,      ids.pin_song, ids.kick_user,
                            ids.forbid_requests, ids.allow_requests, ids.about,    ids.exit,
                            ids.delete_task};
    EXPECT_EQ(unique.size(), 9u);

    // The tray menu is the window's own; the views give the other three their routines
    // (their tests choose their items).
    int chosen = ids.about;
    // The hook returns whatever `chosen` holds when the popup opens, so changing `chosen` selects
    // the next item without a new hook.
    ui::test_hooks::set_menu_hook([&](const ui::test_hooks::MenuCall&) { return chosen; });
    w.tray_menu().popup({10, 10});
    EXPECT_EQ(commands, (std::vector<std::string>{"关于"}));
    chosen = ids.exit;
    w.tray_menu().popup({10, 10});
    // Choosing exit from the tray menu closes the form.
    EXPECT_TRUE(w.form().closed());
    // Puts back a plain hook that answers 1, so the lambda holding a reference to the local
    // `commands` is not called after the test returns.
    ui::test_hooks::set_message_box_hook([](const auto&) { return 1; });
}

// ---------------------------------------------------------------------------------------------
// Panels, tabs, tips

TEST_F(ServerWindowTest, PanelButtonsFlipTheirPanelTogetherWithTheShade) {
    ServerMainWindow& w = open();
    ui::FormWindow& f = w.form();
    const std::pair<std::string_view, std::string_view> buttons[] = {
        {sm::kUsersButton, sm::kUserPanel},        {sm::kUserPanelClose, sm::kUserPanel},
        {sm::kAddTaskButton, sm::kTaskPanel},      {sm::kTaskPanelClose, sm::kTaskPanel},
        {sm::kSettingsButton, sm::kSettingsPanel}, {sm::kSettingsPanelClose, sm::kSettingsPanel},
        {sm::kVoiceButton, sm::kVoicePanel},       {sm::kVoicePanelClose, sm::kVoicePanel},
    };
    // Each button toggles its panel: the first click shows the panel and the shade together, and
    // the second hides both. A close button also opens its panel when that panel is hidden.
    for (auto [button, panel] : buttons) {
        SCOPED_TRACE(std::string(button));
        // A designated-initializer event that names the control; the fields it leaves out keep
        // their defaults.
        f.raise({.kind = EventKind::Click, .control = std::string(button)});
        EXPECT_TRUE(f.control(panel).visible());
        EXPECT_TRUE(f.control(sm::kShade).visible());
        f.raise({.kind = EventKind::Click, .control = std::string(button)});
        EXPECT_FALSE(f.control(panel).visible());
        EXPECT_FALSE(f.control(sm::kShade).visible());
    }
    // Opened by its button, closed by its own close button.
    f.raise({.kind = EventKind::Click, .control = std::string(sm::kVoiceButton)});
    f.raise({.kind = EventKind::Click, .control = std::string(sm::kVoicePanelClose)});
    // Panel and shade both hide, so no shade is left over the window without a panel.
    EXPECT_FALSE(f.control(sm::kVoicePanel).visible());
    EXPECT_FALSE(f.control(sm::kShade).visible());
}

TEST_F(ServerWindowTest, TabButtonsWorkAsAPair) {
    ServerMainWindow& w = open();
    ui::FormWindow& f = w.form();
    ui::SuperButton requests = f.button(sm::kRequestTabButton);
    ui::SuperButton tasks = f.button(sm::kTaskTabButton);
    // Checks the whole tab pair for one page: the shown page, the buttons' selections (0 on the
    // current page's button, 1 on the other), the caption colours, the page icon's selection
    // matching the page, and which title label is showing.
    const auto expect_page = [&](int page) {
        EXPECT_EQ(f.tabs(sm::kPages).current_page(), page);
        EXPECT_EQ(requests.selection(), page == 0 ? 0 : 1);
        EXPECT_EQ(tasks.selection(), page == 1 ? 0 : 1);
        EXPECT_EQ(requests.caption_colour(), page == 0 ? 0xffffffffu : 0xff3b3b3bu);
        EXPECT_EQ(tasks.caption_colour(), page == 1 ? 0xffffffffu : 0xff3b3b3bu);
        EXPECT_EQ(f.button(sm::kPageIcon).selection(), page);
        EXPECT_EQ(f.label(sm::kRequestCountLabel).visible(), page == 0);
        EXPECT_EQ(f.label(sm::kTaskTitle).visible(), page == 1);
    };
    expect_page(0);
    f.raise({.kind = EventKind::Click,
             .control = std::string(sm::kRequestTabButton)});  // already shown
    // Clicking the button of the page already shown leaves everything as it was instead of
    // toggling to the other page.
    expect_page(0);
    f.raise({.kind = EventKind::Click, .control = std::string(sm::kTaskTabButton)});
    expect_page(1);
    f.raise({.kind = EventKind::Click, .control = std::string(sm::kTaskTabButton)});
    // The task tab's second click likewise keeps page 1.
    expect_page(1);
    f.raise({.kind = EventKind::Click, .control = std::string(sm::kRequestTabButton)});
    expect_page(0);
}

TEST_F(ServerWindowTest, HoverTipsFollowTheControlsState) {
    // A reference into owner_, so the loop below changes what player_state() returns to the
    // window.
    StreamState& player_state = owner_.state;
    ServerMainWindow& w = open(&owner_);
    ui::FormWindow& f = w.form();

    const std::pair<std::string_view, const char*> fixed[] = {
        {sm::kCloseButton, "关闭程序"},
        {sm::kMinimiseButton, "最小化"},
        {sm::kAddressEdit, "局域网IP"},
        {sm::kGroupNameEdit, "修改群名称"},
        {sm::kRequestTabButton, "点歌列表"},
        {sm::kTaskTabButton, "定时任务"},
        {sm::kUsersButton, "用户列表"},
        {sm::kVoiceButton, "语音配置"},
        {sm::kSettingsButton, "其它设置"},
        {sm::kSkipButton, "切歌"},
        {sm::kRandomSwitch, "开启随机播放"},
        {sm::kAnnounceSwitch, "开启语音播报"},
        {sm::kClientSkipSwitch, "开启客户端切歌"},
        {sm::kStartButton, "启动服务端"},
        {sm::kPauseButton, "播放"},
        {sm::kAccountAvatar, "点击登录"},
    };
    for (auto [control, text] : fixed) {
        // Entering a control shows its tip with the fixed text, and leaving hides it again before
        // the next control is tried.
        f.raise({.kind = EventKind::MouseEnter, .control = std::string(control), .argument = 1});
        EXPECT_TRUE(ui::tip_showing()) << control;
        EXPECT_EQ(ui::tip_text(), text) << control;
        f.raise({.kind = EventKind::MouseLeave, .control = std::string(control), .argument = 0});
        EXPECT_FALSE(ui::tip_showing()) << control;
    }

    // With the three switches on, the start button selected and the account logged in, each tip
    // names the opposite action. control_tip_text reads the state when it is called, so no hover
    // is needed.
    f.slide_switch(sm::kRandomSwitch).set_on(true);
    f.slide_switch(sm::kAnnounceSwitch).set_on(true);
    f.slide_switch(sm::kClientSkipSwitch).set_on(true);
    f.button(sm::kStartButton).set_selection(1);
    // Written through the window's reference to globals_; this state text changes the avatar's tip
    // from logging in to viewing.
    w.globals().account.state = "已登录";
    EXPECT_EQ(w.control_tip_text(sm::kRandomSwitch), "关闭随机播放");
    EXPECT_EQ(w.control_tip_text(sm::kAnnounceSwitch), "关闭语音播报");
    EXPECT_EQ(w.control_tip_text(sm::kClientSkipSwitch), "关闭客户端切歌");
    EXPECT_EQ(w.control_tip_text(sm::kStartButton), "停止服务端");
    EXPECT_EQ(w.control_tip_text(sm::kAccountAvatar), "点击查看");
    // Playing gives the pause text, stopped and paused give the play text, and stalled gives an
    // empty text.
    const std::pair<StreamState, const char*> states[] = {{StreamState::stopped, "播放"},
                                                          {StreamState::playing, "暂停"},
                                                          {StreamState::stalled, ""},
                                                          {StreamState::paused, "播放"}};
    for (auto [state, text] : states) {
        player_state = state;
        EXPECT_EQ(w.control_tip_text(sm::kPauseButton), text) << static_cast<int>(state);
    }
    // A stalled player shows no tip at all.
    player_state = StreamState::stalled;
    // With an empty text, hovering shows no tip at all rather than an empty one.
    f.raise(
        {.kind = EventKind::MouseEnter, .control = std::string(sm::kPauseButton), .argument = 1});
    EXPECT_FALSE(ui::tip_showing());
}

// ---------------------------------------------------------------------------------------------
// Tray

TEST_F(ServerWindowTest, TrayHandlerRestoresOnLeftReleaseAndShowsMenuOnRightRelease) {
    // Records every popup with its items and position, and answers -1 so that no item is chosen.
    std::vector<ui::test_hooks::MenuCall> popups;
    ui::test_hooks::set_menu_hook([&](const ui::test_hooks::MenuCall& call) {
        popups.push_back(call);
        return -1;
    });
    // The tray menu opens at the cursor, which the test fixes here and TearDown clears.
    ui::test_hooks::set_cursor_position(ui::Point{640, 700});
    ServerMainWindow& w = open();
    w.show();
    EXPECT_EQ(w.tray().tip(), "QuarvelServer！");

    // With a tray available, minimising hides the form and shows the tray icon.
    w.form().raise({.kind = EventKind::Click, .control = std::string(sm::kMinimiseButton)});
    EXPECT_FALSE(w.form().visible());
    EXPECT_TRUE(w.tray().shown());

    w.handle_tray_event(2);  // a double click does nothing by itself
    EXPECT_FALSE(w.form().visible());
    EXPECT_TRUE(w.tray().shown());
    // The double click opened no menu either.
    EXPECT_TRUE(popups.empty());

    // Event 3, the right release in the test's name, opens the tray menu at the cursor and leaves
    // the form hidden.
    w.handle_tray_event(3);
    EXPECT_FALSE(w.form().visible());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].items, (std::vector<std::string>{"关于", "退出"}));
    EXPECT_EQ(popups[0].position, (ui::Point{640, 700}));

    w.handle_tray_event(7);  // unknown numbers do nothing
    EXPECT_FALSE(w.form().visible());

    // Raising 1 on the icon goes through the same handler: the form comes back and the icon goes
    // away.
    w.tray().raise_event(1);  // through the icon itself
    EXPECT_TRUE(w.form().visible());
    EXPECT_FALSE(w.tray().shown());
}

TEST_F(ServerWindowTest, WithoutATrayMinimiseMinimisesNormally) {
    ui::test_hooks::set_system_tray_available(false);
    ServerMainWindow& w = open();
    w.show();
    // With the tray unavailable, minimize_to_tray leaves the icon hidden and minimises the form
    // the usual way.
    w.minimize_to_tray();
    EXPECT_FALSE(w.tray().shown());
    EXPECT_TRUE(w.form().minimised());
}

// ---------------------------------------------------------------------------------------------
// Start-up and close

TEST_F(ServerWindowTest, StartUpWithoutSettingsFileLogsThreeLinesAndKeepsDefaults) {
    // Sentinel values that start-up must overwrite: even with no file, the port, voice and account
    // state are set to their defaults.
    globals_.port = 1;
    globals_.voice_id = "x";
    globals_.account.state = "x";
    ServerMainWindow& w = open();
    // Exactly the three fixed lines and nothing about a settings file.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"=======QuarvelServerV5.1========",
                                                     "【系统】当前局域网IP为：192.168.1.23",
                                                     "【系统】默认端口：800，可在其它设置修改"}));
    EXPECT_EQ(w.form().edit(sm::kAddressEdit).text(), "192.168.1.23");
    EXPECT_EQ(globals_.port, 800);
    EXPECT_EQ(globals_.version, "5.1");
    EXPECT_EQ(globals_.voice_id, "aixia");
    EXPECT_EQ(globals_.account.state, "未登录");
    EXPECT_EQ(globals_.account.vip_type, "0");
    EXPECT_EQ(globals_.music_host.base_url(), "http://127.0.0.1:3000");
    // The port edit stays empty with no file; only the globals get 800.
    EXPECT_EQ(w.form().edit(sm::kPortEdit).text(), "");
    // Start-up alone writes no settings file; the file appears only when the window closes.
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

TEST_F(ServerWindowTest, EveryLogLineAlsoGoesToStandardError) {
    ::testing::internal::CaptureStderr();
    open();
    // A chat line with a CRLF inside it, to check how the echo handles line breaks.
    window_->log("【张三】:第一行\r\n第二行");
    const std::string echoed = ::testing::internal::GetCapturedStderr();
    // Each echoed line carries the "QuarvelServer: " prefix and ends with a single '\n'.
    EXPECT_NE(echoed.find("QuarvelServer: =======QuarvelServerV5.1========\n"), std::string::npos);
    EXPECT_NE(echoed.find("QuarvelServer: 【系统】默认端口：800，可在其它设置修改\n"),
              std::string::npos);
    // A listener's line breaks do not start a line of their own.
    EXPECT_NE(echoed.find("QuarvelServer: 【张三】:第一行 第二行\n"), std::string::npos) << echoed;
}

TEST_F(ServerWindowTest, StartUpReadsSettingsAndLeavesTheTokenToTheSpeechSide) {
    // The secret is stored in clear here, and the speech TTS host has no scheme, unlike the token
    // host.
    write_settings(
        "[Wind]\n时间间隔=30\n群名称=三楼\n端口=9000\n应用appkey=AK\naccessKeyId=ID\n"
        "accessKeySecret=OldClear\n声音=maoxiaomei\nmusic_host=127.0.0.1:3999\n"
        "speech_token_host=http://127.0.0.1:3998\nspeech_tts_host=127.0.0.1:3997\n");
    ServerMainWindow& w = open();
    ui::FormWindow& f = w.form();
    // The token is fetched off the window thread once speech is attached; its line comes then.
    EXPECT_EQ(
        log_lines(),
        (std::vector<std::string>{
            "=======QuarvelServerV5.1========", "【系统】当前局域网IP为：192.168.1.23",
            "【系统】默认端口：800，可在其它设置修改", "【系统】当前端口：9000（来自sys.ini）",
            "【系统】阿里云语音配置读取成功", "【系统】读取配置文件完成"}));
    EXPECT_EQ(globals_.port, 9000);
    EXPECT_EQ(f.edit(sm::kIntervalEdit).text(), "30");
    EXPECT_EQ(f.edit(sm::kGroupNameEdit).text(), "三楼");
    EXPECT_EQ(f.edit(sm::kPortEdit).text(), "9000");
    EXPECT_EQ(f.edit(sm::kAppkeyEdit).text(), "AK");
    EXPECT_EQ(f.edit(sm::kKeyIdEdit).text(), "ID");
    EXPECT_EQ(f.edit(sm::kKeySecretEdit).text(), "OldClear");
    EXPECT_EQ(globals_.speech.access_key_id, "ID");
    EXPECT_EQ(globals_.speech.access_key_secret, "OldClear");
    // The token is still empty, because fetching it is left to the speech side.
    EXPECT_EQ(globals_.speech.token, "");
    EXPECT_EQ(globals_.voice_id, "maoxiaomei");
    // The stored voice id selects its combo index, 13 for "maoxiaomei".
    EXPECT_EQ(f.combo(sm::kVoiceCombo).selected(), 13);
    EXPECT_EQ(globals_.music_host.base_url(), "http://127.0.0.1:3999");
    EXPECT_EQ(globals_.speech_hosts.token_base, "http://127.0.0.1:3998");
    EXPECT_EQ(globals_.speech_hosts.tts_base, "https://127.0.0.1:3997");
    // The clear secret appears in no log line.
    for (const std::string& line : log_lines()) EXPECT_EQ(line.find("OldClear"), std::string::npos);
}

TEST_F(ServerWindowTest, StartUpLogLinesForTheOtherSettingsCases) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> extra_lines;  // after the three fixed ones
        int port;
        std::string voice;
        int voice_index;
    };
    // Each case gives a file body, the log lines expected after the three fixed ones, and the
    // resulting port, voice id and combo index. An unknown voice keeps its id but selects index 0,
    // and a port written as 800 adds no port line.
    const Case cases[] = {
        {"no appkey, no voice, an empty port",
         "[Wind]\n端口=\n",
         {"【系统】sys.ini的端口为空，使用默认端口800",
          "【系统】阿里云语音系统配置不存在，请前往其它设置进行配置", "【系统】读取配置文件完成"},
         800,
         "aixia",
         0},
        {"appkey without keys",
         "[Wind]\n应用appkey=AK\n声音=aixia\n",
         {"【系统】sys.ini的端口为空，使用默认端口800", "【系统】阿里云语音配置读取成功",
          "【系统】读取配置文件完成"},
         800,
         "aixia",
         0},
        {"bad port, unknown voice",
         "[Wind]\n端口=80a\n声音=nobody\n",
         {"【系统】端口设置无效（应为1到65535的数字），已使用默认端口800",
          "【系统】阿里云语音系统配置不存在，请前往其它设置进行配置", "【系统】读取配置文件完成"},
         800,
         "nobody",
         0},
        {"port 800 written out: no second port line",
         "[Wind]\n端口=800\n",
         {"【系统】阿里云语音系统配置不存在，请前往其它设置进行配置", "【系统】读取配置文件完成"},
         800,
         "aixia",
         0},
        {"another port: named after the default line",
         "[Wind]\n端口= 18261\n",
         {"【系统】当前端口：18261（来自sys.ini）",
          "【系统】阿里云语音系统配置不存在，请前往其它设置进行配置", "【系统】读取配置文件完成"},
         18261,
         "aixia",
         0},
        {"port out of range",
         "[Wind]\n端口=70000\n",
         {"【系统】端口设置无效（应为1到65535的数字），已使用默认端口800",
          "【系统】阿里云语音系统配置不存在，请前往其它设置进行配置", "【系统】读取配置文件完成"},
         800,
         "aixia",
         0},
        {"bad music host: the default is named",
         "[Wind]\nmusic_host=ho st\n",
         {"【系统】sys.ini的端口为空，使用默认端口800",
          "【系统】music_host 设置无效，使用 127.0.0.1:3000",
          "【系统】阿里云语音系统配置不存在，请前往其它设置进行配置", "【系统】读取配置文件完成"},
         800,
         "aixia",
         0},
        {"no section at all",
         "junk\n",
         {"【系统】配置文件" + settings_file().string() +
              "中没有[Wind]设置（不是本程序的设置文件，或已损坏），本次使用默认设置；"
              "关闭时会在文件末尾写入[Wind]设置，文件原有内容保留",
          "【系统】sys.ini的端口为空，使用默认端口800",
          "【系统】阿里云语音系统配置不存在，请前往其它设置进行配置", "【系统】读取配置文件完成"},
         800,
         "aixia",
         0},
    };
    // The cases run one after another, each on a freshly written file and a new window.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_settings(c.file);
        ServerMainWindow& w = open();
        std::vector<std::string> lines = log_lines();
        // The assert makes sure the slice from index 3 below stays inside the vector.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], "【系统】默认端口：800，可在其它设置修改");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), c.extra_lines);
        EXPECT_EQ(globals_.port, c.port);
        EXPECT_EQ(globals_.voice_id, c.voice);
        EXPECT_EQ(w.form().combo(sm::kVoiceCombo).selected(), c.voice_index);
        // Closing writes sys.ini; the window is closed and the file removed, so one case's written
        // settings never reach the next one.
        window_.reset();
        std::filesystem::remove(settings_file());
    }
}

TEST_F(ServerWindowTest, StartUpWithADamagedSecretLogsItAndReadsItEmpty) {
    // A secret value the window takes for a sealed one but cannot open.
    write_settings("[Wind]\n应用appkey=AK\naccessKeyId=ID\naccessKeySecret=QVS1:AAAAbroken\n");
    // A sentinel, to show that the field is overwritten with empty rather than left alone.
    globals_.speech.access_key_secret = "unset";
    ServerMainWindow& w = open();
    std::vector<std::string> lines = log_lines();
    ASSERT_GE(lines.size(), 4u);
    // The fourth line, right after the three fixed ones, tells of the damaged secret.
    EXPECT_EQ(lines[3], "【系统】accessKeySecret 无法解密，已作废，请在语音配置中重新输入");
    EXPECT_EQ(globals_.speech.access_key_secret, "");
    EXPECT_EQ(w.form().edit(sm::kKeySecretEdit).text(), "");
}

TEST_F(ServerWindowTest, CloseKeepsAnOlderClearSecretWhenItsKeyFolderCannotBeMade) {
    write_settings("[Wind]\n应用appkey=AK\naccessKeyId=ID\naccessKeySecret=OldClear\n");
    // A plain file sits at the key folder's path, so the folder cannot be created.
    testing::write_bytes(key_folder(), "a file where the key folder should be");
    open();
    // The clear secret read from the file is still used while the program runs.
    EXPECT_EQ(globals_.speech.access_key_secret, "OldClear");
    ::testing::internal::CaptureStderr();
    window_.reset();  // closing writes sys.ini
    const std::string echoed = ::testing::internal::GetCapturedStderr();

    // The clear value is written back as it was, rather than lost, when it cannot be sealed.
    EXPECT_EQ(IniFile::load(settings_file()).value("Wind", "accessKeySecret"), "OldClear");
    // The window is gone by then: the reason is still there to read on standard error.
    EXPECT_NE(
        echoed.find("QuarvelServer: 【系统】accessKeySecret 无法加密保存：无法使用密钥文件夹" +
                    key_folder().string()),
        std::string::npos)
        << echoed;
    // The echoed reason names the folder but never the secret.
    EXPECT_EQ(echoed.find("OldClear"), std::string::npos);
}

TEST_F(ServerWindowTest, CloseWritesTheSettingsAndTellsTheProgramOnce) {
    write_settings("[Wind]\n应用appkey=AK\naccessKeyId=ID\naccessKeySecret=OldClear\n声音=aiyue\n");
    // The program's part of the close (clocks, link, audio): ServerApplicationTest.
    std::vector<std::string>& order = owner_.calls;
    ServerMainWindow& w = open(&owner_);
    ui::FormWindow& f = w.form();
    w.show();
    f.edit(sm::kGroupNameEdit).set_text("新群名");
    f.edit(sm::kPortEdit).set_text("8800");
    f.edit(sm::kIntervalEdit).set_text("15");
    // Minimised to the tray, so the close must also take the icon away.
    w.minimize_to_tray();
    ASSERT_TRUE(w.tray().shown());

    // The close button runs the whole close: the form closes, the icon hides, the owner is told
    // once, and sys.ini is written.
    f.raise({.kind = EventKind::Click, .control = std::string(sm::kCloseButton)});
    EXPECT_TRUE(f.closed());
    EXPECT_FALSE(w.tray().shown());
    EXPECT_EQ(order, (std::vector<std::string>{"closing"}));

    std::string bytes = testing::read_bytes(settings_file());
    // The secret is no longer stored in clear text anywhere in the file.
    EXPECT_EQ(bytes.find("OldClear"), std::string::npos);
    IniFile ini = IniFile::parse(bytes);
    EXPECT_EQ(ini.value("Wind", "群名称"), "新群名");
    EXPECT_EQ(ini.value("Wind", "端口"), "8800");
    EXPECT_EQ(ini.value("Wind", "时间间隔"), "15");
    EXPECT_EQ(ini.value("Wind", "应用appkey"), "AK");
    EXPECT_EQ(ini.value("Wind", "声音"), "aiyue");
    // A SecretBox over the same key folder opens the stored value back to the original secret.
    EXPECT_EQ(SecretBox(key_folder()).reveal(ini.value("Wind", "accessKeySecret")).text,
              "OldClear");

    window_.reset();  // the destructor does not run the close routine a second time
    EXPECT_EQ(order.size(), 1u);
}

TEST_F(ServerWindowTest, ASettingsFileThatCannotBeReadIsNeverOverwritten) {
    // Beyond what the reader takes: the window starts on its defaults, says why, and leaves
    // the file as it was when it closes, also when the file has become readable meanwhile.
    const std::string body = "[Wind]\n端口=9000\n[Other]\nkeep=1\n";
    // Runs twice: once with the file still too large at close, once with it shrunk back to
    // readable size before the close.
    for (bool readable_at_close : {false, true}) {
        SCOPED_TRACE(readable_at_close ? "readable at close" : "still unreadable at close");
        write_settings(body);
        // Keeps the real content size; the resize pads the file to one byte past the reader's
        // limit, with the original text still at its head.
        const std::uintmax_t small_size = std::filesystem::file_size(settings_file());
        std::filesystem::resize_file(settings_file(), kMaxIniFileBytes + 1);
        ServerMainWindow& w = open();
        std::vector<std::string> lines = log_lines();
        // Exactly four lines: the three fixed ones and the reason the file was skipped.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[3], "【系统】配置文件" + settings_file().string() +
                                "无法读取（大于16 MB），本次使用默认设置，关闭时不会改写它");
        EXPECT_EQ(globals_.port, 800);
        // A changed port that a close would otherwise save.
        w.form().edit(sm::kPortEdit).set_text("8800");
        if (readable_at_close) std::filesystem::resize_file(settings_file(), small_size);
        w.close_main_window();
        window_.reset();
        // Both times the size is left as it was at close: small_size for the shrunk file, and one
        // past the limit for the padded one.
        EXPECT_EQ(std::filesystem::file_size(settings_file()),
                  readable_at_close ? small_size : kMaxIniFileBytes + 1);
        // file_head reads only the first small_size bytes, where the original text remains,
        // including the other section.
        IniFile ini = IniFile::parse(testing::file_head(settings_file(), small_size));
        EXPECT_EQ(ini.value("Wind", "端口"), "9000");
        EXPECT_EQ(ini.value("Other", "keep"), "1");
    }
}

TEST_F(ServerWindowTest, AStartRemovesWhatAStoppedWriteOfItsSettingsLeft) {
    write_settings("[Wind]\n群名称=三楼\n");
    const std::filesystem::path folder = settings_file().parent_path();
    // A left-over temp file named after sys.ini; the one ending in "~" and the one named after a
    // different ini file must be left alone.
    testing::write_bytes(folder / ".sys.ini.Ab12Cd", "[Wind]\n群");
    testing::write_bytes(folder / ".sys.ini.Ab12Cd~", "an editor's");
    testing::write_bytes(folder / ".pz.ini.Ab12Cd", "a client's beside it");
    ServerMainWindow& w = open();
    EXPECT_FALSE(std::filesystem::exists(folder / ".sys.ini.Ab12Cd"));
    EXPECT_TRUE(std::filesystem::exists(folder / ".sys.ini.Ab12Cd~"));
    EXPECT_TRUE(std::filesystem::exists(folder / ".pz.ini.Ab12Cd"));
    const std::vector<std::string> lines = log_lines();
    ASSERT_GE(lines.size(), 4u);
    // The log names the temp file that was removed.
    EXPECT_EQ(lines[3], "【系统】已删除上次写入设置时中断留下的临时文件.sys.ini.Ab12Cd");
    EXPECT_EQ(w.form().edit(sm::kGroupNameEdit).text(), "三楼");
}

TEST_F(ServerWindowTest, ALargeSettingsFileIsReadAndKeptWhole) {
    std::string body = "[Wind]\n端口=9000\n群名称=三楼\n";
    // 1100 sections, each with a comment of about 1000 characters, push the file past 1 MiB but
    // keep it under the reader's limit.
    for (int i = 0; i < 1100; ++i)
        body += "[Other" + std::to_string(i) + "]\nkey=value\n;" + std::string(1000, 'n') + "\n";
    write_settings(body);
    ASSERT_GT(std::filesystem::file_size(settings_file()), std::uintmax_t{1} << 20);
    ServerMainWindow& w = open();
    EXPECT_EQ(globals_.port, 9000);
    EXPECT_EQ(w.form().edit(sm::kGroupNameEdit).text(), "三楼");
    // The close rewrites the file, and sections at both ends of the loop survive with their
    // values.
    w.close_main_window();
    window_.reset();
    IniFile ini = IniFile::load(settings_file());
    EXPECT_EQ(ini.value("Wind", "端口"), "9000");
    EXPECT_EQ(ini.value("Other0", "key"), "value");
    EXPECT_EQ(ini.value("Other1099", "key"), "value");
}

TEST_F(ServerWindowTest, TheLogKeepsABoundedNumberOfRecentLines) {
    ServerMainWindow& w = open();
    // 500 lines more than the box keeps, so the oldest 500 must be dropped.
    const int total = kLogBoxLines + 500;
    for (int i = 0; i < total; ++i) w.log("【张三】:第" + std::to_string(i) + "句");
    std::vector<std::string> lines = log_lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLogBoxLines));
    // The first line kept is number total - kLogBoxLines, which is 500, and the last is total - 1.
    EXPECT_EQ(lines.front(), "【张三】:第" + std::to_string(total - kLogBoxLines) + "句");
    EXPECT_EQ(lines.back(), "【张三】:第" + std::to_string(total - 1) + "句");
}

TEST_F(ServerWindowTest, ALongLineShowsCutInTheLog) {
    ServerMainWindow& w = open();
    const std::string chat = "【张三】:";
    // The bound counts characters, not bytes: the "【系统】" prefix is four characters, so the
    // megabyte case keeps kLogLineDisplayChars - 4 n's before the "…".
    struct Case {
        const char* what;
        std::string line;
        std::string shown;
    } cases[] = {
        {"short", chat + "你好", chat + "你好"},
        {"exactly the bound", std::string(kLogLineDisplayChars, 'a'),
         std::string(kLogLineDisplayChars, 'a')},
        {"one over the bound", std::string(kLogLineDisplayChars + 1, 'a'),
         std::string(kLogLineDisplayChars, 'a') + "…"},
        {"a megabyte without a break", "【系统】" + std::string(1 << 20, 'n') + " 登陆点歌系统",
         "【系统】" + std::string(kLogLineDisplayChars - 4, 'n') + "…"},
    };
    // Each "字" takes three bytes in UTF-8, so a cut at kLogLineDisplayChars characters falls at
    // three times that many bytes, and no character is split.
    const std::string chinese = testing::repeated("字", kLogLineDisplayChars + 10);
    for (const Case& c : cases) {
        w.log(c.line);
        EXPECT_EQ(log_lines().back(), c.shown) << c.what;
    }
    // Characters, never a broken one.
    w.log(chinese);
    EXPECT_EQ(log_lines().back(), chinese.substr(0, kLogLineDisplayChars * 3) + "…");
}

TEST_F(ServerWindowTest, PortChangedInTheSettingsPanelWaitsForTheNextStart) {
    ServerMainWindow& w = open();
    // Editing the port field leaves globals_.port at 800 while the window is open.
    w.form().edit(sm::kPortEdit).set_text("9000");
    EXPECT_EQ(globals_.port, 800);
    // The close saves 9000 to sys.ini, and the reopened window reads it back as its port.
    w.close_main_window();
    window_.reset();
    open();
    EXPECT_EQ(globals_.port, 9000);
}

}  // namespace
}  // namespace quarvel

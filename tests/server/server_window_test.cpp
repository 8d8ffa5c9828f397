// The server's main window: its form, start-up and close, menus, panels, tabs, tips and tray.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "platform/ini/ini_file.h"
#include "platform/ui/hover_tip.h"
#include "server/core/secret_box.h"
#include "server/forms/server_main_form.h"
#include "server/forms/server_main_window.h"
#include "tests/fakes/temp_dir.h"
#include "tests/server/ui_test_environment.h"

namespace quarvel {
namespace {

using ui::ControlKind;
using ui::EventKind;

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::UiTestEnvironment);

class ServerWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::test_hooks::set_system_tray_available(true);
        ui::test_hooks::set_menu_hook([](const auto&) { return -1; });
    }
    void TearDown() override {
        window_.reset();
        ui::test_hooks::set_system_tray_available(std::nullopt);
        ui::test_hooks::set_cursor_position(std::nullopt);
        ui::close_tip();
    }

    std::filesystem::path settings_file() const { return dir_.path() / "sys.ini"; }
    std::filesystem::path key_folder() const { return dir_.path() / "keys"; }

    ServerMainWindow& open(ServerHooks hooks = {}) {
        ServerWindowOptions options;
        options.settings_file = settings_file();
        options.key_folder = key_folder();
        options.local_address = [] { return std::string("192.168.1.23"); };
        window_ = std::make_unique<ServerMainWindow>(globals_, options, std::move(hooks));
        return *window_;
    }

    void write_settings(const std::string& utf8_body) {
        testing::write_bytes(settings_file(), IniFile::parse(utf8_body).serialize());
    }

    std::vector<std::string> log_lines() {
        std::string text = window_->form().edit(kLogBox).text();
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
    std::unique_ptr<ServerMainWindow> window_;
};

// ---------------------------------------------------------------------------------------------
// The form

struct ExpectedControl {
    std::string_view name;
    ControlKind kind;
    std::string_view parent;
    int page;
    ui::Rect rect;  // after start-up: panels and shade at their working places
    bool visible;
    bool enabled;
};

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

const ExpectedControl kExpected[] = {
    {"编辑框EX_日志记录", kEdit, "", 0, {29, 88, 264, 190}, true, true},
    {"编辑框EX_IP地址", kEdit, "", 0, {32, 282, 192, 30}, true, true},
    {"启动服务", kButton, "", 0, {213, 282, 80, 30}, true, true},
    {"选择夹EX1", ControlKind::Tabs, "", 0, {304, 88, 376, 224}, true, true},
    {"超级按钮EX_点歌列表", kButton, "", 0, {539, 64, 64, 24}, true, true},
    {"超级按钮EX_定时任务", kButton, "", 0, {607, 64, 64, 24}, true, true},
    {"超级按钮EX_图标歌单", kButton, "", 0, {302, 63, 24, 24}, true, true},
    {"标签EX1", kLabel, "", 0, {326, 65, 114, 16}, true, true},
    {"标签EX_定时任务", kLabel, "", 0, {326, 65, 114, 16}, false, true},
    {"已点歌曲列表", kList, "选择夹EX1", 0, {0, 0, 376, 192}, true, true},
    {"定时任务列表", kList, "选择夹EX1", 1, {0, 0, 376, 184}, true, true},
    {"设定", kButton, "选择夹EX1", 1, {284, 187, 80, 30}, true, false},
    {"标签EX_内容9", kLabel, "选择夹EX1", 0, {98, 105, 159, 16}, true, true},
    {"标签EX_内容14", kLabel, "选择夹EX1", 1, {98, 105, 159, 16}, true, true},
    {"标签EX_内容7", kLabel, "选择夹EX1", 1, {8, 200, 264, 14}, true, true},
    {"编辑框2", kEdit, "", 0, {109, 357, 171, 32}, true, false},
    {"滑动按钮EX3", kSwitch, "", 0, {100, 392, 56, 24}, true, false},
    {"滑动按钮EX1", kSwitch, "", 0, {228, 392, 56, 24}, true, false},
    {"滑动按钮EX2", kSwitch, "", 0, {100, 424, 56, 24}, true, false},
    {"超级按钮EX_语音配置", kButton, "", 0, {230, 423, 24, 24}, true, false},
    {"超级按钮EX_其它设置", kButton, "", 0, {258, 423, 24, 24}, true, false},
    {"Pic", kPicture, "", 0, {311, 355, 96, 96}, true, true},
    {"歌曲名称", kLabel, "", 0, {420, 360, 250, 20}, true, true},
    {"歌词文本", kLabel, "", 0, {420, 380, 250, 20}, true, true},
    {"歌曲进度", ControlKind::Slider, "", 0, {414, 403, 256, 16}, true, true},
    {"暂停播放", kButton, "", 0, {422, 426, 18, 18}, true, false},
    {"切歌", kButton, "", 0, {450, 426, 18, 18}, true, false},
    {"歌曲时间", kLabel, "", 0, {583, 431, 85, 16}, true, true},
    {"超级按钮EX_在线用户", kButton, "", 0, {28, 323, 24, 24}, true, true},
    {"图片框EX_头像", kPicture, "", 0, {29, 14, 32, 32}, true, true},
    {"图片框EX_VIP", kPicture, "", 0, {49, 32, 12, 12}, false, true},
    {"标签EX5", kLabel, "", 0, {65, 21, 551, 16}, true, true},
    {"按钮EX_最小化", kChrome, "", 0, {637, 20, 16, 16}, true, true},
    {"按钮EX_关闭", kChrome, "", 0, {665, 20, 16, 16}, true, true},
    // User panel.
    {"分组框EX1", kGroup, "", 0, {14, 54, 678, 416}, false, true},
    {"用户列表", kList, "分组框EX1", 0, {10, 28, 656, 348}, true, true},
    {"标签EX_内容5", kLabel, "分组框EX1", 0, {25, 380, 629, 14}, true, true},
    {"用户列表_关闭", kChrome, "分组框EX1", 0, {648, 8, 16, 16}, true, true},
    // Task panel.
    {"分组框EX2", kGroup, "", 0, {158, 107, 386, 268}, false, true},
    {"单选框EX1", kRadio, "分组框EX2", 0, {100, 56, 80, 24}, true, true},
    {"单选框EX2", kRadio, "分组框EX2", 0, {185, 56, 80, 24}, true, true},
    {"单选框EX3", kRadio, "分组框EX2", 0, {271, 56, 80, 24}, true, true},
    {"组合框EX_小时", kCombo, "分组框EX2", 0, {97, 94, 100, 28}, true, true},
    {"组合框EX_分钟", kCombo, "分组框EX2", 0, {241, 94, 100, 28}, true, true},
    {"组合框EX_执行次数", kCombo, "分组框EX2", 0, {97, 131, 244, 28}, true, true},
    {"编辑框EX_本地歌曲", kEdit, "分组框EX2", 0, {97, 168, 244, 28}, false, true},
    {"标签EX_内容8", kLabel, "分组框EX2", 0, {16, 176, 84, 14}, false, true},
    {"滑动按钮EX_定时随机", kSwitch, "分组框EX2", 0, {92, 170, 56, 24}, false, true},
    {"添加", kButton, "分组框EX2", 0, {97, 203, 244, 33}, true, true},
    {"添加计划任务_关闭", kChrome, "分组框EX2", 0, {356, 8, 16, 16}, true, true},
    // Settings panel.
    {"分组框EX3", kGroup, "", 0, {176, 144, 368, 200}, false, true},
    {"编辑框EX_端口", kEdit, "分组框EX3", 0, {102, 56, 244, 28}, true, true},
    {"编辑框EX_时间间隔", kEdit, "分组框EX3", 0, {102, 96, 244, 28}, true, true},
    {"保存", kButton, "分组框EX3", 0, {102, 138, 244, 33}, true, true},
    {"添加计划任务_关闭1", kChrome, "分组框EX3", 0, {338, 8, 16, 16}, true, true},
    // Voice panel.
    {"分组框EX4", kGroup, "", 0, {128, 60, 458, 358}, false, true},
    {"编辑框EX_appkey", kEdit, "分组框EX4", 0, {145, 56, 244, 28}, true, true},
    {"编辑框EX_accessKeyId", kEdit, "分组框EX4", 0, {145, 95, 244, 28}, true, true},
    {"编辑框EX_accessKeySecret", kEdit, "分组框EX4", 0, {145, 135, 244, 28}, true, true},
    {"组合框EX_声音", kCombo, "分组框EX4", 0, {145, 176, 244, 28}, true, true},
    {"超级按钮EX_试听", kButton, "分组框EX4", 0, {392, 178, 24, 24}, true, true},
    {"保存配置", kButton, "分组框EX4", 0, {144, 216, 244, 33}, true, true},
    {"添加计划任务_关闭2", kChrome, "分组框EX4", 0, {428, 8, 16, 16}, true, true},
    // The shade.
    {"图片框EX_阴影", kPicture, "", 0, {9, 54, 690, 424}, false, true},
};

TEST_F(ServerWindowTest, FormHasEveryControlWithItsParentPlaceSizeAndStartingState) {
    ServerMainWindow& w = open();
    ui::FormWindow& f = w.form();
    EXPECT_EQ(f.geometry().width, 708);
    EXPECT_EQ(f.geometry().height, 490);
    for (const ExpectedControl& e : kExpected) {
        SCOPED_TRACE(std::string(e.name));
        ASSERT_TRUE(f.has(e.name));
        ui::Control c = f.control(e.name);
        EXPECT_EQ(c.kind(), e.kind);
        EXPECT_EQ(c.parent_name(), e.parent);
        EXPECT_EQ(c.page(), e.page);
        EXPECT_EQ(c.geometry(), e.rect);
        EXPECT_EQ(c.visible(), e.visible);
        EXPECT_EQ(c.enabled(), e.enabled);
    }
    EXPECT_TRUE(f.edit("编辑框EX_accessKeySecret").masked());
    EXPECT_FALSE(f.edit("编辑框EX_appkey").masked());
    EXPECT_EQ(f.slider("歌曲进度").minimum(), 0);
    EXPECT_EQ(f.slider("歌曲进度").maximum(), 1000);
    EXPECT_EQ(f.button("启动服务").caption(), "启动");
    EXPECT_EQ(f.label("标签EX_定时任务").text(), "定时任务");
    EXPECT_EQ(f.edit("编辑框EX_本地歌曲").text(), "双击载入本地歌曲...");
    for (const char* clock : {"时钟_点播歌曲", "时钟_歌曲进度", "定时时钟", "定时本地歌曲时钟"}) {
        ASSERT_TRUE(f.has(clock)) << clock;
        EXPECT_EQ(f.clock(clock).period(), 0) << clock;
    }
}

TEST_F(ServerWindowTest, FormNamesEveryOtherElementOfTheWindow) {
    ServerMainWindow& w = open();
    std::set<std::string> names;
    for (const std::string& n : w.form().control_names()) names.insert(n);
    std::vector<std::string> others = {"窗口EX1",         "标签1",
                                       "标签EX2",         "标签EX3",
                                       "标签EX4",         "超级按钮EX_在线用户2",
                                       "超级按钮EX_日志", "编辑框EX_歌单详情",
                                       "分组框_弹出提示"};
    for (int i = 6; i <= 9; ++i) others.push_back("标签EX" + std::to_string(i));
    others.push_back("标签EX_内容");
    for (int i = 1; i <= 20; ++i) others.push_back("标签EX_内容" + std::to_string(i));
    for (const std::string& n : others) EXPECT_TRUE(names.count(n)) << n;
    EXPECT_EQ(w.form().label("标签EX2").text(), "用户列表");
    EXPECT_EQ(w.form().label("标签EX3").text(), "日志记录");
    EXPECT_EQ(w.form().label("标签EX4").text(), "歌曲播放");
}

TEST_F(ServerWindowTest, PanelsLieOutsideTheWindowInTheFormData) {
    const ui::FormSpec& spec = server_main_form();
    for (const ui::FormRow& row : spec.rows) {
        if (row.name == kUserPanel || row.name == kTaskPanel || row.name == kSettingsPanel ||
            row.name == kVoicePanel || row.name == kShade) {
            bool outside = row.left >= spec.width || row.top >= spec.height;
            EXPECT_TRUE(outside) << row.name;
            EXPECT_FALSE(row.visible) << row.name;
        }
    }
}

TEST_F(ServerWindowTest, BindingsConnectEveryHandledEvent) {
    ServerMainWindow& w = open();
    const std::pair<std::string_view, EventKind> one_each[] = {
        {"启动服务", EventKind::Click},
        {"超级按钮EX_在线用户", EventKind::Click},
        {"用户列表_关闭", EventKind::Click},
        {"设定", EventKind::Click},
        {"添加计划任务_关闭", EventKind::Click},
        {"超级按钮EX_其它设置", EventKind::Click},
        {"添加计划任务_关闭1", EventKind::Click},
        {"超级按钮EX_语音配置", EventKind::Click},
        {"添加计划任务_关闭2", EventKind::Click},
        {"超级按钮EX_点歌列表", EventKind::Click},
        {"超级按钮EX_定时任务", EventKind::Click},
        {"按钮EX_最小化", EventKind::Click},
        {"按钮EX_关闭", EventKind::Click},
        {"标签EX5", EventKind::LeftDown},
    };
    for (auto [control, event] : one_each) {
        EXPECT_EQ(w.form().binding_count(control, event), 1) << control;
    }
    for (const char* control :
         {"滑动按钮EX3", "滑动按钮EX2", "滑动按钮EX1", "启动服务", "暂停播放", "图片框EX_头像",
          "按钮EX_关闭", "按钮EX_最小化", "编辑框EX_IP地址", "编辑框2", "超级按钮EX_点歌列表",
          "超级按钮EX_定时任务", "超级按钮EX_在线用户", "超级按钮EX_语音配置",
          "超级按钮EX_其它设置", "切歌"}) {
        EXPECT_EQ(w.form().binding_count(control, EventKind::MouseEnter), 1) << control;
        EXPECT_EQ(w.form().binding_count(control, EventKind::MouseLeave), 1) << control;
    }
}

TEST_F(ServerWindowTest, StartButtonCallsTheServiceHook) {
    int calls = 0;
    ServerHooks hooks;
    hooks.toggle_server = [&](ServerMainWindow&) { ++calls; };
    ServerMainWindow& w = open(std::move(hooks));
    w.form().raise({.kind = EventKind::Click, .control = "启动服务"});
    EXPECT_EQ(calls, 1);
}

// ---------------------------------------------------------------------------------------------
// Lists, menus

TEST_F(ServerWindowTest, ListsHaveTheirColumnsAndCombosTheirItems) {
    ServerMainWindow& w = open();
    struct Columns {
        const char* list;
        std::vector<std::pair<std::string, int>> columns;
    };
    const Columns lists[] = {
        {"已点歌曲列表",
         {{"序号", 40},
          {"歌曲信息", 140},
          {"点歌人", 90},
          {"歌曲链接", 0},
          {"歌曲图片", 0},
          {"歌词", 0},
          {"来源", 0},
          {"置顶", 40},
          {"删除", 40}}},
        {"用户列表",
         {{"用户", 160}, {"IP地址", 140}, {"端口句柄", 80}, {"登录时间", 160}, {"状态", 80}}},
        {"定时任务列表", {{"任务时间", 100}, {"次数", 80}, {"任务名称", 100}, {"是否执行", 70}}},
    };
    for (const Columns& l : lists) {
        ui::SuperList list = w.form().list(l.list);
        ASSERT_EQ(list.column_count(), static_cast<int>(l.columns.size())) << l.list;
        for (int i = 0; i < list.column_count(); ++i) {
            EXPECT_EQ(list.column_title(i), l.columns[i].first) << l.list;
            EXPECT_EQ(list.column_width(i), l.columns[i].second) << l.list;
        }
        EXPECT_EQ(list.title_colour(), 0xff415c8fu) << l.list;
    }

    ui::Combo hours = w.form().combo("组合框EX_小时");
    ASSERT_EQ(hours.item_count(), 24);
    EXPECT_EQ(hours.item_text(0), "0");
    EXPECT_EQ(hours.item_text(23), "23");
    ui::Combo minutes = w.form().combo("组合框EX_分钟");
    ASSERT_EQ(minutes.item_count(), 60);
    EXPECT_EQ(minutes.item_text(59), "59");
    ui::Combo repeat = w.form().combo("组合框EX_执行次数");
    ASSERT_EQ(repeat.item_count(), 2);
    EXPECT_EQ(repeat.item_text(0), "仅一次");
    EXPECT_EQ(repeat.item_text(1), "重复");
    ui::Combo voices = w.form().combo("组合框EX_声音");
    const std::vector<std::string> names = {"艾夏", "艾悦",   "艾美", "艾达", "思悦", "艾雨",
                                            "小美", "艾诚",   "思琪", "巧薇", "艾伦", "艾飞",
                                            "亚群", "猫小美", "柜姐", "小仙"};
    ASSERT_EQ(voices.item_count(), 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(voices.item_text(i), names[i]);
    for (ui::Combo c : {hours, minutes, repeat, voices}) EXPECT_EQ(c.selected(), 0);
}

TEST_F(ServerWindowTest, MenusHoldTheirItemsInOrderAndForwardCommands) {
    std::vector<ui::UiEvent> commands;
    ServerHooks hooks;
    hooks.menu_command = [&](ServerMainWindow&, const ui::UiEvent& e) { commands.push_back(e); };
    ServerMainWindow& w = open(std::move(hooks));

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
    std::set<int> unique = {ids.delete_selected, ids.clear_all,      ids.pin_song, ids.kick_user,
                            ids.forbid_requests, ids.allow_requests, ids.about,    ids.exit,
                            ids.delete_task};
    EXPECT_EQ(unique.size(), 9u);

    int chosen = ids.pin_song;
    ui::test_hooks::set_menu_hook([&](const ui::test_hooks::MenuCall&) { return chosen; });
    w.request_menu().popup({10, 10});
    chosen = ids.delete_task;
    w.task_menu().popup({10, 10});
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].code, ui::kMenuCommandCode);
    EXPECT_EQ(commands[0].item, ids.pin_song);
    EXPECT_EQ(commands[1].item, ids.delete_task);
}

// ---------------------------------------------------------------------------------------------
// Panels, tabs, tips

TEST_F(ServerWindowTest, PanelButtonsFlipTheirPanelTogetherWithTheShade) {
    ServerMainWindow& w = open();
    ui::FormWindow& f = w.form();
    const std::pair<const char*, std::string_view> buttons[] = {
        {"超级按钮EX_在线用户", kUserPanel},
        {"用户列表_关闭", kUserPanel},
        {"设定", kTaskPanel},
        {"添加计划任务_关闭", kTaskPanel},
        {"超级按钮EX_其它设置", kSettingsPanel},
        {"添加计划任务_关闭1", kSettingsPanel},
        {"超级按钮EX_语音配置", kVoicePanel},
        {"添加计划任务_关闭2", kVoicePanel},
    };
    for (auto [button, panel] : buttons) {
        SCOPED_TRACE(button);
        f.raise({.kind = EventKind::Click, .control = button});
        EXPECT_TRUE(f.control(panel).visible());
        EXPECT_TRUE(f.control(kShade).visible());
        f.raise({.kind = EventKind::Click, .control = button});
        EXPECT_FALSE(f.control(panel).visible());
        EXPECT_FALSE(f.control(kShade).visible());
    }
    // Opened by its button, closed by its own close button.
    f.raise({.kind = EventKind::Click, .control = "超级按钮EX_语音配置"});
    f.raise({.kind = EventKind::Click, .control = "添加计划任务_关闭2"});
    EXPECT_FALSE(f.control(kVoicePanel).visible());
    EXPECT_FALSE(f.control(kShade).visible());
}

TEST_F(ServerWindowTest, TabButtonsWorkAsAPair) {
    ServerMainWindow& w = open();
    ui::FormWindow& f = w.form();
    ui::SuperButton requests = f.button("超级按钮EX_点歌列表");
    ui::SuperButton tasks = f.button("超级按钮EX_定时任务");
    const auto expect_page = [&](int page) {
        EXPECT_EQ(f.tabs("选择夹EX1").current_page(), page);
        EXPECT_EQ(requests.selection(), page == 0 ? 0 : 1);
        EXPECT_EQ(tasks.selection(), page == 1 ? 0 : 1);
        EXPECT_EQ(requests.caption_colour(), page == 0 ? 0xffffffffu : 0xff3b3b3bu);
        EXPECT_EQ(tasks.caption_colour(), page == 1 ? 0xffffffffu : 0xff3b3b3bu);
        EXPECT_EQ(f.button("超级按钮EX_图标歌单").selection(), page);
        EXPECT_EQ(f.label("标签EX1").visible(), page == 0);
        EXPECT_EQ(f.label("标签EX_定时任务").visible(), page == 1);
    };
    expect_page(0);
    f.raise({.kind = EventKind::Click, .control = "超级按钮EX_点歌列表"});  // already shown
    expect_page(0);
    f.raise({.kind = EventKind::Click, .control = "超级按钮EX_定时任务"});
    expect_page(1);
    f.raise({.kind = EventKind::Click, .control = "超级按钮EX_定时任务"});
    expect_page(1);
    f.raise({.kind = EventKind::Click, .control = "超级按钮EX_点歌列表"});
    expect_page(0);
}

TEST_F(ServerWindowTest, HoverTipsFollowTheControlsState) {
    int player_state = 0;
    ServerHooks hooks;
    hooks.player_state = [&](ServerMainWindow&) { return player_state; };
    ServerMainWindow& w = open(std::move(hooks));
    ui::FormWindow& f = w.form();

    const std::pair<const char*, const char*> fixed[] = {
        {"按钮EX_关闭", "关闭程序"},
        {"按钮EX_最小化", "最小化"},
        {"编辑框EX_IP地址", "局域网IP"},
        {"编辑框2", "修改群名称"},
        {"超级按钮EX_点歌列表", "点歌列表"},
        {"超级按钮EX_定时任务", "定时任务"},
        {"超级按钮EX_在线用户", "用户列表"},
        {"超级按钮EX_语音配置", "语音配置"},
        {"超级按钮EX_其它设置", "其它设置"},
        {"切歌", "切歌"},
        {"滑动按钮EX3", "开启随机播放"},
        {"滑动按钮EX2", "开启语音播报"},
        {"滑动按钮EX1", "开启客户端切歌"},
        {"启动服务", "启动服务端"},
        {"暂停播放", "播放"},
        {"图片框EX_头像", "点击登录"},
    };
    for (auto [control, text] : fixed) {
        f.raise({.kind = EventKind::MouseEnter, .control = control, .argument = 1});
        EXPECT_TRUE(ui::tip_showing()) << control;
        EXPECT_EQ(ui::tip_text(), text) << control;
        f.raise({.kind = EventKind::MouseLeave, .control = control, .argument = 0});
        EXPECT_FALSE(ui::tip_showing()) << control;
    }

    f.slide_switch("滑动按钮EX3").set_on(true);
    f.slide_switch("滑动按钮EX2").set_on(true);
    f.slide_switch("滑动按钮EX1").set_on(true);
    f.button("启动服务").set_selection(1);
    w.globals().account.state = "已登录";
    EXPECT_EQ(w.control_tip_text("滑动按钮EX3"), "关闭随机播放");
    EXPECT_EQ(w.control_tip_text("滑动按钮EX2"), "关闭语音播报");
    EXPECT_EQ(w.control_tip_text("滑动按钮EX1"), "关闭客户端切歌");
    EXPECT_EQ(w.control_tip_text("启动服务"), "停止服务端");
    EXPECT_EQ(w.control_tip_text("图片框EX_头像"), "点击查看");
    const std::pair<int, const char*> states[] = {{0, "播放"}, {1, "暂停"}, {2, ""}, {3, "播放"}};
    for (auto [state, text] : states) {
        player_state = state;
        EXPECT_EQ(w.control_tip_text("暂停播放"), text) << state;
    }
    // A stalled player shows no tip at all.
    player_state = 2;
    f.raise({.kind = EventKind::MouseEnter, .control = "暂停播放", .argument = 1});
    EXPECT_FALSE(ui::tip_showing());
}

// ---------------------------------------------------------------------------------------------
// Tray

TEST_F(ServerWindowTest, TrayHandlerRestoresOnLeftReleaseAndShowsMenuOnRightRelease) {
    std::vector<ui::test_hooks::MenuCall> popups;
    ui::test_hooks::set_menu_hook([&](const ui::test_hooks::MenuCall& call) {
        popups.push_back(call);
        return -1;
    });
    ui::test_hooks::set_cursor_position(ui::Point{640, 700});
    ServerMainWindow& w = open();
    w.show();
    EXPECT_EQ(w.tray().tip(), "QuarvelServer！");

    w.form().raise({.kind = EventKind::Click, .control = "按钮EX_最小化"});
    EXPECT_FALSE(w.form().visible());
    EXPECT_TRUE(w.tray().shown());

    w.handle_tray_event(2);  // a double click does nothing by itself
    EXPECT_FALSE(w.form().visible());
    EXPECT_TRUE(w.tray().shown());
    EXPECT_TRUE(popups.empty());

    w.handle_tray_event(3);
    EXPECT_FALSE(w.form().visible());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].items, (std::vector<std::string>{"关于", "退出"}));
    EXPECT_EQ(popups[0].position, (ui::Point{640, 700}));

    w.handle_tray_event(7);  // unknown numbers do nothing
    EXPECT_FALSE(w.form().visible());

    w.tray().raise_event(1);  // through the icon itself
    EXPECT_TRUE(w.form().visible());
    EXPECT_FALSE(w.tray().shown());
}

TEST_F(ServerWindowTest, WithoutATrayMinimiseMinimisesNormally) {
    ui::test_hooks::set_system_tray_available(false);
    ServerMainWindow& w = open();
    w.show();
    w.minimize_to_tray();
    EXPECT_FALSE(w.tray().shown());
    EXPECT_TRUE(w.form().minimised());
}

// ---------------------------------------------------------------------------------------------
// Start-up and close

TEST_F(ServerWindowTest, StartUpWithoutSettingsFileLogsThreeLinesAndKeepsDefaults) {
    globals_.port = 1;
    globals_.voice_id = "x";
    globals_.account.state = "x";
    ServerMainWindow& w = open();
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"=======QuarvelServerV5.1========",
                                                     "【系统】当前局域网IP为：192.168.1.23",
                                                     "【系统】默认端口：800，可在其它设置修改"}));
    EXPECT_EQ(w.form().edit("编辑框EX_IP地址").text(), "192.168.1.23");
    EXPECT_EQ(globals_.port, 800);
    EXPECT_EQ(globals_.version, "5.1");
    EXPECT_EQ(globals_.voice_id, "aixia");
    EXPECT_EQ(globals_.account.state, "未登录");
    EXPECT_EQ(globals_.account.vip_type, "0");
    EXPECT_EQ(globals_.new_user_status, "正常点歌");
    EXPECT_EQ(globals_.music_host.base_url(), "http://127.0.0.1:3000");
    EXPECT_EQ(w.form().edit("编辑框EX_端口").text(), "");
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

TEST_F(ServerWindowTest, StartUpReadsSettingsAndFetchesTheSpeechToken) {
    write_settings(
        "[Wind]\n时间间隔=30\n群名称=三楼\n端口=9000\n应用appkey=AK\naccessKeyId=ID\n"
        "accessKeySecret=OldClear\n声音=maoxiaomei\nmusic_host=127.0.0.1:3999\n");
    std::vector<std::pair<std::string, std::string>> token_requests;
    ServerHooks hooks;
    hooks.request_speech_token = [&](ServerMainWindow&, const std::string& id,
                                     const std::string& secret) {
        token_requests.emplace_back(id, secret);
        return std::string("TOKEN");
    };
    ServerMainWindow& w = open(std::move(hooks));
    ui::FormWindow& f = w.form();
    EXPECT_EQ(log_lines(),
              (std::vector<std::string>{
                  "=======QuarvelServerV5.1========", "【系统】当前局域网IP为：192.168.1.23",
                  "【系统】默认端口：800，可在其它设置修改", "【系统】阿里云语音配置读取成功",
                  "【系统】获取token成功", "【系统】读取配置文件完成"}));
    EXPECT_EQ(globals_.port, 9000);
    EXPECT_EQ(f.edit("编辑框EX_时间间隔").text(), "30");
    EXPECT_EQ(f.edit("编辑框2").text(), "三楼");
    EXPECT_EQ(f.edit("编辑框EX_端口").text(), "9000");
    EXPECT_EQ(f.edit("编辑框EX_appkey").text(), "AK");
    EXPECT_EQ(f.edit("编辑框EX_accessKeyId").text(), "ID");
    EXPECT_EQ(f.edit("编辑框EX_accessKeySecret").text(), "OldClear");
    EXPECT_EQ(token_requests,
              (std::vector<std::pair<std::string, std::string>>{{"ID", "OldClear"}}));
    EXPECT_EQ(globals_.speech.token, "TOKEN");
    EXPECT_EQ(globals_.voice_id, "maoxiaomei");
    EXPECT_EQ(f.combo("组合框EX_声音").selected(), 13);
    EXPECT_EQ(globals_.music_host.base_url(), "http://127.0.0.1:3999");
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
    const Case cases[] = {
        {"no appkey, no voice",
         "[Wind]\n端口=\n",
         {"【系统】阿里云语音系统配置不存在，请前往其它设置进行配置", "【系统】读取配置文件完成"},
         800,
         "aixia",
         0},
        {"appkey without a token",
         "[Wind]\n应用appkey=AK\n声音=aixia\n",
         {"【系统】阿里云语音配置读取成功",
          "【系统】获取token失败,请更换accessKeyId 或 accessKeySecret", "【系统】读取配置文件完成"},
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
        {"port out of range",
         "[Wind]\n端口=70000\n",
         {"【系统】端口设置无效（应为1到65535的数字），已使用默认端口800",
          "【系统】阿里云语音系统配置不存在，请前往其它设置进行配置", "【系统】读取配置文件完成"},
         800,
         "aixia",
         0},
        {"no section at all",
         "junk\n",
         {"【系统】阿里云语音系统配置不存在，请前往其它设置进行配置", "【系统】读取配置文件完成"},
         800,
         "aixia",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_settings(c.file);
        ServerMainWindow& w = open();
        std::vector<std::string> lines = log_lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], "【系统】默认端口：800，可在其它设置修改");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), c.extra_lines);
        EXPECT_EQ(globals_.port, c.port);
        EXPECT_EQ(globals_.voice_id, c.voice);
        EXPECT_EQ(w.form().combo("组合框EX_声音").selected(), c.voice_index);
        window_.reset();
        std::filesystem::remove(settings_file());
    }
}

TEST_F(ServerWindowTest, StartUpWithADamagedSecretLogsItAndReadsItEmpty) {
    write_settings("[Wind]\n应用appkey=AK\naccessKeyId=ID\naccessKeySecret=QVS1:AAAAbroken\n");
    std::string secret_seen = "unset";
    ServerHooks hooks;
    hooks.request_speech_token = [&](ServerMainWindow&, const std::string&, const std::string& s) {
        secret_seen = s;
        return std::string();
    };
    ServerMainWindow& w = open(std::move(hooks));
    std::vector<std::string> lines = log_lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "【系统】accessKeySecret 无法解密，已作废，请在语音配置中重新输入");
    EXPECT_EQ(secret_seen, "");
    EXPECT_EQ(w.form().edit("编辑框EX_accessKeySecret").text(), "");
}

TEST_F(ServerWindowTest, CloseStopsClocksWritesSettingsAndStopsLinkBeforeAudio) {
    write_settings("[Wind]\n应用appkey=AK\naccessKeyId=ID\naccessKeySecret=OldClear\n声音=aiyue\n");
    std::vector<std::string> order;
    ServerHooks hooks;
    hooks.stop_link_service = [&](ServerMainWindow&) { order.push_back("link"); };
    hooks.free_audio_library = [&](ServerMainWindow&) { order.push_back("audio"); };
    ServerMainWindow& w = open(std::move(hooks));
    ui::FormWindow& f = w.form();
    w.show();
    f.clock("时钟_点播歌曲").set_period(500);
    f.clock("时钟_歌曲进度").set_period(500);
    f.edit("编辑框2").set_text("新群名");
    f.edit("编辑框EX_端口").set_text("8800");
    f.edit("编辑框EX_时间间隔").set_text("15");
    w.minimize_to_tray();
    ASSERT_TRUE(w.tray().shown());

    f.raise({.kind = EventKind::Click, .control = "按钮EX_关闭"});
    EXPECT_TRUE(f.closed());
    EXPECT_EQ(f.clock("时钟_点播歌曲").period(), 0);
    EXPECT_EQ(f.clock("时钟_歌曲进度").period(), 0);
    EXPECT_FALSE(w.tray().shown());
    EXPECT_EQ(order, (std::vector<std::string>{"link", "audio"}));

    std::string bytes = testing::read_bytes(settings_file());
    EXPECT_EQ(bytes.find("OldClear"), std::string::npos);
    IniFile ini = IniFile::parse(bytes);
    EXPECT_EQ(ini.value("Wind", "群名称"), "新群名");
    EXPECT_EQ(ini.value("Wind", "端口"), "8800");
    EXPECT_EQ(ini.value("Wind", "时间间隔"), "15");
    EXPECT_EQ(ini.value("Wind", "应用appkey"), "AK");
    EXPECT_EQ(ini.value("Wind", "声音"), "aiyue");
    EXPECT_EQ(SecretBox(key_folder()).reveal(ini.value("Wind", "accessKeySecret")).text,
              "OldClear");

    window_.reset();  // the destructor does not run the close routine a second time
    EXPECT_EQ(order.size(), 2u);
}

TEST_F(ServerWindowTest, PortChangedInTheSettingsPanelWaitsForTheNextStart) {
    ServerMainWindow& w = open();
    w.form().edit("编辑框EX_端口").set_text("9000");
    EXPECT_EQ(globals_.port, 800);
    w.close_main_window();
    window_.reset();
    open();
    EXPECT_EQ(globals_.port, 9000);
}

}  // namespace
}  // namespace quarvel

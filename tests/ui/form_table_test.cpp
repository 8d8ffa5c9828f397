// A window built from a small form table: names, parents, geometry, initial
// states and bindings come out as the table says.
#include <gtest/gtest.h>

#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "platform/ui/form_window.h"
#include "platform/ui/pictures.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/test_hooks.h"

namespace quarvel::ui {
namespace {

using K = ControlKind;

// clang-format off
constexpr std::array kRows = {
    FormRow{.kind = K::Edit, .name = "编辑框EX_日志记录", .left = 29, .top = 88, .width = 264,
            .height = 190, .multi_line = true, .read_only = true},
    FormRow{.kind = K::SuperButton, .name = "启动服务", .left = 213, .top = 282, .width = 80,
            .height = 30, .text = "启动"},
    FormRow{.kind = K::Tabs, .name = "选择夹EX1", .left = 304, .top = 88, .width = 376, .height = 224},
    FormRow{.kind = K::SuperList, .name = "已点歌曲列表", .parent = "选择夹EX1", .page = 0,
            .width = 376, .height = 192},
    FormRow{.kind = K::SuperList, .name = "定时任务列表", .parent = "选择夹EX1", .page = 1,
            .width = 376, .height = 184},
    FormRow{.kind = K::SuperButton, .name = "设定", .parent = "选择夹EX1", .page = 1, .left = 284,
            .top = 187, .width = 80, .height = 30, .text = "设定", .enabled = false},
    FormRow{.kind = K::GroupBox, .name = "分组框EX3", .left = 800, .top = 600, .width = 368,
            .height = 200, .visible = false},
    FormRow{.kind = K::Edit, .name = "编辑框EX_端口", .parent = "分组框EX3", .left = 102, .top = 56,
            .width = 244, .height = 28},
    FormRow{.kind = K::Edit, .name = "编辑框EX_accessKeySecret", .parent = "分组框EX3", .left = 102,
            .top = 96, .width = 244, .height = 28, .masked = true},
    FormRow{.kind = K::SlideSwitch, .name = "滑动按钮EX3", .left = 100, .top = 392, .width = 56,
            .height = 24, .enabled = false},
    FormRow{.kind = K::Slider, .name = "歌曲进度", .left = 414, .top = 403, .width = 256,
            .height = 16, .maximum = 1000},
    FormRow{.kind = K::Label, .name = "标签EX_定时任务", .left = 326, .top = 65, .width = 114,
            .height = 16, .text = "定时任务", .visible = false},
    FormRow{.kind = K::Combo, .name = "组合框EX_声音", .left = 10, .top = 10, .width = 100,
            .height = 26},
    FormRow{.kind = K::Clock, .name = "时钟_点播歌曲"},
    FormRow{.kind = K::WindowButton, .name = "按钮EX_关闭", .left = 665, .top = 20, .width = 16,
            .height = 16, .picture = pictures::kClose},
};
// clang-format on

constexpr FormSpec kSpec{
    .title = "Test", .left = 50, .top = 50, .width = 708, .height = 490, .rows = kRows};

// One expected control: the parent is "" when the control is at top level, and place holds left,
// top, width and height in the same order as the window Rect checked below.
struct Expected {
    const char* name;
    ControlKind kind;
    const char* parent;
    int page;
    Rect place;
    bool visible;
    bool enabled;
};

TEST(FormTable, EveryRowBecomesAControlWithItsNameParentPlaceAndState) {
    FormWindow form(kSpec);
    // clang-format off
    const Expected expected[] = {
        {"编辑框EX_日志记录", K::Edit, "", 0, {29, 88, 264, 190}, true, true},
        {"启动服务", K::SuperButton, "", 0, {213, 282, 80, 30}, true, true},
        {"选择夹EX1", K::Tabs, "", 0, {304, 88, 376, 224}, true, true},
        {"已点歌曲列表", K::SuperList, "选择夹EX1", 0, {0, 0, 376, 192}, true, true},
        {"定时任务列表", K::SuperList, "选择夹EX1", 1, {0, 0, 376, 184}, true, true},
        {"设定", K::SuperButton, "选择夹EX1", 1, {284, 187, 80, 30}, true, false},
        {"分组框EX3", K::GroupBox, "", 0, {800, 600, 368, 200}, false, true},
        {"编辑框EX_端口", K::Edit, "分组框EX3", 0, {102, 56, 244, 28}, true, true},
        {"编辑框EX_accessKeySecret", K::Edit, "分组框EX3", 0, {102, 96, 244, 28}, true, true},
        {"滑动按钮EX3", K::SlideSwitch, "", 0, {100, 392, 56, 24}, true, false},
        {"歌曲进度", K::Slider, "", 0, {414, 403, 256, 16}, true, true},
        {"标签EX_定时任务", K::Label, "", 0, {326, 65, 114, 16}, false, true},
        {"组合框EX_声音", K::Combo, "", 0, {10, 10, 100, 26}, true, true},
        {"时钟_点播歌曲", K::Clock, "", 0, {0, 0, 0, 0}, true, true},
        {"按钮EX_关闭", K::WindowButton, "", 0, {665, 20, 16, 16}, true, true},
    };
    // clang-format on
    ASSERT_EQ(form.control_names().size(), std::size(expected));
    // control_names is expected in table order, so index i is checked against row i.
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(form.control_names()[i], e.name);
        Control c = form.control(e.name);
        ASSERT_TRUE(c.valid());
        EXPECT_EQ(c.kind(), e.kind);
        EXPECT_EQ(c.parent_name(), e.parent);
        EXPECT_EQ(c.page(), e.page);
        // Rows that give no left or top come out at 0,0, like the page lists, and the clock, which
        // has no size, comes out all zero.
        EXPECT_EQ(c.geometry(), e.place);
        EXPECT_EQ(c.visible(), e.visible);
        // The button on page 1 and the slide switch are disabled because their rows set enabled =
        // false.
        EXPECT_EQ(c.enabled(), e.enabled);
    }
    EXPECT_EQ(form.geometry(), (Rect{50, 50, 708, 490}));
    EXPECT_EQ(form.title(), "Test");
}

TEST(FormTable, ChildWidgetsSitInsideTheirParentAndTabPage) {
    FormWindow form(kSpec);
    QWidget* tabs = widget_of(form.control("选择夹EX1"));
    // The page widget is found through a control placed on page 1; the page-0 list must have a
    // different parent.
    QWidget* page1 = widget_of(form.control("设定"))->parentWidget();
    EXPECT_EQ(page1->parentWidget(), tabs);
    EXPECT_NE(widget_of(form.control("已点歌曲列表"))->parentWidget(), page1);
    EXPECT_EQ(widget_of(form.control("编辑框EX_端口"))->parentWidget(),
              widget_of(form.control("分组框EX3")));
    // Rows use pages 0 and 1, and the tab control ends up with exactly two pages.
    EXPECT_EQ(form.tabs("选择夹EX1").page_count(), 2);
}

TEST(FormTable, InitialTextValuesAndFlagsComeFromTheTable) {
    FormWindow form(kSpec);
    EXPECT_EQ(form.button("启动服务").caption(), "启动");
    EXPECT_TRUE(form.edit("编辑框EX_accessKeySecret").masked());
    EXPECT_FALSE(form.edit("编辑框EX_端口").masked());
    EXPECT_EQ(form.slider("歌曲进度").maximum(), 1000);
    // The clock row sets no period, so it starts at 0.
    EXPECT_EQ(form.clock("时钟_点播歌曲").period(), 0);
    EXPECT_EQ(form.window_button("按钮EX_关闭").picture(), pictures::kClose);
}

TEST(FormTable, BindingTableRowsAreCountedPerControlAndEvent) {
    FormWindow form(kSpec);
    int clicks = 0;
    const Binding bindings[] = {
        {"启动服务", EventKind::Click, [&](const UiEvent&) { ++clicks; }},
        {"启动服务", EventKind::MouseEnter, [](const UiEvent&) {}},
        {"启动服务", EventKind::MouseLeave, [](const UiEvent&) {}},
        {"按钮EX_关闭", EventKind::Click, [&](const UiEvent&) { clicks += 10; }},
    };
    form.bind(bindings);
    EXPECT_EQ(form.binding_count("启动服务", EventKind::Click), 1);
    EXPECT_EQ(form.binding_count("启动服务", EventKind::MouseEnter), 1);
    // No Changed binding was given for this button, so the count for that event is 0.
    EXPECT_EQ(form.binding_count("启动服务", EventKind::Changed), 0);
    EXPECT_EQ(form.binding_count("按钮EX_关闭", EventKind::Click), 1);
    form.raise(UiEvent{.kind = EventKind::Click, .control = "启动服务"});
    form.raise(UiEvent{.kind = EventKind::Click, .control = "按钮EX_关闭"});
    // 1 + 10 = 11 shows that each click ran its own handler exactly once, and that the handlers
    // were not crossed between controls.
    EXPECT_EQ(clicks, 11);
}

// A name twice is a fault of the table, reported while the window is built (and so stopping the
// program); a test that takes the report sees the first row kept.
TEST(FormTable, DuplicateNamesAreReportedAndKeepTheFirstRow) {
    // The two rows differ only in left, so the geometry of the surviving control shows which row
    // was kept.
    const FormRow rows[] = {
        {.kind = K::Label, .name = "标签1", .left = 1, .width = 10, .height = 10},
        {.kind = K::Label, .name = "标签1", .left = 2, .width = 10, .height = 10},
    };
    std::vector<std::string> reports;
    // This is not a fixture, so the reporter is installed by hand and cleared right after the
    // build, before any check runs.
    test_hooks::set_unknown_control_reporter(
        [&](const std::string& message) { reports.push_back(message); });
    FormWindow form(FormSpec{.width = 100, .height = 100, .rows = rows});
    test_hooks::set_unknown_control_reporter(nullptr);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(form.control_names().size(), 1u);
    // A left of 1 means the first row was kept and the second was dropped.
    EXPECT_EQ(form.label("标签1").geometry().left, 1);
}

}  // namespace
}  // namespace quarvel::ui

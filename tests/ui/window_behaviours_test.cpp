// Tray, tray menu and dragging shared by the main windows; closing a window.
#include "platform/ui/window_behaviours.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <array>
#include <vector>

#include "platform/ui/form_window.h"
#include "platform/ui/pictures.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/tray_icon.h"
#include "platform/ui/ui_application.h"
#include "tests/fakes/widget_input.h"

namespace quarvel::ui {
namespace {

// clang-format off
constexpr std::array kRows = {
    FormRow{.kind = ControlKind::Label, .name = "标签EX5", .left = 65, .top = 21, .width = 551,
            .height = 16},
    FormRow{.kind = ControlKind::WindowButton, .name = "按钮EX_最小化", .left = 637, .top = 20,
            .width = 16, .height = 16, .picture = pictures::kMinimise},
};
// clang-format on

class TrayBehaviour : public ::testing::Test {
  protected:
    void SetUp() override {
        test_hooks::set_system_tray_available(true);
        test_hooks::set_cursor_position(Point{640, 470});
        test_hooks::set_menu_hook([this](const test_hooks::MenuCall& c) {
            menu_calls.push_back(c);
            return -1;
        });
        about = menu.insert_item("关于");
        menu.insert_item("退出");
        tray.set_tip("QuarvelServer！");
        tray.set_handler([this](int e) { handle_tray_event(form, tray, menu, e); });
        form.show();
    }
    void TearDown() override {
        test_hooks::set_system_tray_available(std::nullopt);
        test_hooks::set_cursor_position(std::nullopt);
        test_hooks::set_menu_hook(nullptr);
    }
    FormWindow form{FormSpec{.left = 50, .top = 50, .width = 708, .height = 490, .rows = kRows}};
    TrayIcon tray{"test.app"};
    PopupMenu menu;
    int about = 0;
    std::vector<test_hooks::MenuCall> menu_calls;
};

TEST_F(TrayBehaviour, MinimiseHidesTheWindowAndShowsTheTrayIcon) {
    minimize_to_tray(form, tray);
    EXPECT_FALSE(form.visible());
    EXPECT_TRUE(tray.shown());
    EXPECT_EQ(tray.tip(), "QuarvelServer！");
}

TEST_F(TrayBehaviour, LeftReleaseRestoresTheWindowAndRemovesTheIcon) {
    minimize_to_tray(form, tray);
    tray.raise_event(kTrayLeftUp);
    EXPECT_TRUE(form.visible());
    EXPECT_FALSE(tray.shown());
    EXPECT_TRUE(menu_calls.empty());
}

TEST_F(TrayBehaviour, DoubleClickAloneDoesNothing) {
    minimize_to_tray(form, tray);
    tray.raise_event(kTrayDoubleClick);
    EXPECT_FALSE(form.visible());
    EXPECT_TRUE(tray.shown());
    EXPECT_TRUE(menu_calls.empty());
}

TEST_F(TrayBehaviour, RightReleasePopsUpTheTrayMenuAtTheMouseAndLeavesTheWindowHidden) {
    minimize_to_tray(form, tray);
    tray.raise_event(kTrayRightUp);
    EXPECT_FALSE(form.visible());
    ASSERT_EQ(menu_calls.size(), 1u);
    EXPECT_EQ(menu_calls[0].position, (Point{640, 470}));
    EXPECT_EQ(menu_calls[0].items, (std::vector<std::string>{"关于", "退出"}));
}

TEST_F(TrayBehaviour, OtherNumbersDoNothing) {
    minimize_to_tray(form, tray);
    for (int e : {0, 4, 99, -1}) tray.raise_event(e);
    EXPECT_FALSE(form.visible());
    EXPECT_TRUE(menu_calls.empty());
}

TEST_F(TrayBehaviour, WithoutASystemTrayTheWindowMinimisesNormally) {
    test_hooks::set_system_tray_available(false);
    minimize_to_tray(form, tray);
    EXPECT_FALSE(tray.shown());
    EXPECT_TRUE(form.minimised());
}

class DragBehaviour : public ::testing::Test {
  protected:
    void SetUp() override {
        form.bind("标签EX5", EventKind::LeftDown,
                  [this](const UiEvent&) { drag_main_window(form); });
        form.show();
        form.move(50, 50);
        label = widget_of(form.label("标签EX5"));
    }
    FormWindow form{FormSpec{.left = 50, .top = 50, .width = 708, .height = 490, .rows = kRows}};
    QWidget* label = nullptr;
};

TEST_F(DragBehaviour, PressingTheTitleLabelAndMovingMovesTheWindow) {
    QPoint at(10, 8);
    QPoint g(200, 100);
    testing::press(label, at, g);
    testing::move_to(label, at + QPoint(30, 20), g + QPoint(30, 20), Qt::LeftButton);
    EXPECT_EQ(form.position(), (Point{80, 70}));
    testing::move_to(label, at + QPoint(50, 40), g + QPoint(50, 40), Qt::LeftButton);
    testing::release(label, at + QPoint(50, 40), g + QPoint(50, 40));
    EXPECT_EQ(form.position(), (Point{100, 90}));
    // After the release the window stays where it is.
    testing::move_to(label, at, g + QPoint(300, 300), Qt::NoButton);
    EXPECT_EQ(form.position(), (Point{100, 90}));
}

TEST_F(DragBehaviour, PressAndReleaseWithoutMovingLeavesTheWindowInPlace) {
    QPoint at(10, 8);
    testing::press(label, at, QPoint(200, 100));
    testing::release(label, at, QPoint(200, 100));
    EXPECT_EQ(form.position(), (Point{50, 50}));
}

TEST_F(DragBehaviour, DragWithoutTheButtonHeldDoesNothing) {
    drag_main_window(form);
    testing::move_to(label, QPoint(10, 8), QPoint(400, 400), Qt::LeftButton);
    EXPECT_EQ(form.position(), (Point{50, 50}));
}

// A list bound to the drag moves the window from its rows; its scroll bar still scrolls.
TEST(DragByList, RowsDragTheWindowAndTheScrollBarScrolls) {
    // clang-format off
    constexpr std::array rows = {
        FormRow{.kind = ControlKind::SuperList, .name = "list", .left = 10, .top = 10,
                .width = 300, .height = 200},
    };
    // clang-format on
    FormWindow form(FormSpec{.left = 50, .top = 50, .width = 400, .height = 300, .rows = rows});
    form.bind("list", EventKind::LeftDown, [&](const UiEvent&) { drag_main_window(form); });
    SuperList list = form.list("list");
    list.insert_column("歌曲名称", 200);
    for (int i = 0; i < 40; ++i) list.insert_row(-1, 30);
    form.show();
    form.move(50, 50);
    QWidget* widget = widget_of(list);
    QScrollBar* bar = widget->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    QWidget* rows_area = static_cast<QAbstractScrollArea*>(widget)->viewport();

    struct Case {
        QWidget* pressed;
        Point window_after;
    };
    const Case cases[] = {{bar, {50, 50}}, {rows_area, {80, 90}}};
    for (const Case& c : cases) {
        form.move(50, 50);
        const QPoint at(4, 20);
        const QPoint g(300, 300);
        testing::press(c.pressed, at, g);
        testing::move_to(c.pressed, at + QPoint(30, 40), g + QPoint(30, 40), Qt::LeftButton);
        testing::release(c.pressed, at + QPoint(30, 40), g + QPoint(30, 40));
        EXPECT_EQ(form.position(), c.window_after) << (c.pressed == bar ? "scroll bar" : "rows");
    }
}

// A press on something that also takes a click (a cover of an icon list, a list's row, a
// label) and drags the window: once the mouse went further than a click's wobble, letting go
// ends the drag and activates nothing. A press that stayed put is still a click.
TEST(DragByClickable, APressThatDragsTheWindowActivatesNothing) {
    // clang-format off
    constexpr std::array rows = {
        FormRow{.kind = ControlKind::IconList, .name = "grid", .left = 10, .top = 10,
                .width = 300, .height = 200},
        FormRow{.kind = ControlKind::SuperList, .name = "list", .left = 10, .top = 220,
                .width = 300, .height = 120},
        FormRow{.kind = ControlKind::Label, .name = "title", .left = 320, .top = 10,
                .width = 100, .height = 20, .text = "标题"},
    };
    // clang-format on
    FormWindow form(FormSpec{.left = 50, .top = 50, .width = 500, .height = 400, .rows = rows});
    std::vector<std::string> activated;
    for (std::string_view name : {"grid", "list", "title"}) {
        form.bind(name, EventKind::LeftDown, [&](const UiEvent&) { drag_main_window(form); });
        form.bind(name, EventKind::Click,
                  [&activated, name](const UiEvent&) { activated.push_back(std::string(name)); });
    }
    form.bind("grid", EventKind::Element, [&](const UiEvent& e) {
        if (e.code == kElementClick) activated.push_back("cover " + std::to_string(e.row));
    });
    IconList grid = form.icon_list("grid");
    grid.set_item_size(100, 100);
    grid.insert_item(-1, "", "歌单1");
    SuperList list = form.list("list");
    list.insert_column("歌曲名称", 200);
    list.insert_row(-1, 30);
    form.show();

    const auto press_at = [](QWidget* w) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area->viewport();
        return w;
    };
    struct Case {
        const char* control;
        QPoint by;              // how far the mouse went before it was let go
        const char* activated;  // what that activated, "" for nothing
        Point window_after;
    };
    const Case cases[] = {
        {"grid", {60, 40}, "", {110, 90}},     {"grid", {2, 1}, "cover 0", {52, 51}},
        {"grid", {0, 0}, "cover 0", {50, 50}}, {"list", {50, 0}, "", {100, 50}},
        {"list", {0, 0}, "list", {50, 50}},    {"title", {40, 0}, "", {90, 50}},
        {"title", {0, 0}, "title", {50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " moved by " + std::to_string(c.by.x()));
        form.move(50, 50);
        activated.clear();
        QWidget* w = press_at(widget_of(form.control(c.control)));
        const QPoint at(12, 12);
        const QPoint g(300, 300);
        testing::press(w, at, g);
        testing::move_to(w, at + c.by, g + c.by, Qt::LeftButton);
        testing::release(w, at + c.by, g + c.by);
        EXPECT_EQ(form.position(), c.window_after);
        const std::vector<std::string> expected =
            *c.activated ? std::vector<std::string>{c.activated} : std::vector<std::string>{};
        EXPECT_EQ(activated, expected);
    }
    // Out and back before letting go: the window is where it began, but it was dragged.
    form.move(50, 50);
    activated.clear();
    QWidget* w = press_at(widget_of(grid));
    testing::press(w, QPoint(12, 12), QPoint(300, 300));
    testing::move_to(w, QPoint(72, 52), QPoint(360, 340), Qt::LeftButton);
    testing::move_to(w, QPoint(12, 12), QPoint(300, 300), Qt::LeftButton);
    testing::release(w, QPoint(12, 12), QPoint(300, 300));
    EXPECT_EQ(form.position(), (Point{50, 50}));
    EXPECT_TRUE(activated.empty());
}

TEST(FormClose, CloseRunsTheDestroyHandlerOnceAndUnloadsTheWindow) {
    int before = loaded_window_count();
    FormWindow form(FormSpec{.width = 100, .height = 100});
    EXPECT_EQ(loaded_window_count(), before + 1);
    int runs = 0;
    form.set_destroy_handler([&] { ++runs; });
    form.show();
    form.close();
    form.close();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(form.closed());
    EXPECT_FALSE(form.visible());
    EXPECT_EQ(loaded_window_count(), before);
}

TEST(FormClose, DestroyingTheWindowRunsNoHandler) {
    int runs = 0;
    {
        const FormRow rows[] = {
            {.kind = ControlKind::Edit, .name = "编辑框2", .width = 50, .height = 20}};
        FormWindow form(FormSpec{.width = 100, .height = 100, .rows = rows});
        form.set_destroy_handler([&] { ++runs; });
        form.bind("编辑框2", EventKind::FocusOut, [&](const UiEvent&) { ++runs; });
        form.show();
        form.edit("编辑框2").set_focus();
    }
    EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace quarvel::ui

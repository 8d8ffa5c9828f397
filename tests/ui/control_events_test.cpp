// State set by code raises no event; the user's actions do. Buttons never
// toggle themselves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/form_window.h"
#include "platform/ui/internal/form_window_impl.h"
#include "platform/ui/pictures.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/test_hooks.h"
#include "tests/fakes/widget_input.h"

namespace quarvel::ui {
namespace {

using K = ControlKind;

// clang-format off
constexpr std::array kRows = {
    FormRow{.kind = K::Edit, .name = "edit", .left = 10, .top = 10, .width = 200, .height = 28},
    FormRow{.kind = K::Edit, .name = "log", .left = 10, .top = 50, .width = 200, .height = 100,
            .multi_line = true},
    FormRow{.kind = K::SlideSwitch, .name = "switch", .left = 10, .top = 160, .width = 56, .height = 24},
    FormRow{.kind = K::Slider, .name = "slider", .left = 10, .top = 200, .width = 216, .height = 16,
            .maximum = 1000},
    FormRow{.kind = K::Combo, .name = "combo", .left = 10, .top = 230, .width = 100, .height = 26,
            .text = "a|b|c"},
    FormRow{.kind = K::Radio, .name = "r1", .left = 10, .top = 260, .width = 80, .height = 20, .text = "一",
            .value = 1},
    FormRow{.kind = K::Radio, .name = "r2", .left = 100, .top = 260, .width = 80, .height = 20, .text = "二"},
    FormRow{.kind = K::SuperButton, .name = "tab", .left = 10, .top = 290, .width = 64, .height = 24,
            .text = "页", .value = 1},
    FormRow{.kind = K::Tabs, .name = "tabs", .left = 250, .top = 10, .width = 200, .height = 200,
            .text = "甲|乙"},
    FormRow{.kind = K::Label, .name = "label", .left = 250, .top = 230, .width = 100, .height = 16},
};
// clang-format on

class ControlEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        for (auto kind : {EventKind::Changed, EventKind::Click}) {
            for (const char* name :
                 {"edit", "log", "switch", "slider", "combo", "r1", "r2", "tab", "tabs", "label"}) {
                form.bind(name, kind, [this](const UiEvent& e) { events.push_back(e); });
            }
        }
        form.show();
    }
    std::vector<UiEvent> changes() const {
        std::vector<UiEvent> out;
        for (auto& e : events)
            if (e.kind == EventKind::Changed) out.push_back(e);
        return out;
    }
    FormWindow form{FormSpec{.width = 500, .height = 330, .rows = kRows}};
    std::vector<UiEvent> events;
};

TEST_F(ControlEvents, CodeSettingStateRaisesNothing) {
    form.edit("edit").set_text("abc");
    form.edit("log").set_text("line\r\n");
    form.edit("log").append("more\r\n");
    form.slide_switch("switch").set_on(true);
    form.slider("slider").set_position(500);
    form.combo("combo").set_selected(2);
    form.combo("combo").insert_item(-1, "d");
    form.radio("r2").set_checked(true);
    form.button("tab").set_selection(0);
    form.tabs("tabs").set_current_page(1);
    form.label("label").set_text("x");
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(form.edit("edit").text(), "abc");
    EXPECT_EQ(form.edit("log").text(), "line\r\nmore\r\n");
    EXPECT_TRUE(form.slide_switch("switch").on());
    EXPECT_EQ(form.slider("slider").position(), 500);
    EXPECT_EQ(form.combo("combo").selected(), 2);
    EXPECT_EQ(form.combo("combo").item_text(3), "d");
    EXPECT_EQ(form.tabs("tabs").current_page(), 1);
}

TEST_F(ControlEvents, TypingInAnEditRaisesChanged) {
    testing::type_text(widget_of(form.edit("edit")), "hi");
    ASSERT_EQ(changes().size(), 2u);
    EXPECT_EQ(changes()[0].control, "edit");
    EXPECT_EQ(form.edit("edit").text(), "hi");
}

TEST_F(ControlEvents, SwitchFlipsOnTheUsersClickAndReportsTheNewState) {
    testing::click(widget_of(form.slide_switch("switch")));
    ASSERT_EQ(changes().size(), 1u);
    EXPECT_EQ(changes()[0].argument, 1);
    EXPECT_TRUE(form.slide_switch("switch").on());
    testing::click(widget_of(form.slide_switch("switch")));
    EXPECT_EQ(changes().back().argument, 0);
}

TEST_F(ControlEvents, SliderDraggedByTheUserReportsItsFinalPositionOnce) {
    QWidget* w = widget_of(form.slider("slider"));
    QPoint right(w->width() - 1, 8);
    testing::press(w, QPoint(8, 8), w->mapToGlobal(QPoint(8, 8)));
    testing::move_to(w, QPoint(100, 8), w->mapToGlobal(QPoint(100, 8)), Qt::LeftButton);
    // The progress clock keeps setting the position while the user drags.
    form.slider("slider").set_position(10);
    testing::release(w, right, w->mapToGlobal(right));
    ASSERT_EQ(changes().size(), 1u);
    EXPECT_EQ(changes()[0].argument, 1000);
    EXPECT_EQ(form.slider("slider").position(), 1000);
}

TEST_F(ControlEvents, ChoosingAComboItemRaisesChangedWithTheIndex) {
    auto* box = static_cast<QComboBox*>(widget_of(form.combo("combo")));
    emit box->activated(1);
    ASSERT_EQ(changes().size(), 1u);
    EXPECT_EQ(changes()[0].argument, 1);
}

TEST_F(ControlEvents, RadioClickChecksItAndClearsItsGroupFromCode) {
    testing::click(widget_of(form.radio("r2")));
    EXPECT_TRUE(form.radio("r2").checked());
    EXPECT_FALSE(form.radio("r1").checked());
    ASSERT_EQ(changes().size(), 1u);
    EXPECT_EQ(changes()[0].control, "r2");
}

TEST_F(ControlEvents, ButtonClickRaisesClickButLeavesItsSelectionToTheHandler) {
    testing::click(widget_of(form.button("tab")));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::Click);
    EXPECT_EQ(form.button("tab").selection(), 1);
}

TEST_F(ControlEvents, DisabledControlsIgnoreTheUser) {
    form.button("tab").set_enabled(false);
    testing::click(widget_of(form.button("tab")));
    EXPECT_TRUE(events.empty());
}

TEST_F(ControlEvents, TabStripClickSwitchesPageAndRaisesChanged) {
    QWidget* w = widget_of(form.tabs("tabs"));
    testing::click(w, QPoint(150, 10));
    EXPECT_EQ(form.tabs("tabs").current_page(), 1);
    ASSERT_EQ(changes().size(), 1u);
    EXPECT_EQ(changes()[0].argument, 1);
}

TEST_F(ControlEvents, MouseEnterAndLeaveCarryArgumentOneAndZero) {
    std::vector<int> seen;
    auto record = [&](const UiEvent& e) { seen.push_back(e.argument); };
    form.bind("label", EventKind::MouseEnter, record);
    form.bind("label", EventKind::MouseLeave, record);
    QWidget* w = widget_of(form.label("label"));
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(w->mapToGlobal(QPoint(1, 1))));
    QApplication::sendEvent(w, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    EXPECT_EQ(seen, (std::vector<int>{1, 0}));
}

// Keys as a person holds and lets go of them: a held key repeats as a release and a press
// together, marked as a repeat when the toolkit saw both at once, and otherwise carrying one
// time. Each sequence is one case: what the handlers get, and only once the keys have settled.
TEST(KeyEvents, AHeldKeyIsOneKeyUpHoweverItsRepeatsArrive) {
    test_hooks::set_manual_clocks(true);
    FormWindow form(FormSpec{.width = 300, .height = 200, .rows = kRows});
    std::vector<std::pair<EventKind, int>> keys;
    auto record = [&](const UiEvent& e) { keys.emplace_back(e.kind, e.argument); };
    form.bind("edit", EventKind::KeyDown, record);
    form.bind("edit", EventKind::KeyUp, record);
    form.bind("edit", EventKind::FocusOut, record);
    QWidget* w = widget_of(form.edit("edit"));

    struct Key {
        bool press;
        int key;
        unsigned long long time;
        bool marked = false;  // the toolkit's own repeat mark
        int then_ms = 0;      // time that passes afterwards
    };
    using Seen = std::vector<std::pair<EventKind, int>>;
    constexpr int R = Qt::Key_Return;
    constexpr int F5 = Qt::Key_F5;
    struct Case {
        const char* what;
        std::vector<Key> keys;
        Seen seen;
    };
    const Case cases[] = {
        {"pressed and let go",
         {{true, R, 100}, {false, R, 180}},
         {{EventKind::KeyDown, R}, {EventKind::KeyUp, R}}},
        {"held, repeats marked",
         {{true, R, 100},
          {false, R, 600, true},
          {true, R, 600, true},
          {false, R, 640, true},
          {true, R, 640, true},
          {false, R, 700}},
         {{EventKind::KeyDown, R},
          {EventKind::KeyDown, R},
          {EventKind::KeyDown, R},
          {EventKind::KeyUp, R}}},
        {"held, repeats unmarked",
         {{true, F5, 100},
          {false, F5, 600},
          {true, F5, 600},
          {false, F5, 640},
          {true, F5, 640, false, 60},
          {false, F5, 700}},
         {{EventKind::KeyDown, F5},
          {EventKind::KeyDown, F5},
          {EventKind::KeyDown, F5},
          {EventKind::KeyUp, F5}}},
        {"pressed twice quickly",
         {{true, R, 100}, {false, R, 150}, {true, R, 170}, {false, R, 220}},
         {{EventKind::KeyDown, R},
          {EventKind::KeyUp, R},
          {EventKind::KeyDown, R},
          {EventKind::KeyUp, R}}},
        {"another key follows",
         {{true, R, 100}, {false, R, 150}, {true, F5, 150}, {false, F5, 200}},
         {{EventKind::KeyDown, R},
          {EventKind::KeyUp, R},
          {EventKind::KeyDown, F5},
          {EventKind::KeyUp, F5}}},
    };
    for (const Case& c : cases) {
        keys.clear();
        for (const Key& k : c.keys) {
            testing::send_key(w, k.press ? QEvent::KeyPress : QEvent::KeyRelease, k.key, k.time,
                              k.marked);
            if (k.then_ms > 0) test_hooks::advance_clocks(k.then_ms);
        }
        // Nothing is let go until the keys have settled.
        EXPECT_NE(keys, c.seen) << c.what;
        test_hooks::advance_clocks(kKeyRepeatSettleMs);
        EXPECT_EQ(keys, c.seen) << c.what;
    }

    // A key let go just before the focus leaves counts before the focus goes.
    keys.clear();
    QKeyEvent down(QEvent::KeyPress, R, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Enter, Qt::KeypadModifier, "\r");
    up.setTimestamp(5);
    QApplication::sendEvent(w, &up);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(w, &out);
    EXPECT_EQ(
        keys,
        (Seen{{EventKind::KeyDown, R}, {EventKind::KeyUp, kKeyEnter}, {EventKind::FocusOut, 0}}));
    test_hooks::set_manual_clocks(false);
}

// Qt makes each key event in the same place on its stack, so one key event after another
// shares an address. A page switch or a closed panel hands the focus from a field to the control
// around it; the keys that then come to that control are its own, not the field's key passed up.
TEST(KeyEvents, KeysAfterTheFocusMovedFromAFieldToItsParentAreThatParentsOwn) {
    // clang-format off
    constexpr std::array rows = {
        FormRow{.kind = K::Tabs, .name = "pages", .width = 300, .height = 200},
        FormRow{.kind = K::Edit, .name = "chat", .parent = "pages", .page = 0, .left = 10,
                .top = 10, .width = 200, .height = 28},
        FormRow{.kind = K::GroupBox, .name = "outer", .left = 310, .top = 10, .width = 280,
                .height = 150},
        FormRow{.kind = K::GroupBox, .name = "inner", .parent = "outer", .left = 10, .top = 10,
                .width = 260, .height = 100},
        FormRow{.kind = K::Edit, .name = "size", .parent = "inner", .left = 10, .top = 10,
                .width = 200, .height = 28},
    };
    // clang-format on
    FormWindow form(FormSpec{.width = 600, .height = 200, .rows = rows});
    using Seen = std::vector<std::pair<std::string, int>>;
    Seen seen;
    for (const char* name : {"pages", "chat", "outer", "inner", "size"}) {
        form.bind(name, EventKind::KeyDown,
                  [&](const UiEvent& e) { seen.emplace_back(e.control, e.argument); });
    }
    QWidget* top = form.impl()->top.get();
    form.show();
    QApplication::setActiveWindow(top);
    std::optional<QKeyEvent> key;  // every key event in one place, as Qt makes them
    unsigned long long time = 100;
    auto press = [&](int k) {
        key.emplace(QEvent::KeyPress, k, Qt::NoModifier);
        key->setTimestamp(time += 100);
        QApplication::sendEvent(top->focusWidget(), &*key);
    };
    struct Case {
        const char* field;
        std::function<void()> move_focus;
        const char* holder;
    };
    const Case cases[] = {
        {"chat", [&] { form.tabs("pages").set_current_page(1); }, "pages"},
        {"size", [&] { form.control("inner").set_visible(false); }, "outer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        seen.clear();
        form.edit(c.field).set_focus();
        QApplication::processEvents();
        ASSERT_EQ(top->focusWidget(), widget_of(form.edit(c.field)));
        press(Qt::Key_A);
        press(Qt::Key_F5);  // left to the parents by the field: still the field's key alone
        c.move_focus();
        QApplication::processEvents();
        press(Qt::Key_B);
        press(Qt::Key_B);
        EXPECT_EQ(seen, (Seen{{c.field, Qt::Key_A},
                              {c.field, Qt::Key_F5},
                              {c.holder, Qt::Key_B},
                              {c.holder, Qt::Key_B}}));
    }
}

// Switching pages from code never hands the focus to a field of the page that comes: the
// user has not chosen it (a search box that took the focus would lose its placeholder text).
TEST(PageSwitch, TheFocusLeavesAHiddenPageForTheTabControlNotTheNextField) {
    // clang-format off
    constexpr std::array rows = {
        FormRow{.kind = K::Tabs, .name = "pages", .width = 300, .height = 200},
        FormRow{.kind = K::Edit, .name = "chat", .parent = "pages", .page = 0, .left = 10,
                .top = 10, .width = 200, .height = 28},
        FormRow{.kind = K::Edit, .name = "search", .parent = "pages", .page = 1, .left = 10,
                .top = 10, .width = 200, .height = 28},
    };
    // clang-format on
    FormWindow form(FormSpec{.width = 300, .height = 200, .rows = rows});
    std::vector<std::string> focused;
    form.bind("search", EventKind::FocusIn,
              [&](const UiEvent& e) { focused.push_back(e.control); });
    QWidget* top = form.impl()->top.get();
    // Whether the window is active by then or becomes active only afterwards.
    for (bool active_first : {false, true}) {
        form.hide();
        QApplication::processEvents();
        form.tabs("pages").set_current_page(0);
        form.show();
        if (active_first) QApplication::setActiveWindow(top);
        form.edit("chat").set_focus();
        QApplication::processEvents();
        ASSERT_EQ(top->focusWidget(), widget_of(form.edit("chat")));
        for (int page : {1, 0, 1}) {
            form.tabs("pages").set_current_page(page);
            QApplication::processEvents();
        }
        QApplication::setActiveWindow(nullptr);
        QApplication::setActiveWindow(top);
        QApplication::processEvents();
        EXPECT_NE(top->focusWidget(), widget_of(form.edit("search"))) << active_first;
    }
    EXPECT_TRUE(focused.empty());
    // The user still reaches the field by choosing it.
    form.edit("search").set_focus();
    EXPECT_EQ(top->focusWidget(), widget_of(form.edit("search")));
}

// The same for a panel closed from code with the focus in one of its fields: what the user types
// next must not land in another field of the window (the nickname under the avatar).
TEST(PanelHidden, TheFocusLeavesAClosedPanelForItsParentNotTheNextField) {
    // clang-format off
    constexpr std::array rows = {
        FormRow{.kind = K::Edit, .name = "nickname", .left = 10, .top = 10, .width = 200,
                .height = 28},
        FormRow{.kind = K::GroupBox, .name = "panel", .left = 10, .top = 50, .width = 280,
                .height = 100},
        FormRow{.kind = K::Edit, .name = "size", .parent = "panel", .left = 10, .top = 10,
                .width = 200, .height = 28},
    };
    // clang-format on
    FormWindow form(FormSpec{.width = 300, .height = 200, .rows = rows});
    std::vector<std::string> focused;
    form.bind("nickname", EventKind::FocusIn,
              [&](const UiEvent& e) { focused.push_back(e.control); });
    QWidget* top = form.impl()->top.get();
    for (bool active_first : {false, true}) {
        form.hide();
        QApplication::processEvents();
        form.control("panel").set_visible(true);
        form.show();
        if (active_first) QApplication::setActiveWindow(top);
        form.edit("size").set_focus();
        QApplication::processEvents();
        ASSERT_EQ(top->focusWidget(), widget_of(form.edit("size")));
        form.control("panel").set_visible(false);
        QApplication::setActiveWindow(nullptr);
        QApplication::setActiveWindow(top);
        QApplication::processEvents();
        EXPECT_NE(top->focusWidget(), widget_of(form.edit("nickname"))) << active_first;
    }
    EXPECT_TRUE(focused.empty());
}

TEST_F(ControlEvents, LogAppendKeepsLinesAndTheNewestInView) {
    Edit log = form.edit("log");
    for (int i = 0; i < 50; ++i) log.append("【系统】第" + std::to_string(i) + "行\r\n");
    auto* area = static_cast<QPlainTextEdit*>(widget_of(log));
    EXPECT_EQ(area->verticalScrollBar()->value(), area->verticalScrollBar()->maximum());
    EXPECT_NE(log.text().find("【系统】第49行\r\n"), std::string::npos);
    EXPECT_TRUE(changes().empty());
}

TEST_F(ControlEvents, BoundedLogKeepsOnlyItsNewestLines) {
    Edit log = form.edit("log");
    log.set_max_lines(20);
    for (int i = 0; i < 50; ++i) log.append("line " + std::to_string(i) + "\r\n");
    std::string expected;
    for (int i = 30; i < 50; ++i) expected += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(log.text(), expected);
    auto* area = static_cast<QPlainTextEdit*>(widget_of(log));
    EXPECT_EQ(area->verticalScrollBar()->value(), area->verticalScrollBar()->maximum());
    EXPECT_TRUE(changes().empty());

    // Text set by code is bounded the same way; 0 lifts the bound.
    log.set_text("a\r\nb\r\n");
    log.set_max_lines(1);
    EXPECT_EQ(log.text(), "b\r\n");
    log.set_max_lines(0);
    for (int i = 0; i < 30; ++i) log.append("x\r\n");
    EXPECT_EQ(log.text().size(), 3u + 30u * 3u);
}

TEST_F(ControlEvents, DoubleClickOnAnEditRaisesDoubleClick) {
    int double_clicks = 0;
    form.bind("edit", EventKind::DoubleClick, [&](const UiEvent&) { ++double_clicks; });
    form.edit("edit").set_read_only(true);
    testing::double_click(widget_of(form.edit("edit")), QPoint(20, 14));
    EXPECT_EQ(double_clicks, 1);
}

TEST(TabPages, PressOnAPageBackgroundIsTheTabControlsLeftDown) {
    const FormRow rows[] = {
        {.kind = ControlKind::Tabs, .name = "选择夹EX1", .width = 300, .height = 300},
        {.kind = ControlKind::Label,
         .name = "标签",
         .parent = "选择夹EX1",
         .page = 1,
         .width = 50,
         .height = 20},
    };
    FormWindow form(FormSpec{.width = 300, .height = 300, .rows = rows});
    form.show();
    form.tabs("选择夹EX1").set_current_page(1);
    int downs = 0;
    form.bind("选择夹EX1", EventKind::LeftDown, [&](const UiEvent&) { ++downs; });
    QWidget* page = widget_of(form.label("标签"))->parentWidget();
    testing::click(page, QPoint(200, 200));
    EXPECT_EQ(downs, 1);
}

TEST(Shade, PanelShownBeforeTheShadeStaysAboveIt) {
    const FormRow rows[] = {
        {.kind = ControlKind::Picture,
         .name = "图片框EX_阴影",
         .width = 300,
         .height = 300,
         .visible = false,
         .picture = pictures::kShade},
        {.kind = ControlKind::GroupBox,
         .name = "分组框EX3",
         .left = 50,
         .top = 50,
         .width = 200,
         .height = 150,
         .visible = false},
    };
    FormWindow form(FormSpec{.width = 300, .height = 300, .rows = rows});
    form.show();
    form.group("分组框EX3").set_visible(true);
    form.picture("图片框EX_阴影").set_visible(true);
    QWidget* top = widget_of(form);
    EXPECT_EQ(top->childAt(100, 100), widget_of(form.group("分组框EX3")));
    EXPECT_EQ(top->childAt(10, 10), widget_of(form.picture("图片框EX_阴影")));
}

TEST(Shade, AFrameAroundTheWholeWindowStaysBeneathTheShade) {
    const FormRow rows[] = {
        {.kind = ControlKind::GroupBox, .name = "窗口EX1", .width = 300, .height = 300},
        {.kind = ControlKind::Label,
         .name = "标题",
         .left = 10,
         .top = 5,
         .width = 100,
         .height = 16,
         .text = "title"},
        {.kind = ControlKind::Picture,
         .name = "图片框EX_阴影",
         .top = 30,
         .width = 300,
         .height = 270,
         .visible = false,
         .picture = pictures::kShade},
        {.kind = ControlKind::GroupBox,
         .name = "分组框EX1",
         .left = 50,
         .top = 50,
         .width = 200,
         .height = 150,
         .visible = false},
    };
    FormWindow form(FormSpec{.width = 300, .height = 300, .rows = rows});
    form.show();
    form.group("分组框EX1").set_visible(true);
    form.picture("图片框EX_阴影").set_visible(true);
    QWidget* top = widget_of(form);
    EXPECT_EQ(top->childAt(100, 100), widget_of(form.group("分组框EX1")));
    EXPECT_EQ(top->childAt(10, 250), widget_of(form.picture("图片框EX_阴影")));
    EXPECT_EQ(top->childAt(20, 10), widget_of(form.label("标题")));

    // Closing the panel leaves the window as it was, not covered by its frame.
    form.group("分组框EX1").set_visible(false);
    form.picture("图片框EX_阴影").set_visible(false);
    EXPECT_EQ(top->childAt(20, 10), widget_of(form.label("标题")));
}

}  // namespace
}  // namespace quarvel::ui

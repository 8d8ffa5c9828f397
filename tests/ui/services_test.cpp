// Clocks, message boxes, menus, tips and the window-thread poster.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QWidget>
#include <array>
#include <memory>
#include <thread>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/window_poster.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/form_window.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/message_box.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/ui_application.h"

namespace quarvel::ui {
namespace {

using runtime::Clock;
using runtime::make_window_poster;

class ManualClocks : public ::testing::Test {
  protected:
    void SetUp() override { test_hooks::set_manual_clocks(true); }
    void TearDown() override { test_hooks::set_manual_clocks(false); }
};

TEST_F(ManualClocks, ClockTicksOncePerPeriodAndZeroStopsIt) {
    Clock clock;
    int ticks = 0;
    clock.set_handler([&] { ++ticks; });
    test_hooks::advance_clocks(1000);
    EXPECT_EQ(ticks, 0);  // a new clock does not run
    clock.set_period(500);
    test_hooks::advance_clocks(400);
    EXPECT_EQ(ticks, 0);
    test_hooks::advance_clocks(600);
    EXPECT_EQ(ticks, 2);
    clock.set_period(0);
    test_hooks::advance_clocks(5000);
    EXPECT_EQ(ticks, 2);
}

TEST_F(ManualClocks, HandlerThatStopsItsClockTicksNoMore) {
    Clock clock;
    int ticks = 0;
    clock.set_handler([&] {
        ++ticks;
        clock.set_period(0);
    });
    clock.set_period(100);
    test_hooks::advance_clocks(1000);
    EXPECT_EQ(ticks, 1);
}

TEST_F(ManualClocks, TwoClocksTickInTheOrderTimeGivesThem) {
    Clock fast, slow;
    std::string order;
    fast.set_handler([&] { order += 'f'; });
    slow.set_handler([&] { order += 's'; });
    slow.set_period(250);
    fast.set_period(100);
    test_hooks::advance_clocks(520);
    EXPECT_EQ(order, "ffsfffs");  // 100 200 250 300 400 500 500
}

TEST_F(ManualClocks, ClocksDueTogetherAtTheEndOfAStepAllTick) {
    Clock fast, slow;
    std::string order;
    fast.set_handler([&] { order += 'f'; });
    slow.set_handler([&] { order += 's'; });
    fast.set_period(500);
    slow.set_period(1000);
    test_hooks::advance_clocks(1000);
    EXPECT_EQ(order, "ffs");
    test_hooks::advance_clocks(1);
    EXPECT_EQ(order, "ffs");
}

TEST_F(ManualClocks, FormClocksRaiseTickAndStopWhenTheWindowCloses) {
    const FormRow rows[] = {{.kind = ControlKind::Clock, .name = "时钟_歌曲进度"}};
    FormWindow form(FormSpec{.width = 100, .height = 100, .rows = rows});
    int ticks = 0;
    form.bind("时钟_歌曲进度", EventKind::Tick, [&](const UiEvent&) { ++ticks; });
    form.clock("时钟_歌曲进度").set_period(500);
    test_hooks::advance_clocks(1500);
    EXPECT_EQ(ticks, 3);
    form.close();
    EXPECT_EQ(form.clock("时钟_歌曲进度").period(), 0);
    test_hooks::advance_clocks(1500);
    EXPECT_EQ(ticks, 3);
}

class MessageBoxHook : public ::testing::Test {
  protected:
    void SetUp() override {
        test_hooks::set_message_box_hook([this](const test_hooks::MessageBoxCall& c) {
            calls.push_back(c);
            return answer;
        });
    }
    void TearDown() override { test_hooks::set_message_box_hook(nullptr); }
    std::vector<test_hooks::MessageBoxCall> calls;
    int answer = kAnswerOk;
};

TEST_F(MessageBoxHook, BoxWithoutTitleGetsTheInformationTitle) {
    EXPECT_EQ(message_box("端口已被占用"), kAnswerOk);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "端口已被占用");
    EXPECT_EQ(calls[0].title, "信息：");
    EXPECT_EQ(calls[0].buttons, kBoxOk);
    EXPECT_EQ(calls[0].icon, kIconNone);
}

TEST_F(MessageBoxHook, IconKindPassesThrough) {
    for (int icon : {kIconNone, kIconInformation, kIconWarning, kIconError, kIconQuestion}) {
        message_box("声卡故障", "提示", kBoxOk, nullptr, icon);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().icon, icon);
    }
}

TEST_F(MessageBoxHook, TitleButtonsAndAnswerPassThrough) {
    answer = kAnswerNo;
    EXPECT_EQ(message_box("更新？", "提示", kBoxYesNo), kAnswerNo);
    EXPECT_EQ(calls[0].title, "提示");
    EXPECT_EQ(calls[0].buttons, kBoxYesNo);
}

class MenuHook : public ::testing::Test {
  protected:
    void TearDown() override { test_hooks::set_menu_hook(nullptr); }
};

TEST_F(MenuHook, ChosenItemReachesTheCommandRoutineWith650) {
    PopupMenu menu;
    int del = menu.insert_item("删除选中");
    int clear = menu.insert_item("清除所有");
    int pin = menu.insert_item("置顶歌曲");
    std::vector<UiEvent> commands;
    menu.set_command_routine([&](const UiEvent& e) { commands.push_back(e); });
    test_hooks::MenuCall seen;
    test_hooks::set_menu_hook([&](const test_hooks::MenuCall& c) {
        seen = c;
        return clear;
    });
    menu.popup({300, 200});
    EXPECT_EQ(seen.items, (std::vector<std::string>{"删除选中", "清除所有", "置顶歌曲"}));
    EXPECT_EQ(seen.ids, (std::vector<int>{del, clear, pin}));
    EXPECT_EQ(seen.position, (Point{300, 200}));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind, EventKind::MenuCommand);
    EXPECT_EQ(commands[0].code, 650);
    EXPECT_EQ(commands[0].item, clear);
    EXPECT_EQ(menu.item_text(clear), "清除所有");
}

TEST_F(MenuHook, DismissedMenuAndUnknownIdsCallNothing) {
    PopupMenu menu;
    menu.insert_item("删除");
    int calls = 0;
    menu.set_command_routine([&](const UiEvent&) { ++calls; });
    test_hooks::set_menu_hook([](const test_hooks::MenuCall&) { return -1; });
    menu.popup({0, 0});
    test_hooks::set_menu_hook([](const test_hooks::MenuCall&) { return 999999; });
    menu.popup({0, 0});
    EXPECT_EQ(calls, 0);
}

TEST(PopupMenu, ItemIdsAreUniqueAcrossMenusSoOneRoutineCanServeThemAll) {
    PopupMenu a, b;
    int a1 = a.insert_item("关于");
    int b1 = b.insert_item("删除");
    EXPECT_NE(a1, b1);
    EXPECT_EQ(a.item_count(), 1);
    EXPECT_EQ(a.item_id(0), a1);
    EXPECT_EQ(a.item_id(1), -1);
}

TEST(HoverTip, ShowsTextUntilClosed) {
    test_hooks::set_cursor_position(Point{100, 100});
    popup_tip("开启随机播放", 3000, 0xff000000, 255);
    EXPECT_TRUE(tip_showing());
    EXPECT_EQ(tip_text(), "开启随机播放");
    popup_tip("关闭随机播放");
    EXPECT_EQ(tip_text(), "关闭随机播放");
    close_tip();
    EXPECT_FALSE(tip_showing());
    EXPECT_EQ(tip_text(), "");
    test_hooks::set_cursor_position(std::nullopt);
}

// A tip shown for a control goes with the control's window, whether it closes, hides or
// goes; a tip of another window stays.
TEST(HoverTip, GoesWithTheWindowOfTheControlItWasShownFor) {
    constexpr std::array rows = {
        FormRow{.kind = ControlKind::WindowButton,
                .name = "按钮EX_关闭3",
                .left = 10,
                .top = 10,
                .width = 16,
                .height = 16},
    };
    const auto hover = [](FormWindow& form) {
        form.bind("按钮EX_关闭3", EventKind::MouseEnter, [](const UiEvent&) { popup_tip("关闭"); });
        QWidget* w = widget_of(form.control("按钮EX_关闭3"));
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(w->mapToGlobal(QPoint(1, 1))));
        QApplication::sendEvent(w, &enter);
    };
    enum class End { Close, Hide, Minimise, Destroy };
    for (End end : {End::Close, End::Hide, End::Minimise, End::Destroy}) {
        FormWindow other(FormSpec{.width = 100, .height = 100, .rows = rows});
        auto form =
            std::make_unique<FormWindow>(FormSpec{.width = 100, .height = 100, .rows = rows});
        form->show();
        other.show();
        hover(*form);
        ASSERT_EQ(tip_text(), "关闭");
        other.close();  // another window's end leaves the tip
        EXPECT_TRUE(tip_showing());
        switch (end) {
            case End::Close:
                form->close();
                break;
            case End::Hide:
                form->hide();
                break;
            case End::Minimise:
                form->minimise();
                break;
            case End::Destroy:
                form.reset();
                break;
        }
        EXPECT_FALSE(tip_showing()) << static_cast<int>(end);
    }
}

TEST(UiApplication, MessageLoopEndsWhenTheLastWindowCloses) {
    FormWindow form(FormSpec{.width = 100, .height = 100});
    form.show();
    bool ran = false;
    make_window_poster()([&] {
        ran = true;
        form.close();
    });
    int argc = 0;
    UiApplication app(argc, nullptr);  // the running toolkit is reused
    EXPECT_EQ(app.run(), 0);
    EXPECT_TRUE(ran);
}

TEST(WindowPoster, TasksFromAnyThreadRunOnTheWindowThreadInOrder) {
    WindowPoster post = make_window_poster();
    std::vector<int> order;
    std::thread::id window_thread = std::this_thread::get_id();
    bool all_on_window_thread = true;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) {
            post([&, i] {
                all_on_window_thread =
                    all_on_window_thread && std::this_thread::get_id() == window_thread;
                order.push_back(i);
            });
        }
    });
    worker.join();
    EXPECT_TRUE(order.empty());  // nothing runs until the loop handles events
    UiApplication::process_events();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(all_on_window_thread);
}

}  // namespace
}  // namespace quarvel::ui

namespace quarvel::ui {
namespace {

TEST(FileDialogFilter, PairsBetweenBarsBecomeTheSystemDialogsEntries) {
    EXPECT_EQ(dialog_filter("MP3文件（*.mp3）|*.mp3"), "MP3文件（*.mp3） (*.mp3)");
    EXPECT_EQ(dialog_filter("图片|*.png;*.jpg|全部|*.*"), "图片 (*.png *.jpg);;全部 (*.*)");
    EXPECT_EQ(dialog_filter("MP3 文件 (*.mp3)"), "MP3 文件 (*.mp3)");
    EXPECT_EQ(dialog_filter("只有描述|"), "只有描述 (*)");
    EXPECT_EQ(dialog_filter("甲|*.a|乙"), "甲 (*.a);;乙 (*)");
    EXPECT_EQ(dialog_filter("图片(*.png)|*.png;*.jpg|"), "图片(*.png) (*.png *.jpg)");
}

}  // namespace
}  // namespace quarvel::ui

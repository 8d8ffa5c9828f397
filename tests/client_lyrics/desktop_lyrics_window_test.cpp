// The lyrics window: where it appears, a second create, no-close until the
// session ends, moving and dragging, and lines arriving from another thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <thread>

#include "client/forms/lyrics/desktop_lyrics.h"
#include "client/forms/lyrics/lyrics_support.h"
#include "platform/ui/layered_window.h"
#include "platform/ui/qt_bridge.h"
#include "tests/fakes/widget_input.h"
#include "tests/fakes/window_queue.h"

namespace quarvel {
namespace {

// A left-button drag from `from` to `to`, in screen coordinates.
void drag(QWidget* w, QPoint from, QPoint to) {
    const QPoint middle = (from + to) / 2;
    ui::testing::press(w, w->mapFromGlobal(from), from);
    ui::testing::move_to(w, w->mapFromGlobal(middle), middle, Qt::LeftButton);
    ui::testing::move_to(w, w->mapFromGlobal(to), to, Qt::LeftButton);
    ui::testing::release(w, w->mapFromGlobal(to), to);
}

TEST(LyricsWindow, CreatesAWorkAreaWideWindowAtTheBottom) {
    DesktopLyrics lyrics;
    EXPECT_EQ(lyrics.handle(), nullptr);
    EXPECT_FALSE(lyrics.is_created());
    EXPECT_EQ(lyrics.width(), 0);

    ASSERT_TRUE(lyrics.create());
    ui::Rect area = ui::work_area();
    ASSERT_GT(area.width, 0);
    EXPECT_EQ(lyrics.width(), area.width);
    EXPECT_EQ(lyrics.height(), 150);
    EXPECT_EQ(lyrics.left(), 0);
    EXPECT_EQ(lyrics.top(), area.top + area.height - 150);
    EXPECT_EQ(lyrics.drawing_size(), (ui::Size{area.width, 150}));

    ui::LayeredWindow* window = lyrics.handle();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), "VorelLyricsWindow");
    EXPECT_TRUE(window->visible());
    EXPECT_TRUE(window->top_most());
    EXPECT_TRUE(window->hit_move());
    EXPECT_FALSE(window->no_close());
    QWidget* widget = ui::widget_of(*window);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(widget->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(widget->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(widget->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(widget->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
}

TEST(LyricsWindow, NarrowWindowIsCentredFromTheScreenEdge) {
    DesktopLyrics lyrics;
    ASSERT_TRUE(lyrics.create(301, 80));
    ui::Rect area = ui::work_area();
    EXPECT_EQ(lyrics.width(), 301);
    EXPECT_EQ(lyrics.height(), 80);
    EXPECT_EQ(lyrics.left(), (area.width - 301) / 2);
    EXPECT_EQ(lyrics.top(), area.top + area.height - 80);
}

TEST(LyricsWindow, SecondCreateFailsAndChangesNothing) {
    DesktopLyrics lyrics;
    ASSERT_TRUE(lyrics.create(400, 100));
    ui::LayeredWindow* first = lyrics.handle();
    EXPECT_FALSE(lyrics.create(200, 50));
    EXPECT_EQ(lyrics.handle(), first);
    EXPECT_EQ(lyrics.width(), 400);
    EXPECT_EQ(lyrics.drawing_size(), (ui::Size{400, 100}));
}

TEST(LyricsWindow, DestroyLeavesNoHandleAndAllowsANewWindow) {
    DesktopLyrics lyrics;
    ASSERT_TRUE(lyrics.create(400, 100));
    lyrics.destroy();
    EXPECT_EQ(lyrics.handle(), nullptr);
    EXPECT_FALSE(lyrics.is_created());
    lyrics.set_text("没有窗口");  // draws, shows nowhere, does not fail
    EXPECT_TRUE(lyrics.create(300, 90));
    EXPECT_NE(lyrics.handle(), nullptr);
}

TEST(LyricsWindow, AttachRefusesWhatIsNoWindowAndASecondWindow) {
    DesktopLyrics lyrics;
    EXPECT_FALSE(lyrics.attach(nullptr));
    EXPECT_FALSE(lyrics.attach(std::make_unique<ui::LayeredWindow>()));  // never created
    EXPECT_FALSE(lyrics.is_created());

    auto window = std::make_unique<ui::LayeredWindow>();
    ASSERT_TRUE(window->create({10, 10, 200, 60}, "外来窗口", false));
    EXPECT_TRUE(lyrics.attach(std::move(window)));
    EXPECT_TRUE(lyrics.is_created());

    auto another = std::make_unique<ui::LayeredWindow>();
    ASSERT_TRUE(another->create({10, 10, 200, 60}, "外来窗口", false));
    EXPECT_FALSE(lyrics.attach(std::move(another)));
}

TEST(LyricsWindow, CloseIsRefusedUntilTheSessionEnds) {
    DesktopLyrics lyrics;
    ASSERT_TRUE(lyrics.create(400, 100));
    lyrics.set_no_close(true);
    ui::LayeredWindow* window = lyrics.handle();
    EXPECT_FALSE(window->request_close());
    EXPECT_TRUE(lyrics.is_created());
    EXPECT_TRUE(window->visible());

    window->end_session();
    EXPECT_TRUE(window->request_close());
    EXPECT_FALSE(lyrics.is_created());
    EXPECT_EQ(lyrics.handle(), nullptr);
    // A closed window can be made again.
    EXPECT_TRUE(lyrics.create(400, 100));
}

TEST(LyricsWindow, ProgramsOwnCloseIsNotRefused) {
    DesktopLyrics lyrics;
    ASSERT_TRUE(lyrics.create(400, 100));
    lyrics.set_no_close(true);
    ASSERT_NE(ui::widget_of(*lyrics.handle()), nullptr);
    EXPECT_TRUE(ui::widget_of(*lyrics.handle())->close());
    EXPECT_FALSE(lyrics.is_created());
}

TEST(LyricsWindow, NoCloseDoesNotHoldUpTheProgramQuitting) {
    DesktopLyrics lyrics;
    ASSERT_TRUE(lyrics.create(400, 100));
    lyrics.set_no_close(true);
    lyrics.show();
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    // Only a guard against a hang: a refused quit would leave the loop running.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(20000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(lyrics.is_created());
}

TEST(LyricsWindow, WithoutNoCloseACloseRequestEndsTheWindow) {
    DesktopLyrics lyrics;
    ASSERT_TRUE(lyrics.create(400, 100));
    EXPECT_TRUE(lyrics.handle()->request_close());
    EXPECT_FALSE(lyrics.is_created());
}

struct MoveCase {
    std::optional<int> left, top, width, height;
    ui::Rect expected;
};

TEST(LyricsWindow, MoveChangesOnlyWhatIsGiven) {
    const MoveCase cases[] = {
        {10, std::nullopt, std::nullopt, std::nullopt, {10, 200, 400, 100}},
        {std::nullopt, 30, std::nullopt, std::nullopt, {100, 30, 400, 100}},
        {std::nullopt, std::nullopt, 250, std::nullopt, {100, 200, 250, 100}},
        {std::nullopt, std::nullopt, std::nullopt, 60, {100, 200, 400, 60}},
        {5, 6, 70, 80, {5, 6, 70, 80}},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, {100, 200, 400, 100}},
    };
    for (const MoveCase& c : cases) {
        DesktopLyrics lyrics;
        ASSERT_TRUE(lyrics.create(400, 100));
        lyrics.move(100, 200);
        lyrics.move(c.left, c.top, c.width, c.height);
        EXPECT_EQ((ui::Rect{lyrics.left(), lyrics.top(), lyrics.width(), lyrics.height()}),
                  c.expected);
        // The picture keeps the size create gave it.
        EXPECT_EQ(lyrics.drawing_size(), (ui::Size{400, 100}));
    }
}

TEST(LyricsWindow, LeftButtonDragsTheWindowWhileHitMoveIsOn) {
    DesktopLyrics lyrics;
    ASSERT_TRUE(lyrics.create(400, 100));
    lyrics.move(100, 200);
    QWidget* widget = ui::widget_of(*lyrics.handle());
    ASSERT_NE(widget, nullptr);

    drag(widget, QPoint(150, 250), QPoint(190, 210));
    EXPECT_EQ(lyrics.left(), 140);
    EXPECT_EQ(lyrics.top(), 160);

    lyrics.set_hit_move(false);
    drag(widget, QPoint(200, 200), QPoint(300, 300));
    EXPECT_EQ(lyrics.left(), 140);
    EXPECT_EQ(lyrics.top(), 160);
}

TEST(LyricsWindow, ShowHideAndTopMostKeepTheirState) {
    DesktopLyrics lyrics;
    ASSERT_TRUE(lyrics.create(400, 100));
    lyrics.hide();
    EXPECT_FALSE(lyrics.handle()->visible());
    lyrics.set_top_most(false);
    EXPECT_FALSE(lyrics.handle()->visible());
    EXPECT_FALSE(lyrics.handle()->top_most());
    lyrics.show();
    EXPECT_TRUE(lyrics.handle()->visible());
    lyrics.set_top_most(true);
    EXPECT_TRUE(lyrics.handle()->visible());
    EXPECT_TRUE(lyrics.handle()->top_most());
}

TEST(LyricsWindow, WindowShowsEachRedraw) {
    DesktopLyrics lyrics;
    ASSERT_TRUE(lyrics.create(400, 100));
    lyrics.set_text("歌词");
    ui::ArgbImage shown = lyrics.handle()->image();
    ASSERT_EQ(shown.width(), 400);
    int differing = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            if (shown.pixel(x, y) != lyrics.image().pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
}

TEST(LyricsWindow, CreateSetsTheDefaultLook) {
    DesktopLyrics lyrics;
    ASSERT_TRUE(lyrics.create(400, 100));
    ASSERT_TRUE(lyrics.font());
    EXPECT_EQ(lyrics.font()->pixel_size, 50);
    EXPECT_EQ(lyrics.font()->style, ui::kFontBold);
    EXPECT_FALSE(lyrics.background_colour());
    EXPECT_EQ(lyrics.shadow_colour(), 0x96000000u);
    EXPECT_EQ(lyrics.shadow_offset(), 2);
    EXPECT_EQ(lyrics.normal_colours(), (std::array<ui::Colour, 2>{0xFFE3FE00, 0xFF33B100}));
    EXPECT_EQ(lyrics.normal_mode(), 1);
    EXPECT_EQ(lyrics.normal_pen()->colour, 0xFF000000u);
    EXPECT_EQ(lyrics.played_colours(), (std::array<ui::Colour, 2>{0xFFFE8314, 0xFFFFFF00}));
    EXPECT_EQ(lyrics.played_mode(), 1);
    EXPECT_EQ(lyrics.played_pen()->colour, 0xFF000000u);

    // Made once per object: a new window keeps the look chosen meanwhile.
    lyrics.set_normal_colours(0x123456, 0x654321, -1, 2);
    lyrics.destroy();
    ASSERT_TRUE(lyrics.create(400, 100));
    EXPECT_EQ(lyrics.normal_mode(), 2);
    EXPECT_FALSE(lyrics.normal_pen());
}

TEST(LyricsWindow, CopyTakesTheLookButNotTheWindow) {
    DesktopLyrics source;
    ASSERT_TRUE(source.create(400, 100));
    source.set_normal_colours(0x0000FF, 0xFF0000, 0x00FF00, 2);
    source.set_shadow(0x00FF00, 77, 3);
    source.set_text("复制", 40);

    DesktopLyrics copy;
    copy.copy_from(source);
    EXPECT_FALSE(copy.is_created());
    EXPECT_EQ(copy.text(), u"复制");
    EXPECT_EQ(copy.progress(), 40);
    EXPECT_EQ(copy.normal_colours(), source.normal_colours());
    EXPECT_EQ(copy.normal_mode(), 2);
    EXPECT_EQ(copy.shadow_colour(), source.shadow_colour());
    EXPECT_EQ(copy.font(), source.font());
    EXPECT_EQ(copy.drawing_size(), source.drawing_size());

    copy.dispose();
    EXPECT_EQ(copy.text(), u"");
    EXPECT_EQ(copy.normal_colours(), (std::array<ui::Colour, 2>{}));
    EXPECT_EQ(source.text(), u"复制");
}

TEST(LyricsThreads, LineFromAnotherThreadIsDrawnOnTheWindowThread) {
    testing::WindowQueue queue;
    DesktopLyrics lyrics(queue.poster());
    ASSERT_TRUE(lyrics.create(400, 100));
    lyrics.set_text("第一行");

    std::thread link([&] { lyrics.set_text("第二行", 30); });
    link.join();
    // Nothing changed on the other thread.
    EXPECT_EQ(lyrics.text(), u"第一行");
    EXPECT_EQ(queue.size(), 1u);

    queue.run_pending();
    EXPECT_EQ(lyrics.text(), u"第二行");
    EXPECT_EQ(lyrics.progress(), 30);
}

TEST(LyricsThreads, LineArrivingAfterTheObjectIsGoneIsDropped) {
    testing::WindowQueue queue;
    {
        DesktopLyrics lyrics(queue.poster());
        ASSERT_TRUE(lyrics.create(400, 100));
        std::thread link([&] { lyrics.set_text("迟到的一行"); });
        link.join();
    }
    EXPECT_EQ(queue.size(), 1u);
    queue.run_pending();  // must not touch the object
}

}  // namespace
}  // namespace quarvel

// Progress bars, owned and modal windows, text measuring and slide animations.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "platform/runtime/window_poster.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/form_window.h"
#include "platform/ui/slide_task.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/ui_application.h"

namespace quarvel::ui {
namespace {

using runtime::make_window_poster;

// The row has visible = false, so the bar starts hidden. Its default maximum is 100, so 150 is
// clamped to 100; after widening the range to 578, 300 is kept as given.
TEST(ProgressBar, ShowsAClampedPositionInItsRange) {
    const FormRow rows[] = {{.kind = ControlKind::ProgressBar,
                             .name = "进度条EX_更新",
                             .left = 40,
                             .top = 314,
                             .width = 240,
                             .height = 24,
                             .visible = false}};
    FormWindow form(FormSpec{.width = 320, .height = 360, .rows = rows});
    ProgressBar bar = form.progress_bar("进度条EX_更新");
    ASSERT_TRUE(bar.valid());
    EXPECT_FALSE(bar.visible());
    EXPECT_EQ(bar.maximum(), 100);
    bar.set_position(42);
    EXPECT_EQ(bar.position(), 42);
    bar.set_position(150);
    EXPECT_EQ(bar.position(), 100);
    bar.set_range(0, 578);
    bar.set_position(300);
    EXPECT_EQ(bar.position(), 300);
}

TEST(ModalWindow, ShowModalReturnsOnceTheWindowIsClosed) {
    FormWindow owner(FormSpec{.width = 200, .height = 200});
    FormWindow dialog(FormSpec{.width = 100, .height = 100});
    dialog.set_owner(&owner);
    owner.show();
    // Posted before show_modal, which blocks; the closure runs once the modal loop processes
    // events, sees the dialog shown and closes it, which makes show_modal return.
    make_window_poster()([&] {
        EXPECT_TRUE(dialog.visible());
        dialog.close();
    });
    dialog.show_modal();
    EXPECT_TRUE(dialog.closed());
    EXPECT_FALSE(dialog.visible());
    // Closing the modal dialog leaves its owner shown.
    EXPECT_TRUE(owner.visible());
}

TEST(Clipboard, TextGoesInAndComesBackAsUtf8) {
    set_clipboard_text("晴天 - 周杰伦");
    EXPECT_EQ(clipboard_text(), "晴天 - 周杰伦");
}

TEST(TextMetrics, LongerTextMeasuresWiderAndBiggerFontsTaller) {
    Size one = measure_text("群");
    Size three = measure_text("群名称");
    EXPECT_GT(one.width, 0);
    // Three characters must measure wider than twice one, a 20-size font must measure taller than
    // the default, and empty text has zero width.
    EXPECT_GT(three.width, one.width * 2);
    EXPECT_GT(measure_text("群", 20).height, one.height);
    EXPECT_EQ(measure_text("").width, 0);
}

class Slides : public ::testing::Test {
  protected:
    void SetUp() override { test_hooks::set_manual_clocks(true); }
    void TearDown() override { test_hooks::set_manual_clocks(false); }
};

TEST_F(Slides, ValueMovesInEqualStepsAndEndsExactlyOnTarget) {
    std::vector<std::pair<SlidePhase, int>> seen;
    // Slides 800 to 487 in 10 steps every 25 ms. Start is reported at once; 100 ms brings 4 steps;
    // the rest make 10 steps plus End, 12 calls in all.
    start_slide(800, 487, 10, 25, [&](SlidePhase p, int v) { seen.emplace_back(p, v); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(SlidePhase::Start, 800));
    test_hooks::advance_clocks(100);
    EXPECT_EQ(seen.size(), 5u);  // start + 4 steps
    test_hooks::advance_clocks(1000);
    ASSERT_EQ(seen.size(), 12u);
    // Each step moves (487 - 800) / 10 = -31.3, so the first step is 768.7, reported rounded as
    // 769; the tenth step lands exactly on 487.
    EXPECT_EQ(seen[1], std::make_pair(SlidePhase::Step, 769));
    EXPECT_EQ(seen[10], std::make_pair(SlidePhase::Step, 487));
    EXPECT_EQ(seen[11], std::make_pair(SlidePhase::End, 487));
    EXPECT_EQ(running_slides(), 0);
}

TEST_F(Slides, StoppedSlideCallsNothingMore) {
    int calls = 0;
    // Start is one call and the step after 10 ms a second; after stop_slide nothing more arrives,
    // and stopping the same or an unknown id again is harmless.
    int id = start_slide(0, 100, 4, 10, [&](SlidePhase, int) { ++calls; });
    test_hooks::advance_clocks(10);
    stop_slide(id);
    test_hooks::advance_clocks(100);
    EXPECT_EQ(calls, 2);
    stop_slide(id);
    stop_slide(12345);
}

TEST_F(Slides, EndRoutineMayStartTheNextSlide) {
    std::vector<int> ends;
    // The first slide ends at 50 after two 25 ms steps; its End routine starts a second slide back
    // to 10 that ends within 200 ms of the start.
    start_slide(10, 50, 2, 25, [&](SlidePhase p, int v) {
        if (p != SlidePhase::End) return;
        ends.push_back(v);
        start_slide(50, 10, 2, 25, [&](SlidePhase q, int w) {
            if (q == SlidePhase::End) ends.push_back(w);
        });
    });
    test_hooks::advance_clocks(200);
    EXPECT_EQ(ends, (std::vector<int>{50, 10}));
}

}  // namespace
}  // namespace quarvel::ui

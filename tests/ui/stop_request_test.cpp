// A stop request (Ctrl+C, TERM) ends the program through its normal close even while a box, a
// modal window or a file dialog holds the window thread: each is dismissed first.
#include "platform/ui/stop_request.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <functional>
#include <string>

#include "platform/ui/file_dialog.h"
#include "platform/ui/form_window.h"
#include "platform/ui/message_box.h"
#include "platform/ui/test_hooks.h"
#include "tests/fakes/modal_loop.h"

namespace quarvel::ui {
namespace {

class StopRequest : public ::testing::Test {
  protected:
    void SetUp() override {
        test_hooks::set_manual_clocks(true);
        // Real boxes and dialogs: the request must reach them.
        test_hooks::set_message_box_hook(nullptr);
        test_hooks::set_file_dialog_hook(nullptr);
    }
    void TearDown() override { test_hooks::set_manual_clocks(false); }

    // Asks for a stop once the loop that `run` opens is running, and lets the watch see it.
    // A loop still open after a while is ended by hand. True when the stop ended it.
    bool run_with_stop(const std::function<void()>& run) {
        return quarvel::testing::stop_during(run, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->done(0);
            if (modal_form_) modal_form_->close();
        });
    }

    FormWindow* modal_form_ = nullptr;
};

struct LoopCase {
    const char* name;
    std::function<void(std::string& outcome)> run;
    std::string outcome;  // what the code that opened the loop got back
};

TEST_F(StopRequest, EveryModalLoopIsDismissedAndThenTheProgramEnds) {
    int ends = 0;
    StopWatch watch([&ends] { ++ends; });
    FormWindow dialog_window(FormSpec{.width = 200, .height = 120});
    bool destroy_handler_ran = false;
    dialog_window.set_destroy_handler([&] { destroy_handler_ran = true; });
    const LoopCase cases[] = {
        {"yes/no box",
         [](std::string& outcome) {
             outcome = std::to_string(message_box("更新？", "提示", kBoxYesNo));
         },
         std::to_string(kAnswerNo)},
        {"ok box", [](std::string& outcome) { outcome = std::to_string(message_box("更新完成")); },
         std::to_string(kAnswerOk)},
        {"modal window",
         [&](std::string& outcome) {
             modal_form_ = &dialog_window;
             dialog_window.show_modal();
             modal_form_ = nullptr;
             outcome = dialog_window.closed() && destroy_handler_ran ? "closed" : "open";
         },
         "closed"},
        {"file dialog",
         [](std::string& outcome) {
             // Through a named string: GCC 12 warns falsely (-Wrestrict) in an optimised build
             // when the text is put together on the outcome itself or on "[" + string&&.
             const std::string chosen = open_file_dialog("图片", "图片(*.png)|*.png|");
             outcome = "[" + chosen + "]";
         },
         "[]"},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int ends_before = ends;
        std::string outcome;
        EXPECT_TRUE(run_with_stop([&] { c.run(outcome); }));
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(ends, ends_before + 1);
        EXPECT_FALSE(stop_requested());
    }
}

TEST_F(StopRequest, WithNothingOpenOnlyTheProgramEndsAndOnlyOncePerRequest) {
    int ends = 0;
    StopWatch watch([&ends] { ++ends; });
    test_hooks::advance_clocks(1000);
    EXPECT_EQ(ends, 0);
    request_stop();
    EXPECT_EQ(end_modal_loops(), 0);
    test_hooks::advance_clocks(1000);
    EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace quarvel::ui

// Control names asked for in tests, and controls made and removed while a window runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/form_window.h"
#include "platform/ui/pictures.h"
#include "platform/ui/test_hooks.h"

namespace quarvel::ui {
namespace {

const FormRow kRows[] = {
    {.kind = ControlKind::GroupBox,
     .name = "分组框_弹出提示",
     .left = 1120,
     .top = 48,
     .width = 248,
     .height = 50,
     .text = "模板",
     .visible = false,
     .back_colour = 0xff303133,
     .picture = pictures::kClose},
    {.kind = ControlKind::Label, .name = "标签EX_群名称", .left = 14, .width = 92, .height = 42},
};

class StrictNames : public ::testing::Test {
  protected:
    void SetUp() override {
        test_hooks::set_strict_control_names(true);
        test_hooks::set_unknown_control_reporter(
            [this](const std::string& message) { reports.push_back(message); });
    }
    void TearDown() override {
        test_hooks::set_strict_control_names(false);
        test_hooks::set_unknown_control_reporter(nullptr);
    }
    FormWindow form{FormSpec{.title = "主窗口", .width = 800, .height = 600, .rows = kRows}};
    std::vector<std::string> reports;
};

TEST_F(StrictNames, AnUnknownNameIsReportedWithTheName) {
    EXPECT_FALSE(form.control("标签EX_群名").valid());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("标签EX_群名"), std::string::npos);
    EXPECT_NE(reports[0].find("主窗口"), std::string::npos);
}

TEST_F(StrictNames, AControlOfAnotherKindIsReported) {
    EXPECT_FALSE(form.button("标签EX_群名称").valid());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("标签EX_群名称"), std::string::npos);
}

TEST_F(StrictNames, BindingToAnUnknownNameIsReported) {
    form.bind("超级按钮EX_不存在", EventKind::Click, [](const UiEvent&) {});
    form.bind("", EventKind::Click, [](const UiEvent&) {});  // the window itself
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("超级按钮EX_不存在"), std::string::npos);
}

TEST_F(StrictNames, KnownNamesAndQuestionsReportNothing) {
    EXPECT_TRUE(form.label("标签EX_群名称").valid());
    EXPECT_FALSE(form.has("标签EX_群名"));
    EXPECT_TRUE(reports.empty());
}

TEST(StrictNamesOff, AnUnknownNameGivesAnEmptyHandleQuietly) {
    FormWindow form{FormSpec{.width = 100, .height = 100, .rows = kRows}};
    EXPECT_FALSE(form.control("不存在").valid());
}

TEST(RuntimeControls, ACopyTakesTheTemplatesLookUnderItsOwnName) {
    FormWindow form{FormSpec{.width = 800, .height = 600, .rows = kRows}};
    Control copy = form.clone_control("分组框_弹出提示", "分组框_弹出提示#1");
    ASSERT_TRUE(copy.valid());
    EXPECT_EQ(copy.kind(), ControlKind::GroupBox);
    EXPECT_EQ(copy.text(), "模板");
    EXPECT_EQ(copy.picture(), pictures::kClose);
    EXPECT_EQ(copy.back_colour(), 0xff303133u);
    EXPECT_EQ(copy.geometry(), (Rect{1120, 48, 248, 50}));
    EXPECT_FALSE(copy.visible());
    EXPECT_TRUE(form.has("分组框_弹出提示#1"));
    // A taken name gives nothing.
    EXPECT_FALSE(form.clone_control("分组框_弹出提示", "标签EX_群名称").valid());
    EXPECT_FALSE(form.clone_control("没有模板", "新的").valid());
}

TEST(RuntimeControls, ARemovedControlTakesItsBindingsAlong) {
    FormWindow form{FormSpec{.width = 800, .height = 600, .rows = kRows}};
    form.clone_control("分组框_弹出提示", "copy");
    int clicks = 0;
    form.bind("copy", EventKind::Click, [&](const UiEvent&) { ++clicks; });
    EXPECT_EQ(form.binding_count("copy", EventKind::Click), 1);
    EXPECT_TRUE(form.remove_control("copy"));
    EXPECT_FALSE(form.has("copy"));
    EXPECT_EQ(form.binding_count("copy", EventKind::Click), 0);
    EXPECT_FALSE(form.remove_control("copy"));
    form.raise(UiEvent{.kind = EventKind::Click, .control = "copy"});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(form.control_names(), (std::vector<std::string>{"分组框_弹出提示", "标签EX_群名称"}));
}

}  // namespace
}  // namespace quarvel::ui

// Control names: a name a window does not have stops the program at its first sign (the window's
// build for the names its code declares, else the binding or the lookup), and controls made and
// removed while a window runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/form_window.h"
#include "platform/ui/pictures.h"
#include "platform/ui/test_hooks.h"

namespace quarvel::ui {
namespace {

using K = ControlKind;

// Two rows shared by several tests: a hidden group box that carries text, a colour and a picture,
// so clone tests can check that each is copied, and a label whose name is reused as a taken name.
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

// Each report is expected to quote this title, so the tests can check that a report names the
// window as well as the control.
constexpr std::string_view kTitle = "主窗口";
// No row in kRows has this name, so every use of it is expected to give exactly one report.
constexpr std::string_view kMissing = "超级按钮EX_不存在";

// Takes every report a test provokes instead of stopping the program.
class ControlNames : public ::testing::Test {
  protected:
    // Routes reports into the reports vector instead of stopping the program, so a test can
    // trigger a fault and then check what was said.
    void SetUp() override {
        test_hooks::set_unknown_control_reporter(
            [this](const std::string& message) { reports.push_back(message); });
    }
    // Clears the reporter so later tests, including the death tests below, get the default
    // behaviour of stopping the program.
    void TearDown() override { test_hooks::set_unknown_control_reporter(nullptr); }

    // Exactly one report, naming the control and the window.
    void expect_one_report_naming(std::string_view name) {
        // Exactly one report is required, because a second report would mean a single fault was
        // reported twice or another fault slipped in.
        ASSERT_EQ(reports.size(), 1u);
        // Searching for the quoted name keeps a shorter name from matching inside a longer one:
        // "\"ab\"" is not found in "\"abc\"".
        EXPECT_NE(reports[0].find("\"" + std::string(name) + "\""), std::string::npos)
            << reports[0];
        EXPECT_NE(reports[0].find("\"" + std::string(kTitle) + "\""), std::string::npos)
            << reports[0];
        // Emptying the list lets a looping test call this once per case and start each case from
        // zero.
        reports.clear();
    }

    // Filled only while the fixture's reporter is installed, in the order the reports arrive.
    std::vector<std::string> reports;
};

// What the window's form lacks is found while it is built, before any handler runs.
TEST_F(ControlNames, AFormLackingANameItsCodeUsesFailsAtBuildWithThatName) {
    // Of these three declared names, only the middle one has no row, so the build alone should
    // produce one report, naming it.
    const std::string_view declared[] = {"标签EX_群名称", kMissing, "分组框_弹出提示"};
    // The window is only built here; no lookup, binding or event follows, so the report must come
    // from the build.
    FormWindow form{FormSpec{
        .title = kTitle, .width = 800, .height = 600, .rows = kRows, .used_names = declared}};
    expect_one_report_naming(kMissing);
}

TEST_F(ControlNames, ARowWithoutANameWithATakenNameOrWithAMissingParentFailsAtBuild) {
    struct Case {
        const char* what;
        FormRow row;
        std::string_view said;
    };
    // Each case adds one bad row: an empty name, the name of kRows[1] a second time, and a parent
    // that no row before it declares.
    const Case cases[] = {
        {"no name", {.kind = K::Label, .name = ""}, "has no name"},
        {"a name twice",
         {.kind = K::Edit, .name = "标签EX_群名称"},
         "\"标签EX_群名称\" comes twice"},
        {"a parent no earlier row has",
         {.kind = K::Label, .name = "标签EX_内容", .parent = "分组框EX_没有"},
         "\"标签EX_内容\" in window \"主窗口\" names the parent \"分组框EX_没有\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bad row comes last, after the two valid rows, so the only fault is in that row and
        // the duplicate case collides with kRows[1].
        const FormRow rows[] = {kRows[0], kRows[1], c.row};
        FormWindow form{FormSpec{.title = kTitle, .width = 800, .height = 600, .rows = rows}};
        // Each bad row gives one report, whose text must contain both the window title and the
        // case's own fragment.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("\"" + std::string(kTitle) + "\""), std::string::npos)
            << reports[0];
        EXPECT_NE(reports[0].find(c.said), std::string::npos) << reports[0];
        reports.clear();
    }
}

TEST_F(ControlNames, ABindingLookupOrEventForANameTheWindowLacksIsReportedWithTheName) {
    // No used_names are given, so the build reports nothing, and each action below is the only
    // source of its report.
    FormWindow form{FormSpec{.title = kTitle, .width = 800, .height = 600, .rows = kRows}};
    const auto nothing = [](const UiEvent&) {};
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    // The known first row binds without a report, so the whole table yields one report, for its
    // second row.
    const Binding table[] = {{"标签EX_群名称", EventKind::Click, nothing},
                             {kMissing, EventKind::Click, nothing}};
    // Every entry point that takes a control name, including each typed lookup, is expected to
    // report the missing name in the same way.
    const Case cases[] = {
        {"binding table", [&] { form.bind(table); }},
        {"binding", [&] { form.bind(kMissing, EventKind::DoubleClick, nothing); }},
        // A right click is where a pop-up menu hangs from.
        {"menu", [&] { form.bind(kMissing, EventKind::RightClick, nothing); }},
        {"lookup", [&] { form.control(kMissing); }},
        {"event",
         [&] { form.raise(UiEvent{.kind = EventKind::Click, .control = std::string(kMissing)}); }},
        {"template", [&] { form.clone_control(kMissing, "复制"); }},
        {"button", [&] { form.button(kMissing); }},
        {"window button", [&] { form.window_button(kMissing); }},
        {"label", [&] { form.label(kMissing); }},
        {"edit", [&] { form.edit(kMissing); }},
        {"tabs", [&] { form.tabs(kMissing); }},
        {"list", [&] { form.list(kMissing); }},
        {"slide switch", [&] { form.slide_switch(kMissing); }},
        {"slider", [&] { form.slider(kMissing); }},
        {"picture", [&] { form.picture(kMissing); }},
        {"group", [&] { form.group(kMissing); }},
        {"combo", [&] { form.combo(kMissing); }},
        {"radio", [&] { form.radio(kMissing); }},
        {"clock", [&] { form.clock(kMissing); }},
        {"progress bar", [&] { form.progress_bar(kMissing); }},
        {"list box", [&] { form.list_box(kMissing); }},
        {"icon list", [&] { form.icon_list(kMissing); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Return values are ignored, because with the reporter installed the call continues and
        // only the report is checked.
        c.act();
        expect_one_report_naming(kMissing);
    }
}

// One control of each kind, each asked for through every typed lookup: only its own kind's gives
// it (a progress bar is no slider, a list box no super list, though each works like one).
TEST_F(ControlNames, ATypedLookupOfAnotherKindIsReportedForEveryKind) {
    // The lookup wraps each typed accessor in one signature, so its result is compared as a plain
    // Control.
    struct Kind {
        ControlKind kind;
        std::string_view name;
        std::function<Control(const FormWindow&, std::string_view)> lookup;
    };
    const Kind kinds[] = {
        {K::SuperButton, "超级按钮EX1", [](auto& f, auto n) { return f.button(n); }},
        {K::WindowButton, "按钮EX1", [](auto& f, auto n) { return f.window_button(n); }},
        {K::Label, "标签EX1", [](auto& f, auto n) { return f.label(n); }},
        {K::Edit, "编辑框EX1", [](auto& f, auto n) { return f.edit(n); }},
        {K::Tabs, "选择夹EX1", [](auto& f, auto n) { return f.tabs(n); }},
        {K::SuperList, "超级列表框EX1", [](auto& f, auto n) { return f.list(n); }},
        {K::SlideSwitch, "滑动按钮EX1", [](auto& f, auto n) { return f.slide_switch(n); }},
        {K::Slider, "滑块条EX1", [](auto& f, auto n) { return f.slider(n); }},
        {K::Picture, "图片框EX1", [](auto& f, auto n) { return f.picture(n); }},
        {K::GroupBox, "分组框EX1", [](auto& f, auto n) { return f.group(n); }},
        {K::Combo, "组合框EX1", [](auto& f, auto n) { return f.combo(n); }},
        {K::Radio, "单选框EX1", [](auto& f, auto n) { return f.radio(n); }},
        {K::Clock, "时钟1", [](auto& f, auto n) { return f.clock(n); }},
        {K::ProgressBar, "进度条EX1", [](auto& f, auto n) { return f.progress_bar(n); }},
        {K::ListBox, "列表框EX1", [](auto& f, auto n) { return f.list_box(n); }},
        {K::IconList, "图标列表框EX1", [](auto& f, auto n) { return f.icon_list(n); }},
    };
    // One row per kind, with only a size set, gives sixteen distinct names and no parents.
    std::vector<FormRow> rows;
    for (const Kind& k : kinds) {
        rows.push_back(FormRow{.kind = k.kind, .name = k.name, .width = 40, .height = 20});
    }
    FormWindow form{FormSpec{.title = kTitle, .width = 800, .height = 600, .rows = rows}};
    // A clean build is required first, so that any later report comes from a lookup.
    ASSERT_TRUE(reports.empty());
    // There are 16 × 16 = 256 lookups in all: 16 of them match their kind and must succeed
    // silently, and the other 240 must each give one report and an invalid handle.
    for (const Kind& asked : kinds) {
        for (const Kind& control : kinds) {
            SCOPED_TRACE(std::string(asked.name) + " asked for " + std::string(control.name));
            Control got = asked.lookup(form, control.name);
            if (asked.kind == control.kind) {
                EXPECT_TRUE(got.valid());
                EXPECT_EQ(got.kind(), control.kind);
                EXPECT_TRUE(reports.empty());
            } else {
                EXPECT_FALSE(got.valid());
                // The report names the control that was found, not the kind that was asked for.
                expect_one_report_naming(control.name);
            }
        }
    }
}

TEST_F(ControlNames, KnownNamesQuestionsAndTheWindowItselfReportNothing) {
    const std::string_view declared[] = {"标签EX_群名称", "分组框_弹出提示"};
    FormWindow form{FormSpec{
        .title = kTitle, .width = 800, .height = 600, .rows = kRows, .used_names = declared}};
    EXPECT_TRUE(form.label("标签EX_群名称").valid());
    // has and binding_count only ask a question, so an unknown name gives false or 0 without a
    // report; this name is a prefix of a real one.
    EXPECT_FALSE(form.has("标签EX_群名"));
    EXPECT_EQ(form.binding_count("标签EX_群名", EventKind::Click), 0);
    // An empty name stands for the window, unlike an empty row name, which fails at build.
    form.bind("", EventKind::Click, [](const UiEvent&) {});  // the window itself
    form.raise(UiEvent{.kind = EventKind::Click});
    // Removing a name that is not there returns false without a report, as after a copy was
    // already removed.
    EXPECT_FALSE(form.remove_control("标签EX_群名"));  // a copy that went already
    EXPECT_TRUE(reports.empty());
}

// Without a test's reporter: one line on standard error with the name and the window, then the
// program stops, in every build.
TEST(ControlNamesStopTheProgram, AtBuildOnADeclaredNameTheFormLacks) {
    // Threadsafe death tests re-run the test binary for each death check, which avoids forking a
    // process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Ghost has no row, so the build itself must stop the program.
    const std::string_view declared[] = {"Label1", "Ghost"};
    const FormRow rows[] = {{.kind = K::Label, .name = "Label1", .width = 10, .height = 10}};
    // The extra parentheses keep the commas inside the braced initialiser from splitting the
    // macro's arguments.
    EXPECT_DEATH(
        (FormWindow{FormSpec{
            .title = "Main", .width = 100, .height = 100, .rows = rows, .used_names = declared}}),
        "control \"Ghost\" used by window \"Main\" is not in its form\n");
}

TEST(ControlNamesStopTheProgram, OnALookupOrBindingOfANameTheWindowLacks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FormRow rows[] = {{.kind = K::Label, .name = "Label1", .width = 10, .height = 10}};
    FormWindow form{FormSpec{.title = "Main", .width = 100, .height = 100, .rows = rows}};
    // An unknown name used for a lookup or a binding gives the same message, while a name of the
    // wrong kind gives the distinct message checked last.
    EXPECT_DEATH(form.label("Label2").set_text("x"),
                 "unknown control name \"Label2\" in window \"Main\"\n");
    EXPECT_DEATH(form.bind("Button1", EventKind::Click, [](const UiEvent&) {}),
                 "unknown control name \"Button1\" in window \"Main\"\n");
    EXPECT_DEATH(form.button("Label1"),
                 "control \"Label1\" in window \"Main\" is not of the kind asked for\n");
}

TEST(ControlNamesStopTheProgram, OnAHandleWithoutAControl) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A default-constructed handle refers to no control, and any use of it stops the program.
    EXPECT_DEATH(Label().set_text("x"), "a control handle without a control was used");
    EXPECT_DEATH(SuperList().insert_row(-1, 40), "a control handle without a control was used");
}

TEST(RuntimeControls, ACopyTakesTheTemplatesLookUnderItsOwnName) {
    // This is not a fixture, so no reporter is installed, and any report here would stop the test.
    FormWindow form{FormSpec{.width = 800, .height = 600, .rows = kRows}};
    Control copy = form.clone_control("分组框_弹出提示", "分组框_弹出提示#1");
    ASSERT_TRUE(copy.valid());
    EXPECT_EQ(copy.kind(), ControlKind::GroupBox);
    EXPECT_EQ(copy.text(), "模板");
    EXPECT_EQ(copy.picture(), pictures::kClose);
    EXPECT_EQ(copy.back_colour(), 0xff303133u);
    // The copy gets the template's exact geometry, so it sits on top of the template until it is
    // moved.
    EXPECT_EQ(copy.geometry(), (Rect{1120, 48, 248, 50}));
    EXPECT_FALSE(copy.visible());
    EXPECT_TRUE(form.has("分组框_弹出提示#1"));
    // A taken name gives nothing.
    EXPECT_FALSE(form.clone_control("分组框_弹出提示", "标签EX_群名称").valid());
}

TEST_F(ControlNames, ARemovedControlTakesItsBindingsAlong) {
    FormWindow form{FormSpec{.title = kTitle, .width = 800, .height = 600, .rows = kRows}};
    // The copy is the only control the test later removes, so the rows from kRows stay untouched.
    form.clone_control("分组框_弹出提示", "copy");
    int clicks = 0;
    form.bind("copy", EventKind::Click, [&](const UiEvent&) { ++clicks; });
    EXPECT_EQ(form.binding_count("copy", EventKind::Click), 1);
    EXPECT_TRUE(form.remove_control("copy"));
    EXPECT_FALSE(form.has("copy"));
    EXPECT_EQ(form.binding_count("copy", EventKind::Click), 0);
    // A second removal returns false and, as the single report checked below shows, reports
    // nothing.
    EXPECT_FALSE(form.remove_control("copy"));
    // Its name is gone with it.
    form.raise(UiEvent{.kind = EventKind::Click, .control = "copy"});
    EXPECT_EQ(clicks, 0);
    expect_one_report_naming("copy");
    // Only the two rows from kRows remain, in table order, and the copy's name is gone.
    EXPECT_EQ(form.control_names(), (std::vector<std::string>{"分组框_弹出提示", "标签EX_群名称"}));
}

}  // namespace
}  // namespace quarvel::ui

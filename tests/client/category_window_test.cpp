// The category window's form: every control with its kind, place, size and caption, as the
// music core's table of categories gives them, and the handlers bound to them.
#include "client/forms/category_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "client/forms/category_names.h"
#include "client/forms/client_pictures.h"
#include "tests/client/client_window_support.h"

namespace quarvel {
namespace {

namespace c = category_names;
using ui::ControlKind;
using ui::EventKind;

using CategoryWindowTest = testing::ClientWindowTest;

// Notes what the window tells its owner.
struct RecordingOwner : CategoryWindowOwner {
    // Keeps each caption in the order clicked, so the test can check that exactly one pick arrived
    // and that its text matches the button.
    void category_picked(const std::string& caption) override { picked.push_back(caption); }
    // Counts close clicks; one click must give exactly one.
    void category_close_clicked() override { ++closes; }
    // Closing is not checked here, so the notice is ignored.
    void category_window_closed() override {}
    std::vector<std::string> picked;
    int closes = 0;
};

// Opens the window over the base fixture's form and checks its size, every control's kind, place
// and picture, the click bindings, and what two clicks report to the owner.
TEST_F(CategoryWindowTest, EveryControlStandsWhereTheCategoryTableSays) {
    open();
    RecordingOwner owner;
    std::vector<std::string>& picked = owner.picked;
    int& closes = owner.closes;
    CategoryWindow window(form(), "不在表里", owner);
    ui::FormWindow& f = window.form();
    EXPECT_EQ(f.geometry().width, 506);
    EXPECT_EQ(f.geometry().height, 529);

    std::set<std::string> expected = {std::string(c::kClose)};
    ASSERT_TRUE(f.has(c::kClose));
    EXPECT_EQ(f.control(c::kClose).kind(), ControlKind::WindowButton);
    EXPECT_EQ(f.control(c::kClose).geometry(), (ui::Rect{473, 14, 16, 16}));
    // Places of the category pictures, indexed in the same order as kCategoryPictures and
    // client_pictures::kCategoryGroups.
    const ui::Rect pictures[] = {{24, 40, 79, 46},
                                 {24, 97, 79, 44},
                                 {24, 232, 79, 46},
                                 {24, 327, 79, 46},
                                 {24, 417, 79, 46}};
    for (std::size_t i = 0; i < c::kCategoryPictures.size(); ++i) {
        const std::string_view name = c::kCategoryPictures[i].name;
        SCOPED_TRACE(std::string(name));
        expected.insert(std::string(name));
        // Picture names are numbered from 1 while i counts from 0.
        EXPECT_EQ(name, "图片框EX" + std::to_string(i + 1));
        EXPECT_EQ(f.control(name).kind(), ControlKind::Picture);
        EXPECT_EQ(f.control(name).geometry(), pictures[i]);
        EXPECT_EQ(f.control(name).picture(), client_pictures::kCategoryGroups[i]);
    }
    // Every button's x must be one of these five column lefts.
    const int columns[] = {112, 182, 252, 322, 392};
    std::set<std::string> captions;
    for (const CategoryButton& b : c::kCategoryButtons) {
        SCOPED_TRACE(std::string(b.name));
        expected.insert(std::string(b.name));
        ui::SuperButton button = f.button(b.name);
        EXPECT_EQ(button.kind(), ControlKind::SuperButton);
        EXPECT_EQ(button.caption(), b.caption);
        EXPECT_EQ(button.geometry(), (ui::Rect{b.x, b.y, 64, 32}));
        EXPECT_NE(std::find(std::begin(columns), std::end(columns), b.x), std::end(columns));
        EXPECT_EQ(button.selection(), 0);  // an unknown category marks no button
        // Exactly one click handler per button, so one click cannot report a category twice.
        EXPECT_EQ(f.binding_count(b.name, EventKind::Click), 1);
        captions.insert(std::string(b.caption));
    }
    // A repeated caption would shrink the set below 44.
    EXPECT_EQ(captions.size(), 44u);
    EXPECT_EQ(f.binding_count(c::kClose, EventKind::Click), 1);
    std::vector<std::string> names = f.control_names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    // 50 is the close button, five pictures and 44 buttons. Matching the set above as well means
    // no name is repeated and none is missing.
    EXPECT_EQ(names.size(), 50u);

    // A caption goes to the owner as it stands on the button.
    const auto film = std::find_if(std::begin(c::kCategoryButtons), std::end(c::kCategoryButtons),
                                   [](const auto& b) { return b.caption == "影视原声"; });
    ASSERT_NE(film, std::end(c::kCategoryButtons));
    // Clicking the button whose caption is 影视原声 must pass that caption through category_picked.
    f.raise(ui::UiEvent{.kind = EventKind::Click, .control = std::string(film->name)});
    // The close button goes through category_close_clicked, counted once.
    f.raise(ui::UiEvent{.kind = EventKind::Click, .control = std::string(c::kClose)});
    EXPECT_EQ(picked, (std::vector<std::string>{"影视原声"}));
    EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace quarvel

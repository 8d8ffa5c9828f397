// The super list: columns, rows at an index, cells by element, colours, hidden
// columns, selection, and the events of rows and row buttons.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <array>
#include <string>
#include <vector>

#include "platform/ui/form_window.h"
#include "platform/ui/qt_bridge.h"
#include "tests/fakes/picture_bytes.h"
#include "tests/fakes/png_bytes.h"
#include "tests/fakes/widget_input.h"

namespace quarvel::ui {
namespace {

// clang-format off
constexpr std::array kRows = {
    FormRow{.kind = ControlKind::SuperList, .name = "已点歌曲列表", .width = 376, .height = 192},
};
// clang-format on

class SuperListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.show();
        list = form.list("已点歌曲列表");
        list.insert_column("序号", 40);
        list.insert_column("歌曲信息", 140);
        list.insert_column("点歌人", 90);
        list.insert_column("歌曲链接", 0);
        list.insert_column("置顶", 40);
        list.set_column_template(1, {ListElement{.rect = {5, 4, 140, 20}, .colour = 0xff3b3b3b},
                                     ListElement{.rect = {5, 22, 140, 20}, .colour = 0xff9b9b9b}});
        list.set_column_template(4, {ListElement{.type = ListElement::Type::Button,
                                                 .rect = {12, 12, 16, 15},
                                                 .picture = "test.pin"}});
        form.bind("已点歌曲列表", EventKind::Element,
                  [this](const UiEvent& e) { events.push_back(e); });
        form.bind("已点歌曲列表", EventKind::RightClick,
                  [this](const UiEvent& e) { events.push_back(e); });
        form.bind("已点歌曲列表", EventKind::DoubleClick,
                  [this](const UiEvent& e) { events.push_back(e); });
    }
    QWidget* viewport() { return static_cast<QAbstractScrollArea*>(widget_of(list))->viewport(); }
    void add(int index, const char* name) {
        int row = list.insert_row(index, 40);
        list.set_cell_text(row, 1, name, 0);
    }

    FormWindow form{FormSpec{.width = 400, .height = 220, .rows = kRows}};
    SuperList list;
    std::vector<UiEvent> events;
};

TEST_F(SuperListTest, ColumnsKeepTitlesWidthsAndTitleColour) {
    EXPECT_EQ(list.column_count(), 5);
    EXPECT_EQ(list.column_title(1), "歌曲信息");
    EXPECT_EQ(list.column_width(3), 0);
    list.set_title_colour(0xff415c8f);
    EXPECT_EQ(list.title_colour(), 0xff415c8fu);
}

TEST_F(SuperListTest, RowsGoInAtTheIndexAndMinusOneAppends) {
    add(-1, "a");
    add(-1, "b");
    EXPECT_EQ(list.insert_row(0, 40), 0);
    list.set_cell_text(0, 1, "top");
    EXPECT_EQ(list.insert_row(99, 40), 3);  // past the end appends
    EXPECT_EQ(list.row_count(), 4);
    EXPECT_EQ(list.cell_text(0, 1), "top");
    EXPECT_EQ(list.cell_text(1, 1), "a");
    EXPECT_EQ(list.cell_text(2, 1), "b");
}

TEST_F(SuperListTest, DeleteOneRowOrEveryRow) {
    add(-1, "a");
    add(-1, "b");
    add(-1, "c");
    EXPECT_TRUE(list.delete_row(1));
    EXPECT_EQ(list.cell_text(1, 1), "c");
    EXPECT_FALSE(list.delete_row(5));
    EXPECT_TRUE(list.delete_row(-1));
    EXPECT_EQ(list.row_count(), 0);
}

TEST_F(SuperListTest, CellsHoldTextAndColourPerElementAndHiddenColumnsKeepText) {
    add(-1, "name");
    list.set_cell_text(0, 1, "artist", 1);
    list.set_cell_colour(0, 1, 0xff9b9b9b, 1);
    list.set_cell_text(0, 3, "12345");
    EXPECT_EQ(list.cell_text(0, 1, 0), "name");
    EXPECT_EQ(list.cell_text(0, 1, 1), "artist");
    EXPECT_EQ(list.cell_colour(0, 1, 1), 0xff9b9b9bu);
    EXPECT_EQ(list.cell_colour(0, 1, 0), 0u);
    EXPECT_EQ(list.cell_text(0, 3), "12345");
    EXPECT_EQ(list.cell_text(0, 2), "");
    EXPECT_EQ(list.cell_text(7, 1), "");
}

TEST_F(SuperListTest, SelectionFollowsInsertsAndDeletes) {
    add(-1, "a");
    add(-1, "b");
    list.set_selected_row(1);
    add(0, "new");
    EXPECT_EQ(list.selected_row(), 2);
    list.delete_row(0);
    EXPECT_EQ(list.selected_row(), 1);
    list.delete_row(1);
    EXPECT_EQ(list.selected_row(), -1);
    list.set_selected_row(9);
    EXPECT_EQ(list.selected_row(), -1);
}

TEST_F(SuperListTest, RowButtonRaisesEnterClickAndLeaveWithItsRow) {
    add(-1, "a");
    add(-1, "b");
    // Row 1 starts below the 28-pixel header and row 0; the pin button is in the
    // fifth visible column (after 40 + 140 + 90) at 12,12 inside the cell.
    QPoint on_button(40 + 140 + 90 + 18, 28 + 40 + 18);
    QPoint away(5, 28 + 40 + 18);
    QWidget* vp = viewport();
    testing::move_to(vp, on_button, vp->mapToGlobal(on_button), Qt::NoButton);
    testing::click(vp, on_button);
    testing::move_to(vp, away, vp->mapToGlobal(away), Qt::NoButton);
    std::vector<int> codes;
    for (auto& e : events) {
        if (e.kind != EventKind::Element) continue;
        codes.push_back(e.code);
        EXPECT_EQ(e.row, 1);
        EXPECT_EQ(e.column, 4);
        EXPECT_EQ(e.element, 0);
    }
    EXPECT_EQ(codes, (std::vector<int>{kElementEnter, kElementClick, kElementLeave}));
    EXPECT_EQ(list.selected_row(), -1);  // a button click does not select the row
}

TEST_F(SuperListTest, RowButtonRightClickRaisesItsOwnCode) {
    add(-1, "a");
    QPoint on_button(40 + 140 + 90 + 18, 28 + 18);
    testing::click(viewport(), on_button, Qt::RightButton);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().code, kElementRightClick);
    EXPECT_EQ(events.back().row, 0);
}

TEST_F(SuperListTest, RightAndDoubleClickOnARowCarryTheRowAndHitCode) {
    add(-1, "a");
    add(-1, "b");
    QPoint row1(60, 28 + 40 + 10);
    testing::click(viewport(), row1, Qt::RightButton);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::RightClick);
    EXPECT_EQ(events[0].row, 1);
    EXPECT_EQ(events[0].argument, kHitRow);
    EXPECT_EQ(list.selected_row(), -1);  // the handler selects if it wants to
    testing::double_click(viewport(), row1);
    EXPECT_EQ(events.back().kind, EventKind::DoubleClick);
    EXPECT_EQ(events.back().row, 1);
    EXPECT_EQ(list.selected_row(), 1);  // the left press selected it
    QPoint empty(60, 180);
    testing::click(viewport(), empty, Qt::RightButton);
    EXPECT_EQ(events.back().row, -1);
    EXPECT_EQ(events.back().argument, kHitNothing);
}

TEST_F(SuperListTest, RowTemplateGivesOneRowItsOwnButtons) {
    add(-1, "a");
    add(-1, "b");
    // Row 1's song cell gets a button where the other rows show text.
    list.set_row_template(
        1, 1,
        {ListElement{
            .type = ListElement::Type::Button, .rect = {10, 10, 16, 16}, .picture = "test.play"}});
    QPoint row0(40 + 18, 28 + 18);
    QPoint row1(40 + 18, 28 + 40 + 18);
    testing::click(viewport(), row0);
    testing::click(viewport(), row1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, kElementClick);
    EXPECT_EQ(events[0].row, 1);
    EXPECT_EQ(events[0].column, 1);
    EXPECT_EQ(list.cell_text(1, 1), "b");  // the text stays as data
}

TEST_F(SuperListTest, PictureElementsAcceptPicturesAndRefuseOtherBytes) {
    add(-1, "a");
    EXPECT_TRUE(list.set_cell_picture(0, 2, quarvel::testing::png_bytes(4, 4, Qt::red)));
    EXPECT_FALSE(list.set_cell_picture(0, 2, "not a picture"));
}

// A chat left running meets thousands of rows: adding one at the end and painting what shows
// must not walk the rows before it.
TEST_F(SuperListTest, AddingARowCostsTheSameWhateverTheRowsBeforeIt) {
    const auto cost_of_one_add = [&](int before) {
        list.delete_row(-1);
        for (int i = 0; i < before; ++i) list.insert_row(-1, 40);
        list.ensure_visible(before - 1);
        viewport()->repaint();
        const std::size_t start = list.row_visits();
        const int row = list.insert_row(-1, 40);
        list.set_cell_text(row, 1, "new");
        list.ensure_visible(row);
        viewport()->repaint();
        testing::move_to(viewport(), {60, 100}, viewport()->mapToGlobal(QPoint(60, 100)),
                         Qt::NoButton);
        return list.row_visits() - start;
    };
    const std::size_t few = cost_of_one_add(10);
    const std::size_t many = cost_of_one_add(10000);
    EXPECT_EQ(few, many);
    // The new row's place, the rows on show (164 pixels below the titles) and the one under
    // the mouse.
    EXPECT_LE(many, 12u);
}

TEST_F(SuperListTest, RowsAreFoundWhereTheyAreAfterInsertsAndDeletesAnywhere) {
    for (const char* name : {"a", "b", "c", "d"}) add(-1, name);
    add(0, "top");        // top a b c d
    list.delete_row(2);   // top a c d
    add(3, "between");    // top a c between d
    list.delete_row(-1);  // and all over again
    for (const char* name : {"a", "b", "c"}) add(-1, name);
    list.delete_row(0);  // b c
    add(1, "mid");       // b mid c
    for (int row = 0; row < 3; ++row) {
        const QPoint at(60, 28 + row * 40 + 20);
        testing::click(viewport(), at, Qt::RightButton);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().row, row);
    }
    EXPECT_EQ(list.cell_text(1, 1), "mid");
    testing::click(viewport(), QPoint(60, 28 + 3 * 40 + 5), Qt::RightButton);
    EXPECT_EQ(events.back().row, -1);
}

// A list of one picture column whose element shows pictures at 120 x 120.
class PictureListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        list = form.list("已点歌曲列表");
        list.insert_column("图片", 300);
        list.set_column_template(
            0, {ListElement{.type = ListElement::Type::Picture, .rect = {4, 4, 120, 120}}});
        for (int i = 0; i < 8; ++i) list.insert_row(-1, 130);
    }
    int pixels(int row) const {
        const Size s = list.cell_picture_size(row, 0);
        return s.width * s.height;
    }

    FormWindow form{FormSpec{.width = 400, .height = 220, .rows = kRows}};
    SuperList list;
};

TEST_F(PictureListTest, WhatThePicturesTakeFollowsTheRowsThatGo) {
    const std::string animation = quarvel::testing::make_gif(120, 120, 4);
    const std::string still = quarvel::testing::make_gif(60, 60, 1);
    ASSERT_TRUE(list.set_cell_picture(0, 0, animation));
    const std::size_t frames = list.picture_bytes();
    ASSERT_TRUE(list.set_cell_picture(1, 0, animation));  // shared: counted once
    ASSERT_TRUE(list.set_cell_picture(2, 0, still));
    const std::size_t all = list.picture_bytes();
    EXPECT_GT(all, frames);
    list.delete_row(0);
    EXPECT_EQ(list.picture_bytes(), all);  // row 1 still shows the animation
    list.delete_row(0);
    EXPECT_EQ(list.picture_bytes(), all - frames);
    list.delete_row(-1);
    EXPECT_EQ(list.picture_bytes(), 0u);
}

TEST_F(PictureListTest, PicturesAreKeptNoLargerThanTheirElementShowsThem) {
    struct Case {
        const char* name;
        std::string bytes;
        Size kept;
    };
    const Case cases[] = {
        {"a large still", quarvel::testing::make_gif(1024, 1024, 1), {120, 120}},
        {"a wide still keeps its shape", quarvel::testing::make_gif(960, 240, 1), {120, 30}},
        {"a small still stays as it is", quarvel::testing::make_gif(40, 30, 1), {40, 30}},
        {"a large animation", quarvel::testing::make_gif(480, 480, 3), {120, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(list.set_cell_picture(0, 0, c.bytes));
        EXPECT_EQ(list.cell_picture_size(0, 0), c.kept);
    }
}

TEST_F(PictureListTest, BeyondItsBudgetAnAnimationShowsItsFirstFrameAndAStillIsKeptSmall) {
    // What one frame at 120 x 120 takes, as the list counts it.
    const std::string eight = quarvel::testing::make_gif(120, 120, 8);
    ASSERT_TRUE(list.set_cell_picture(7, 0, eight));
    const std::size_t frame = list.picture_bytes() / 8;
    ASSERT_GT(frame, 0u);
    list.set_cell_picture(7, 0, "");
    ASSERT_EQ(list.picture_bytes(), 0u);
    list.set_picture_budget(17 * frame);
    struct Step {
        const char* name;
        int row;
        std::string bytes;
        bool animated;
        bool small;  // kept at most kOverBudgetStillPixels
    };
    const Step steps[] = {
        {"8 frames fit", 0, eight, true, false},
        {"8 more fit", 1, quarvel::testing::make_gif(120, 120, 8, 20), true, false},
        {"10 do not: the first frame, which fits", 2, quarvel::testing::make_gif(120, 120, 10),
         false, false},
        {"the same 8 again: shared, nothing more to pay", 3, eight, true, false},
        {"a still that no longer fits", 4, quarvel::testing::make_gif(1024, 1024, 1), false, true},
        {"an animation whose first frame no longer fits", 5,
         quarvel::testing::make_gif(120, 120, 9), false, true},
        {"a replaced picture frees what it took", 1, quarvel::testing::make_gif(120, 120, 2), true,
         false},
        {"and so does a still", 6, quarvel::testing::make_gif(100, 100, 1), false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(list.set_cell_picture(s.row, 0, s.bytes));
        EXPECT_EQ(list.cell_picture_animated(s.row, 0), s.animated);
        if (s.small) {
            EXPECT_LE(pixels(s.row), 64 * 64);
            EXPECT_GT(pixels(s.row), 0);
        } else {
            EXPECT_GT(pixels(s.row), 64 * 64);
        }
        EXPECT_LE(list.picture_bytes(), 17 * frame + 2 * 64 * 64 * 4);
    }
}

}  // namespace
}  // namespace quarvel::ui

// The icon grid and the title-less list box.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QImage>
#include <QScrollBar>
#include <vector>

#include "platform/ui/form_window.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/test_hooks.h"
#include "tests/fakes/png_bytes.h"
#include "tests/fakes/widget_input.h"

namespace quarvel::ui {
namespace {

// Tests compare stored picture bytes against a fresh call, so they rely on repeated calls
// returning equal bytes for the same 8x8 blue image.
std::string png_bytes() {
    return quarvel::testing::png_bytes(8, 8, Qt::blue);
}

// Each test gets a shown form whose icon list has 160x160 items, with every element event the list
// raises appended to events in the order it arrives.
class IconListTest : public ::testing::Test {
  protected:
    // The 160-pixel item size sets the grid arithmetic the tests use: a 690-pixel-wide list fits
    // four columns (640 pixels), so item n sits at row n / 4, column n % 4.
    void SetUp() override {
        form.show();
        icons = form.icon_list("图标列表框EX_歌单");
        icons.set_item_size(160, 160);
        form.bind("图标列表框EX_歌单", EventKind::Element,
                  [this](const UiEvent& e) { events.push_back(e); });
    }
    // Mouse events go to the scroll area's viewport, whose coordinates are the item grid's
    // coordinates; the cast assumes widget_of returns a scroll area for an icon list.
    QWidget* viewport() { return static_cast<QAbstractScrollArea*>(widget_of(icons))->viewport(); }

    // Declared before form so that the array is already initialised when form's initialiser reads
    // it, since members are built in declaration order.
    const FormRow rows[2] = {
        {.kind = ControlKind::IconList,
         .name = "图标列表框EX_歌单",
         .top = 25,
         .width = 690,
         .height = 484},
        {.kind = ControlKind::ListBox, .name = "气泡聊天框", .width = 300, .height = 200},
    };
    FormWindow form{FormSpec{.width = 700, .height = 520, .rows = rows}};
    IconList icons;
    std::vector<UiEvent> events;
};

// Inserting at -1 appends and inserting at 0 puts the item first, shifting the others; each insert
// returns the new item's index, so the list ends as the URL-titled item, then the two appended
// titles in order.
TEST_F(IconListTest, ItemsKeepOrderTitlesAndPictures) {
    EXPECT_EQ(icons.insert_item(-1, png_bytes(), "华语"), 0);
    EXPECT_EQ(icons.insert_item(-1, "", "流行"), 1);  // no picture yet: a placeholder
    EXPECT_EQ(icons.insert_item(0, png_bytes(), "https://example.invalid/1.gif", 0x00ffffff), 0);
    EXPECT_EQ(icons.item_count(), 3);
    EXPECT_EQ(icons.item_title(0), "https://example.invalid/1.gif");
    EXPECT_EQ(icons.item_title(2), "流行");
    EXPECT_EQ(icons.item_picture_bytes(1), png_bytes());
    EXPECT_EQ(icons.item_picture_bytes(2), "");
    EXPECT_TRUE(icons.set_item_picture(2, png_bytes()));
    EXPECT_EQ(icons.item_picture_bytes(2), png_bytes());
    // An out-of-range index is refused, and reading its picture gives empty bytes rather than
    // failing.
    EXPECT_FALSE(icons.set_item_picture(9, png_bytes()));
    EXPECT_EQ(icons.item_picture_bytes(9), "");
    EXPECT_TRUE(icons.delete_item(0));
    EXPECT_EQ(icons.item_title(0), "华语");
    // Index -1 deletes every item: the count goes from 2 straight to 0, and a delete on the empty
    // list then fails.
    EXPECT_TRUE(icons.delete_item(-1));
    EXPECT_EQ(icons.item_count(), 0);
    EXPECT_FALSE(icons.delete_item(0));
}

TEST_F(IconListTest, ClickEnterAndLeaveReportTheItemIndex) {
    for (int i = 0; i < 6; ++i) icons.insert_item(-1, png_bytes(), "歌单" + std::to_string(i));
    // 690 pixels hold four 160-pixel columns: item 5 is row 1, column 1.
    QPoint item5(160 + 80, 160 + 80);
    // x = 680 lies past the fourth column's right edge at 640, so this point has no item and
    // moving there leaves item 5.
    QPoint empty(680, 400);
    // The move comes before the click so that the enter event is recorded ahead of the click.
    testing::move_to(viewport(), item5, viewport()->mapToGlobal(item5), Qt::NoButton);
    testing::click(viewport(), item5);
    testing::move_to(viewport(), empty, viewport()->mapToGlobal(empty), Qt::NoButton);
    std::vector<std::pair<int, int>> seen;
    for (auto& e : events) seen.emplace_back(e.code, e.row);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{
                        {kElementEnter, 5}, {kElementClick, 5}, {kElementLeave, 5}}));
}

// The list scrolls under a still mouse (the wheel): the item now under it is entered and the
// one that left is left, so a tip shown for it never stays stale.
TEST_F(IconListTest, ScrollingUnderTheMouseMovesTheHoverToTheItemNowUnderIt) {
    // Forty items make ten 160-pixel rows, far taller than the 484-pixel list, so it can scroll.
    for (int i = 0; i < 40; ++i) icons.insert_item(-1, png_bytes(), "歌单" + std::to_string(i));
    const QPoint at(80, 80);  // item 0
    // The list finds a still mouse through the cursor position, so it is set to the same global
    // point the move reports.
    test_hooks::set_cursor_position(
        Point{viewport()->mapToGlobal(at).x(), viewport()->mapToGlobal(at).y()});
    testing::move_to(viewport(), at, viewport()->mapToGlobal(at), Qt::NoButton);
    auto* area = static_cast<QAbstractScrollArea*>(widget_of(icons));
    // Scrolling 160 pixels moves one row: local (80, 80) now covers row 1, column 0, which is item
    // 4 with four items per row.
    area->verticalScrollBar()->setValue(160);  // one row down: item 4 under the mouse
    std::vector<std::pair<int, int>> seen;
    for (auto& e : events) seen.emplace_back(e.code, e.row);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{
                        {kElementEnter, 0}, {kElementLeave, 0}, {kElementEnter, 4}}));
    // The mouse gone, a scroll enters nothing.
    test_hooks::set_cursor_position(Point{-100, -100});
    events.clear();
    area->verticalScrollBar()->setValue(320);
    seen.clear();
    for (auto& e : events) seen.emplace_back(e.code, e.row);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{kElementLeave, 4}}));
    // Clears the position set above so later tests do not see it.
    test_hooks::set_cursor_position(std::nullopt);
}

TEST_F(IconListTest, WithoutAColourOfItsOwnTheGridShowsTheWindowBehindIt) {
    icons.insert_item(-1, png_bytes(), "华语");
    QWidget* window = widget_of(icons)->window();
    const QImage shot = window->grab().toImage();
    // Below the items, inside the grid, and beside the grid, on the window itself.
    const QRgb inside = shot.pixel(600, 450);
    const QRgb beside = shot.pixel(695, 300);
    EXPECT_EQ(inside, beside) << std::hex << inside << " " << beside;

    icons.set_back_colour(0xff102030);
    // Once the list has its own colour, the same empty spot inside the grid shows exactly that
    // colour.
    EXPECT_EQ(window->grab().toImage().pixel(600, 450), 0xff102030u);
}

TEST_F(IconListTest, ListBoxIsASuperListWithoutTitlesAndOneFullWidthColumn) {
    ListBox box = form.list_box("气泡聊天框");
    ASSERT_TRUE(box.valid());
    // The box's single column spans the control's full 300-pixel width.
    EXPECT_EQ(box.column_count(), 1);
    EXPECT_EQ(box.column_width(0), 300);
    box.set_column_template(0, {ListElement{.rect = {10, 5, 200, 20}}});
    int row = box.insert_row(-1, 60);
    box.set_cell_text(row, 0, "你好");
    EXPECT_EQ(box.cell_text(0, 0), "你好");
    // Carries no expectation: the call only has to complete on a freshly inserted row.
    box.ensure_visible(row);
}

}  // namespace
}  // namespace quarvel::ui

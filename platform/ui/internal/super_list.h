#pragma once
// 超级列表框EX: columns with titles and widths (0 hides), rows of their own
// height, and cells made of the column's template elements: text lines with a
// colour, buttons showing registered pictures, pictures (animated GIFs play). Button elements raise
// Element events (click, right click, enter, leave) with the row.

#include <QColor>
#include <QImage>
#include <QString>
#include <unordered_map>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/internal/control_impl.h"
#include "platform/ui/internal/picture_data.h"

namespace quarvel::ui::detail {

class SuperListImpl : public ControlImpl {
  public:
    using ControlImpl::ControlImpl;
    void create(QWidget* parent, const FormRow& row) override;
    bool generic_clicks() const override { return false; }
    int value() const override { return selected; }
    void set_value(int v) override;

    struct ElementValue {
        std::string text;
        Colour colour = 0;
        PictureData picture;
    };
    struct Cell {
        std::vector<ElementValue> elements;
        // This row's own elements for the cell (empty: the column's template).
        std::vector<ListElement> layout;
    };
    struct Row {
        int height = 30;
        std::vector<Cell> cells;
    };
    struct Column {
        QString title;
        int width = 0;
        std::vector<ListElement> elements;  // empty: one text element filling the cell
    };
    // Where the mouse is: a row and, when over an element that reacts, that element.
    struct Hit {
        int row = -1;
        int column = -1;
        int element = -1;
        bool operator==(const Hit&) const = default;
    };

    int insert_column(std::string_view title, int width);
    // The elements of one cell: its own layout, else the column's template.
    const std::vector<ListElement>& elements_of(int row, int column) const;
    int insert_row(int index, int height);
    bool delete_row(int index);
    ElementValue* value_at(int row, int column, int element, bool create);
    const ElementValue* value_at(int row, int column, int element) const;
    void ensure_visible(int row);
    void changed_layout();
    // A cell's text or colour changed: a repaint, no new scroll range (row heights stay).
    void changed_cells();
    // The widget the rows are painted on (animated pictures repaint it).
    QWidget* viewport() const;

    // What the cells' decoded pictures take together, an animation shared by cells once. Kept
    // as pictures come and go, not counted anew.
    std::size_t picture_bytes() const { return picture_total; }
    // Puts a decoded picture into a cell's element (an empty one takes it away).
    void set_cell_picture(ElementValue& value, PictureData decoded);

    // Geometry used by painting and hit tests (content coordinates). Each row's top is worked
    // out once and kept while no row before it comes or goes, so adding a row at the end, or
    // painting the few on show, costs the same however many rows there are.
    int header_height() const { return header_visible ? 28 : 0; }
    int row_top(int row) const;
    int content_height() const { return total_height; }
    // The row at content height `y` (the last one below it), -1 without rows.
    int row_at(int y) const;
    QRect element_rect(const Column& col, const ListElement& e, const QRect& cell) const;
    Hit hit_at(QPoint viewport_pos) const;
    int scroll_offset() const;

    std::vector<Column> columns;
    std::vector<Row> rows;
    // How many times a row's place was worked out or a row was looked at to paint it or find
    // it under the mouse: the list's work, for tests and benchmarks.
    mutable std::size_t row_visits = 0;
    Colour title_colour = 0xff415c8f;
    bool header_visible = true;
    bool plain_rows = false;         // no rule lines, no hover or selection shading
    std::size_t picture_budget = 0;  // 0: no bound
    int selected = -1;
    Hit hover;    // the row under the mouse, and its reacting element
    Hit pressed;  // button element the left button went down on

  private:
    // A picture enters (+1) or leaves (-1) the list's count.
    void count_picture(const PictureData& decoded, int sign);
    void forget_pictures(const Row& row);

    std::size_t picture_total = 0;
    // Cells showing each animation: its frames count once, while any shows it.
    std::unordered_map<const Animation*, int> animation_cells;

    // Rows before `row` came or went: the tops from there on are to be worked out again.
    void moved_rows_from(int row);
    // Works out the tops up to `row`.
    void place_rows(int row) const;

    int total_height = 0;
    mutable std::vector<int> tops;  // tops[r] is valid for r < placed
    mutable int placed = 0;
};

}  // namespace quarvel::ui::detail

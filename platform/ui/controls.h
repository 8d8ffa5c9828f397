#pragma once
// Handles to the controls of a form window. A handle is a small value that
// points into its window. Asking a window for a name it does not have (or for
// another kind) stops the program (form_window.h), so a handle always has its
// control; using one that has none (default-made, or a copy the window refused)
// is a programming error that stops the program too. valid() asks first.
// Setting state from code never raises the control's own events: only the
// user's actions do. Buttons never toggle themselves.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui_types.h"

namespace quarvel::ui {

namespace detail {
class ControlImpl;
}

class Control {
  public:
    Control() = default;
    explicit Control(detail::ControlImpl* impl) : impl_(impl) {}

    bool valid() const { return impl_ != nullptr; }
    std::string name() const;
    ControlKind kind() const;
    std::string parent_name() const;  // empty for the window
    int page() const;

    Rect geometry() const;  // relative to the parent
    void move(int left, int top);
    void resize(int width, int height);
    void set_geometry(const Rect& r);
    void set_top(int top);

    // The control's own visible flag (a child of a hidden panel keeps its flag).
    bool visible() const;
    void set_visible(bool on);
    bool enabled() const;
    void set_enabled(bool on);

    // Caption or text in UTF-8.
    std::string text() const;
    void set_text(std::string_view text);
    Colour text_colour() const;
    void set_text_colour(Colour c);
    Colour back_colour() const;
    void set_back_colour(Colour c);

    // The kind's main value: selection, switch, position, page, check, combo index.
    int value() const;
    void set_value(int v);

    // The registered picture the control shows (platform/ui/pictures.h): a button's icon, a
    // chrome button's glyph, a picture box's placeholder, a notice's icon. "" for none.
    std::string picture() const;
    void set_picture(std::string_view name);

    void set_transparency(int alpha);  // 0..255
    void set_focus();
    void lock_update(bool locked);  // hold drawing while filling

    detail::ControlImpl* impl() const { return impl_; }

  protected:
    detail::ControlImpl* impl_ = nullptr;
};

// 超级按钮EX
class SuperButton : public Control {
  public:
    using Control::Control;
    // A picture from PNG/JPEG/GIF/BMP bytes shown in place of the registered icon (a still
    // of an animation's first frame); empty bytes go back to the icon. False when the bytes
    // are no picture.
    bool set_image_bytes(std::string_view bytes);
    bool has_image() const;
    std::string caption() const { return text(); }
    void set_caption(std::string_view c) { set_text(c); }
    Colour caption_colour() const { return text_colour(); }
    void set_caption_colour(Colour c) { set_text_colour(c); }
    int selection() const { return value(); }
    void set_selection(int s) { set_value(s); }
};

// 按钮EX: chrome buttons
class WindowButton : public Control {
  public:
    using Control::Control;
};

// 标签EX
class Label : public Control {
  public:
    using Control::Control;
};

// 编辑框EX
class Edit : public Control {
  public:
    using Control::Control;
    void append(std::string_view text);  // multi-line log: add at the end, keep in view
    // Multi-line: keep at most this many lines (each ending in a line break), dropping the
    // oldest as new ones come; 0 (the default) keeps everything.
    void set_max_lines(int lines);
    bool masked() const;
    void set_masked(bool on);
    void set_read_only(bool on);
};

// 选择夹EX: pages of child controls; value() is the current page.
class Tabs : public Control {
  public:
    using Control::Control;
    int current_page() const { return value(); }
    void set_current_page(int page) { set_value(page); }
    int page_count() const;
};

// One element of a list column template, placed inside the cell.
struct ListElement {
    // Shape: a rounded rectangle filled with `fill` (a bubble behind a chat text).
    enum class Type { Text, Button, Picture, Shape };
    Type type = Type::Text;
    Rect rect = {};     // inside the cell; width or height 0: fill the cell
    Colour colour = 0;  // text colour (0: skin default)
    bool multi_line = false;
    int align = 0;  // 0 left, 1 centre, 2 right (text)
    // Button picture, or what a picture element without bytes of its own shows: a registered
    // picture's name.
    std::string picture = {};
    bool danger = false;  // button: hovered in the theme's danger colour (deleting)
    int font_size = 0;    // text: pixel size (0: the skin's)
    bool top = false;     // text: starts at the top of its place instead of its middle
    Colour fill = 0;      // shape: the fill
    int radius = 0;       // shape: corner radius (pictures: 0 keeps the small default)
    // Text, picture and shape elements that raise Element events (click, right click, enter,
    // leave) as buttons do, without a button's hover look.
    bool reacts = false;
};

// 超级列表框EX: columns, rows of a height, cells made of elements.
class SuperList : public Control {
  public:
    using Control::Control;
    // Adds a column at the end; width 0 hides it. Returns its index.
    int insert_column(std::string_view title, int width);
    int column_count() const;
    std::string column_title(int column) const;
    int column_width(int column) const;
    void set_title_colour(Colour c);
    Colour title_colour() const;
    // Elements of every cell of a column (default: one text element filling the cell).
    void set_column_template(int column, std::vector<ListElement> elements);
    void set_header_visible(bool on);
    // Elements of one cell of one row only (rows that look different, such as
    // one's own chat messages); an empty list goes back to the column's template.
    void set_row_template(int row, int column, std::vector<ListElement> elements);
    // Plain rows: no line between rows and no hover or selection shading (a chat).
    void set_plain_rows(bool on);

    // index -1 appends, 0 puts on top; returns the new row's index, -1 on failure.
    int insert_row(int index, int height);
    // index -1 deletes every row; false when there is no such row.
    bool delete_row(int index);
    int row_count() const;

    // Text of element `element` (a text element of the column's template).
    void set_cell_text(int row, int column, std::string_view text, int element = 0);
    std::string cell_text(int row, int column, int element = 0) const;
    void set_cell_colour(int row, int column, Colour c, int element = 0);
    Colour cell_colour(int row, int column, int element = 0) const;
    // Picture element from PNG/JPEG/GIF bytes (an animated GIF plays); false when the bytes
    // are no picture. It is decoded no larger than its element shows it.
    bool set_cell_picture(int row, int column, std::string_view bytes, int element = 0);
    // Whether a picture element shows an animation (for tests and callers that care).
    bool cell_picture_animated(int row, int column, int element = 0) const;
    // The pixel size a picture element keeps (0 x 0 without one).
    Size cell_picture_size(int row, int column, int element = 0) const;
    // Bounds what the decoded pictures of all cells take together (0: no bound). A picture
    // set once the bound is spent is kept small: an animation shows its first frame only and
    // a still is kept at a few thousand pixels, drawn stretched.
    void set_picture_budget(std::size_t bytes);
    // What the decoded pictures of all cells take now (an animation shared by cells once).
    std::size_t picture_bytes() const;

    int selected_row() const;  // -1 none
    void set_selected_row(int row);
    void ensure_visible(int row);

    // The list's work so far, for tests and benchmarks: how many times it worked out a row's
    // place or looked at a row to paint it or to find it under the mouse. Adding a row at the
    // end and painting cost as many whatever the number of rows.
    std::size_t row_visits() const;
};

// 列表框EX: the super list without column titles (chat rows and the like).
class ListBox : public SuperList {
  public:
    using SuperList::SuperList;
};

// 图标列表框EX: a grid of items, each a picture with a title. A click on an
// item raises Element with kElementClick and the item index in `row`; the
// pointer entering and leaving an item raises kElementEnter / kElementLeave;
// a double click raises DoubleClick with the index.
class IconList : public Control {
  public:
    using Control::Control;
    void set_item_size(int width, int height);
    // Room left free on the left and on the right of the cells (0 by default): as many
    // columns as fit between them. The right margin counts from the control's right edge, so a
    // scroll bar that comes and goes does not change the columns while they fit beside it.
    void set_margins(int left, int right);
    // The columns of cells that fit, and where an item's cell lies in the control while the
    // list is scrolled to its top.
    int column_count() const;
    Rect item_geometry(int index) const;
    // index -1 appends; returns the item's index. A title colour with alpha 0
    // keeps the title as data without showing it. An animated GIF plays.
    int insert_item(int index, std::string_view picture_bytes, std::string_view title,
                    Colour title_colour = 0xff3b3b3b);
    bool delete_item(int index);  // -1: every item
    int item_count() const;
    std::string item_title(int index) const;
    bool set_item_picture(int index, std::string_view picture_bytes);
    bool item_has_picture(int index) const;
    // The bytes an item's picture was made from (empty for none).
    std::string item_picture_bytes(int index) const;
    void ensure_visible(int index);
};

// 滑动按钮EX: value() 1 on, 0 off.
class SlideSwitch : public Control {
  public:
    using Control::Control;
    bool on() const { return value() != 0; }
    void set_on(bool v) { set_value(v ? 1 : 0); }
};

// 滑块条EX
class Slider : public Control {
  public:
    using Control::Control;
    void set_range(int minimum, int maximum);
    int minimum() const;
    int maximum() const;
    int position() const { return value(); }
    void set_position(int p) { set_value(p); }
};

// 进度条EX: shows a position in its range; the user cannot move it.
class ProgressBar : public Slider {
  public:
    using Slider::Slider;
};

// 图片框EX: a picture from PNG/JPEG/GIF bytes (an animated GIF plays on the runtime's clocks),
// or a canvas others paint into. Without an image it shows its registered picture, if any.
class Picture : public Control {
  public:
    using Control::Control;
    bool set_image_bytes(std::string_view bytes);  // false: not a picture (cleared)
    void clear_image();
    bool has_image() const;
    // The bytes the image was made from (empty for none or a canvas).
    std::string image_bytes() const;
    bool animated() const;
    int frame_count() const;    // 1 for a still image, 0 for none
    int current_frame() const;  // index of the frame on show
    // Canvas: 32-bit ARGB pixels (premultiplied is not required), row-major.
    void set_pixels(int width, int height, const std::uint32_t* argb);
};

// 分组框EX: a panel; its children name it as parent.
class GroupBox : public Control {
  public:
    using Control::Control;
};

// 组合框EX: value() is the selected index (-1 none).
class Combo : public Control {
  public:
    using Control::Control;
    int insert_item(int index, std::string_view text);  // -1 appends; returns index
    void clear_items();
    int item_count() const;
    std::string item_text(int index) const;
    int selected() const { return value(); }
    void set_selected(int index) { set_value(index); }
};

// 单选框EX: value() 1 checked.
class Radio : public Control {
  public:
    using Control::Control;
    bool checked() const { return value() != 0; }
    void set_checked(bool v) { set_value(v ? 1 : 0); }
};

// 时钟: value() is the period in ms, 0 stops it. Ticks raise EventKind::Tick.
class ClockControl : public Control {
  public:
    using Control::Control;
    int period() const { return value(); }
    void set_period(int ms) { set_value(ms); }
};

}  // namespace quarvel::ui

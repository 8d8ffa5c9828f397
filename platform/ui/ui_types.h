#pragma once
// Plain value types of the form runtime: colours, geometry, control kinds, the
// event record handlers receive and the binding table row. No Qt in here, so
// program cores can drive windows without Qt Widgets includes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quarvel::ui {

// 0xAARRGGBB. 0 in a form row means "the skin's default colour".
using Colour = std::uint32_t;

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

enum class ControlKind {
    SuperButton,   // 超级按钮EX: caption, caption colour, selection 0/1, drawn icon
    WindowButton,  // 按钮EX: small chrome buttons with a drawn glyph
    Label,         // 标签EX
    Edit,          // 编辑框EX: single line, multi-line log, masked
    Tabs,          // 选择夹EX: pages holding child controls
    SuperList,     // 超级列表框EX: columns, rows with element templates
    SlideSwitch,   // 滑动按钮EX: on/off
    Slider,        // 滑块条EX: range and position
    Picture,       // 图片框EX: picture from bytes or a paintable canvas
    GroupBox,      // 分组框EX: panel with child controls
    Combo,         // 组合框EX: drop-down list
    Radio,         // 单选框EX
    Clock,         // 时钟: not a widget; period in ms, ticks on the window thread
    ProgressBar,   // 进度条EX: range and position, shown only
    ListBox,       // 列表框EX: rows from element templates, no column titles
    IconList,      // 图标列表框EX: a grid of pictures with titles
};

// The look a window paints its controls with: the light skin, or the dark one.
enum class Theme { Light, Dark };

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// What happened. Handlers are bound per (control, kind).
enum class EventKind {
    Click,        // left button pressed and released on the control
    DoubleClick,  // lists: row in `row`, hit code in `argument`; other controls: no fields
    RightClick,   // lists: row in `row`, hit code in `argument`
    LeftDown,     // left button pressed (drag bindings use this)
    MouseEnter,   // argument 1
    MouseLeave,   // argument 0
    Changed,      // the user changed the value: text typed, switch flipped, slider
                  // moved, combo or radio chosen, tab page picked
    Element,      // list row element: code 0x10000/0x10005/0x10008/0x10009
    KeyDown,      // argument = Qt key code, text in `text`
    KeyUp,        // a key let go (not the repeats of a held key), kKeyRepeatSettleMs after its
                  // release; argument = Qt key code,
                  // text in `text`
    FocusIn,
    FocusOut,
    Tick,         // clock period elapsed
    MenuCommand,  // pop-up menu item chosen: code 650, item id in `item`
};

// Element event codes of list row buttons, and the menu command code.
inline constexpr int kElementClick = 0x10000;
inline constexpr int kElementRightClick = 0x10005;
inline constexpr int kElementEnter = 0x10008;
inline constexpr int kElementLeave = 0x10009;
inline constexpr int kMenuCommandCode = 650;

// Hit codes of list clicks (in UiEvent::argument).
inline constexpr int kHitNothing = 0;
inline constexpr int kHitHeader = 1;
inline constexpr int kHitRow = 2;

// How long after a key's release its KeyUp comes: a held key repeats as a release and a press
// together, and only a release that no press of the same key follows is a key let go.
inline constexpr int kKeyRepeatSettleMs = 50;

// Key codes in KeyDown and KeyUp events: the main Enter key and the one on the keypad.
inline constexpr int kKeyReturn = 0x01000004;
inline constexpr int kKeyEnter = 0x01000005;

// Tray icon events.
inline constexpr int kTrayLeftUp = 1;
inline constexpr int kTrayDoubleClick = 2;
inline constexpr int kTrayRightUp = 3;

// One event record; fields that do not apply to an event stay at their defaults.
struct UiEvent {
    EventKind kind = EventKind::Click;
    std::string control = {};  // name of the control (empty for menus and the tray)
    int code = 0;              // element code, 650 for menus, tray event number
    int argument = 0;          // hit code, enter 1 / leave 0, new value, key
    int row = -1;              // list row
    int column = -1;           // list column of an element
    int element = -1;          // element index inside the column template
    int item = -1;             // menu item id
    Point position = {};       // mouse position on screen where it matters
    std::string text = {};     // key text
};

using UiHandler = std::function<void(const UiEvent&)>;

// One row of a window's binding table.
struct Binding {
    std::string_view control = {};
    EventKind event = EventKind::Click;
    UiHandler handler = {};
};

}  // namespace quarvel::ui

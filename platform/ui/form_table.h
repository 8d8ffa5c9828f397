#pragma once
// The constant description of a window: one row per control (kind, name, parent,
// page, place, size, initial text and state) and the window's own place and size.
// Rows are aggregates meant for designated initialisers, so a form table reads
// like form data: {.kind = ControlKind::Label, .name = "标签EX1", .left = 326, ...}.
// (Designated initialisers must follow the member order below.)

#include <span>
#include <string_view>

#include "platform/ui/ui_types.h"

namespace quarvel::ui {

struct FormRow {
    ControlKind kind = ControlKind::Label;
    std::string_view name = {};
    std::string_view parent = {};  // empty: the window itself; else a Tabs or GroupBox
    int page = 0;                  // page of a Tabs parent
    int left = 0;                  // place relative to the parent
    int top = 0;
    int width = 0;
    int height = 0;
    std::string_view text = {};  // caption, edit text, tab page titles separated by '|'
    bool visible = true;
    bool enabled = true;
    bool masked = false;      // edits: show dots
    bool multi_line = false;  // edits, labels
    bool read_only = false;   // edits
    int value = 0;            // selection, switch state, slider position, tab page, radio check
    int minimum = 0;
    int maximum = 100;
    Colour text_colour = 0;  // 0: skin default
    Colour back_colour = 0;  // 0: skin default (transparent for labels)
    int font_size = 0;       // pixels, 0: skin default
    bool bold = false;
    std::string_view picture = {};  // a registered picture's name (platform/ui/pictures.h)
    int align = 0;                  // labels, single-line edits: 0 left, 1 centre, 2 right
};

struct FormSpec {
    std::string_view title = {};
    int left = 50;
    int top = 50;
    int width = 0;
    int height = 0;
    std::span<const FormRow> rows = {};
    Colour background = 0;       // 0: the theme's window colour
    bool frameless = true;       // our windows draw their own chrome
    std::string_view icon = {};  // task bar picture: a registered picture's name; empty: none
    Theme theme = Theme::Light;  // how the controls are painted
    // Every control name the window's code binds or asks for (its names header's list). Building
    // the window checks each against the rows, in every build: a name the rows lack is reported
    // with the window's title and stops the program at start, not when a handler first runs.
    std::span<const std::string_view> used_names = {};
};

// The texts' colours of a look, for rows that give their texts the skin's colours themselves:
// the main text, and the quieter one.
struct TextColours {
    Colour text;
    Colour grey;
};
TextColours text_colours(Theme theme);

}  // namespace quarvel::ui

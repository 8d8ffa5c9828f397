#pragma once
// Modal message boxes in the program's own look: its theme, its font, drawn icons and plain
// buttons, wide enough for their title and text. A box without a title gets the title "信息：".

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui_types.h"

namespace quarvel::ui {

class FormWindow;

// Buttons offered and answers returned, numbered as the programs expect them.
inline constexpr int kBoxOk = 0;
inline constexpr int kBoxOkCancel = 1;
inline constexpr int kBoxYesNo = 4;

inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// Icons a box can carry, numbered like the buttons.
inline constexpr int kIconNone = 0;
inline constexpr int kIconError = 16;
inline constexpr int kIconQuestion = 32;
inline constexpr int kIconWarning = 48;
inline constexpr int kIconInformation = 64;

// Shows the box and waits for the answer (events keep being processed). An icon value
// other than those above shows no icon. A box over a window takes that window's theme; a box
// without one takes the program's (set_program_theme). A box shown while others are still
// open stands a little lower and to the right of them, never exactly over them.
int message_box(std::string_view text, std::string_view title = {}, int buttons = kBoxOk,
                FormWindow* owner = nullptr, int icon = kIconNone);

// The look of what the program shows without a window of its own around it (message boxes
// without an owner). Light until set.
void set_program_theme(Theme theme);

// Where a box puts its title and text (a running toolkit measures them).
struct MessageBoxLayout {
    std::string title;                    // as shown: "信息：" for none
    Size size;                            // the whole box
    int title_width = 0;                  // the room the title has, in pixels
    int text_width = 0;                   // the room the text has, in pixels
    int text_height = 0;                  // the height of its lines, in pixels
    std::vector<std::string> text_lines;  // the text broken into the lines shown
};
// The text is broken into lines of even length rather than full lines and a short last one; the
// box grows (up to a limit) until its title fits whole.
MessageBoxLayout message_box_layout(std::string_view text, std::string_view title = {},
                                    int buttons = kBoxOk, int icon = kIconNone);

}  // namespace quarvel::ui

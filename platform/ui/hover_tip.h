#pragma once
// The one hover tip box of the program: text near the mouse for a duration.

#include <string>
#include <string_view>

#include "platform/ui/ui_types.h"

namespace quarvel::ui {

// Shows (or replaces) the tip at the mouse; it closes itself after duration_ms. The text is
// plain text, never markup.
void popup_tip(std::string_view text, int duration_ms = 3000, Colour text_colour = 0xff000000,
               int opacity = 255, Colour back_colour = 0xffffffff,
               Colour border_colour = 0xffc8d0db);
void close_tip();
bool tip_showing();
std::string tip_text();  // text of the tip now showing, empty when none

// The mouse position in screen coordinates.
Point cursor_position();

}  // namespace quarvel::ui

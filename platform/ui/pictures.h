#pragma once
// Pictures that controls show by name. Each program registers the pictures it draws at start-up
// (platform/ui/picture_painter.h); the platform keeps only its own few: the window chrome, the
// shade under pop-up panels and the look of a switch. A name nobody registered draws nothing.

#include <string>
#include <string_view>

#include "platform/ui/ui_types.h"

namespace quarvel::ui {

namespace pictures {
inline constexpr std::string_view kMinimise = "ui.minimise";
inline constexpr std::string_view kClose = "ui.close";
// A translucent dark sheet laid under pop-up panels; panels shown over it stay above it.
inline constexpr std::string_view kShade = "ui.shade";
// A button drawn as an on/off switch showing its selection (the button still never flips
// itself: its click handler does).
inline constexpr std::string_view kSwitch = "ui.switch";
}  // namespace pictures

bool picture_registered(std::string_view name);

// True when the bytes decode as a picture the controls can show (PNG, JPEG, GIF or BMP within
// the size bounds every picture is held to).
bool picture_bytes_decode(std::string_view bytes);

// The picture drawn into a transparent PNG of that size, in the tint given (0: black). Empty
// when the name is not registered or the size is not 1..1024 square pixels a side.
std::string picture_png(std::string_view name, int width, int height, Colour tint = 0);

}  // namespace quarvel::ui

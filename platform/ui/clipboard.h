#pragma once
// The desktop clipboard: text (UTF-8) and pictures.

#include <string>
#include <string_view>

#include "platform/ui/ui_types.h"

namespace quarvel::ui {

void set_clipboard_text(std::string_view text);
std::string clipboard_text();  // empty when the clipboard holds no text

// Puts the picture the bytes hold (PNG, JPEG or GIF, checked and bounded like every picture)
// on the clipboard. True only when the clipboard then really holds a picture; false for bytes
// that are no picture, and the clipboard is left as it was.
bool set_clipboard_picture(std::string_view bytes);
// Whether the clipboard holds a picture, and its size.
bool clipboard_has_picture();
Size clipboard_picture_size();

}  // namespace quarvel::ui

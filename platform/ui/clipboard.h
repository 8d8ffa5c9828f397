#pragma once
// The desktop clipboard, text only (UTF-8).

#include <string>
#include <string_view>

namespace quarvel::ui {

void set_clipboard_text(std::string_view text);
std::string clipboard_text();  // empty when the clipboard holds no text

}  // namespace quarvel::ui

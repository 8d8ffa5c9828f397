#pragma once
// Common file dialogs. Paths are UTF-8; an empty result means cancelled.

#include <string>
#include <string_view>

namespace quarvel::ui {

class FormWindow;

// filter as "MP3 文件 (*.mp3)"; initial is a folder or a file name.
std::string open_file_dialog(std::string_view title, std::string_view filter,
                             std::string_view initial = {}, FormWindow* owner = nullptr);
std::string save_file_dialog(std::string_view title, std::string_view filter,
                             std::string_view initial = {}, FormWindow* owner = nullptr);

}  // namespace quarvel::ui

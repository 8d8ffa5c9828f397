#pragma once
// Common file dialogs. Paths are UTF-8; an empty result means cancelled.

#include <string>
#include <string_view>

namespace quarvel::ui {

class FormWindow;

// filter as "MP3 文件 (*.mp3)", or as pairs of description and patterns between bars,
// "MP3文件（*.mp3）|*.mp3|全部|*.*" (patterns of one pair split by ";"); initial is a folder or a
// file name. The test hook gets the filter as it was given.
std::string open_file_dialog(std::string_view title, std::string_view filter,
                             std::string_view initial = {}, FormWindow* owner = nullptr);
std::string save_file_dialog(std::string_view title, std::string_view filter,
                             std::string_view initial = {}, FormWindow* owner = nullptr);

// The filter as the system dialog takes it: "description (patterns)" entries joined by ";;".
std::string dialog_filter(std::string_view filter);

}  // namespace quarvel::ui

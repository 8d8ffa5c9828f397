#pragma once
// The form data of the update window both programs show (318 x 378), and the names of its
// controls, used by the window, the programs' update checks and their tests.

#include <array>
#include <string_view>

#include "platform/ui/form_table.h"

namespace quarvel {

namespace update_controls {
inline constexpr std::string_view kTitle = "标签EX_提示1";
inline constexpr std::string_view kProgressText = "标签EX_提示";
inline constexpr std::string_view kNotesCaption = "标签EX_更新内容1";
inline constexpr std::string_view kVersion = "标签EX_版本号";
inline constexpr std::string_view kNotes = "编辑框EX_更新内容";
inline constexpr std::string_view kStart = "启动更新";
inline constexpr std::string_view kPostpone = "以后再说";
inline constexpr std::string_view kProgressBar = "进度条EX_更新";
inline constexpr std::string_view kHint = "标签EX_更新提示";
inline constexpr std::string_view kClose = "按钮EX_关闭";
inline constexpr std::string_view kClock = "时钟";

// Every control name above, which the window's form declares as the names its code uses:
// building the window checks each against the form's rows and stops the program at start on
// one the rows lack.
inline constexpr std::array kControlNames = {
    kTitle,    kProgressText, kNotesCaption, kVersion, kNotes, kStart,
    kPostpone, kProgressBar,  kHint,         kClose,   kClock,
};
}  // namespace update_controls

// What the progress text says before the file's length is known.
inline constexpr std::string_view kUpdatePreparing = "准备下载最新版本";

// The window's form with the program's own task bar picture (the name of a picture the program
// registered, kept as a constant) in the program's own look; everything else is shared.
ui::FormSpec update_window_form(std::string_view icon, ui::Theme theme = ui::Theme::Light);

}  // namespace quarvel

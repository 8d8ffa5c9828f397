#pragma once
// The names of the controls of the avatar and nickname window.

#include <array>
#include <string_view>

namespace quarvel::profile_names {

inline constexpr std::string_view kTitle = "标签EX_内容2";
inline constexpr std::string_view kClose = "按钮EX_关闭3";
inline constexpr std::string_view kPicture = "图片框EX3";
inline constexpr std::string_view kNickname = "编辑框EX_昵称";
// One radio per kind of avatar, in the order of the kinds (男, 女, 动漫男, 动漫女).
inline constexpr std::array<std::string_view, 4> kKindRadios = {"单选框EX1", "单选框EX2",
                                                                "单选框EX3", "单选框EX4"};
inline constexpr std::string_view kAnother = "超级按钮EX_换一个";
inline constexpr std::string_view kApply = "超级按钮EX_确认修改";

// Every control name above, which the window's form declares as the names its code uses:
// building the window checks each against the form's rows and stops the program at start on
// one the rows lack.
inline constexpr std::array kControlNames = {
    kTitle, kClose,         kPicture,       kNickname,      kAnother,
    kApply, kKindRadios[0], kKindRadios[1], kKindRadios[2], kKindRadios[3],
};

}  // namespace quarvel::profile_names

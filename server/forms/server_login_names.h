#pragma once
// The control names of the account login window, in one place: its form table, the window and
// its tests name controls only through these.

#include <array>
#include <string_view>

namespace quarvel::server_login_names {

inline constexpr std::string_view kTitle = "标签EX2";           // the window's title
inline constexpr std::string_view kClose = "超级按钮EX3";       // closes the window
inline constexpr std::string_view kLoginGroup = "分组框EX2";    // the login form
inline constexpr std::string_view kAccountEdit = "编辑框EX1";   // account (phone number)
inline constexpr std::string_view kPasswordEdit = "编辑框EX2";  // password
inline constexpr std::string_view kLoginButton = "超级按钮EX_登录";
inline constexpr std::string_view kCancelButton = "超级按钮EX_取消";
inline constexpr std::string_view kResultLabel = "标签EX1";     // result and prompt line
inline constexpr std::string_view kProfileGroup = "分组框EX1";  // the logged-in account
inline constexpr std::string_view kAvatar = "图片框EX1";        // the account's avatar
inline constexpr std::string_view kNickname = "标签EX3";        // nickname, 【VIP】 for members
inline constexpr std::string_view kLogoutButton = "超级按钮EX_退出";

// Every control name above, which the window's form declares as the names its code uses:
// building the window checks each against the form's rows and stops the program at start on
// one the rows lack.
inline constexpr std::array kControlNames = {
    kTitle,        kClose,       kLoginGroup,   kAccountEdit, kPasswordEdit, kLoginButton,
    kCancelButton, kResultLabel, kProfileGroup, kAvatar,      kNickname,     kLogoutButton,
};

// The placeholders are the edits' real texts while nothing is typed.
inline constexpr std::string_view kAccountPlaceholder = "请输入账号";
inline constexpr std::string_view kPasswordPlaceholder = "请输入密码";

}  // namespace quarvel::server_login_names

#include "server/forms/server_login_form.h"

#include "platform/ui/pictures.h"
#include "server/forms/server_login_names.h"
#include "server/forms/server_pictures.h"

namespace quarvel {

namespace {

using ui::ControlKind;
using ui::FormRow;
namespace n = server_login_names;

constexpr ui::Colour kDark = 0xff3b3b3b;
constexpr ui::Colour kGrey = 0xff9b9b9b;
constexpr ui::Colour kWhite = 0xffffffff;

// clang-format off
constexpr FormRow kRows[] = {
    {.kind = ControlKind::Label, .name = n::kTitle, .left = 21, .top = 8, .width = 152, .height = 40,
     .text = "音乐账号登录", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::SuperButton, .name = n::kClose, .left = 303, .top = 12, .width = 16,
     .height = 16, .picture = ui::pictures::kClose},

    // The login form.
    {.kind = ControlKind::GroupBox, .name = n::kLoginGroup, .left = 40, .top = 40, .width = 256,
     .height = 200},
    {.kind = ControlKind::Edit, .name = n::kAccountEdit, .parent = n::kLoginGroup, .left = 8, .top = 25,
     .width = 232, .height = 40, .text = n::kAccountPlaceholder, .text_colour = kGrey},
    {.kind = ControlKind::Edit, .name = n::kPasswordEdit, .parent = n::kLoginGroup, .left = 8, .top = 72,
     .width = 232, .height = 40, .text = n::kPasswordPlaceholder, .text_colour = kGrey},
    {.kind = ControlKind::SuperButton, .name = n::kLoginButton, .parent = n::kLoginGroup, .left = 8,
     .top = 122, .width = 106, .height = 36, .text = "登录", .text_colour = kWhite},
    {.kind = ControlKind::SuperButton, .name = n::kCancelButton, .parent = n::kLoginGroup, .left = 132,
     .top = 122, .width = 106, .height = 36, .text = "取消", .text_colour = kWhite},
    {.kind = ControlKind::Label, .name = n::kResultLabel, .parent = n::kLoginGroup, .left = 12, .top = 159,
     .width = 224, .height = 32, .text_colour = kGrey, .align = 1},

    // The logged-in account, beyond the window's edge until a login moves it in.
    {.kind = ControlKind::GroupBox, .name = n::kProfileGroup, .left = 362, .top = 40, .width = 248,
     .height = 184},
    {.kind = ControlKind::Picture, .name = n::kAvatar, .parent = n::kProfileGroup, .left = 16, .top = 38,
     .width = 78, .height = 78, .picture = server_pictures::kAvatar},
    {.kind = ControlKind::Label, .name = n::kNickname, .parent = n::kProfileGroup, .left = 5, .top = 120,
     .width = 102, .height = 40, .text_colour = kDark, .align = 1},
    {.kind = ControlKind::SuperButton, .name = n::kLogoutButton, .parent = n::kProfileGroup, .left = 120,
     .top = 63, .width = 106, .height = 36, .text = "退出登录", .text_colour = kWhite},
};
// clang-format on

constexpr ui::FormSpec kForm{
    .title = "音乐账号登录",
    .width = 665,
    .height = 258,
    .rows = kRows,
    .icon = server_pictures::kAppIcon,
    .used_names = n::kControlNames,
};

}  // namespace

const ui::FormSpec& server_login_form() {
    return kForm;
}

}  // namespace quarvel

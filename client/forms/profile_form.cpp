#include "client/forms/profile_form.h"

#include "client/forms/client_pictures.h"
#include "client/forms/profile_names.h"
#include "platform/ui/pictures.h"

namespace quarvel {

namespace {

using ui::ControlKind;
using ui::FormRow;
namespace n = profile_names;

constexpr ui::Colour kText = 0xffd2d3d3;
constexpr ui::Colour kGrey = 0xff878787;
constexpr ui::Colour kWhite = 0xffffffff;

// clang-format off
constexpr FormRow kRows[] = {
    {.kind = ControlKind::Label, .name = n::kTitle, .left = 25, .top = 22, .width = 84,
     .height = 14, .text = "头像和昵称", .text_colour = kText, .bold = true},
    {.kind = ControlKind::WindowButton, .name = n::kClose, .left = 255, .top = 16, .width = 16,
     .height = 16, .picture = ui::pictures::kClose},
    {.kind = ControlKind::Picture, .name = n::kPicture, .left = 24, .top = 46, .width = 248,
     .height = 248, .text_colour = 0xff3a3c42, .back_colour = 0xff26272b,
     .picture = client_pictures::kAvatar},
    {.kind = ControlKind::Edit, .name = n::kNickname, .left = 24, .top = 301, .width = 248,
     .height = 32},
    {.kind = ControlKind::Radio, .name = n::kKindRadios[0], .left = 26, .top = 343, .width = 64,
     .height = 16, .text = "男", .text_colour = kGrey},
    {.kind = ControlKind::Radio, .name = n::kKindRadios[1], .left = 91, .top = 343, .width = 39,
     .height = 16, .text = "女", .text_colour = kGrey},
    {.kind = ControlKind::Radio, .name = n::kKindRadios[2], .left = 143, .top = 343, .width = 64,
     .height = 16, .text = "动漫男", .text_colour = kGrey},
    {.kind = ControlKind::Radio, .name = n::kKindRadios[3], .left = 209, .top = 343, .width = 64,
     .height = 16, .text = "动漫女", .text_colour = kGrey},
    {.kind = ControlKind::SuperButton, .name = n::kAnother, .left = 24, .top = 368, .width = 121,
     .height = 38, .text = "换一个", .text_colour = kWhite},
    {.kind = ControlKind::SuperButton, .name = n::kApply, .left = 154, .top = 368, .width = 120,
     .height = 38, .text = "确认修改", .text_colour = kWhite},
};
// clang-format on

constexpr ui::FormSpec kForm{
    .title = "头像和昵称",
    .width = 298,
    .height = 439,
    .rows = kRows,
    .icon = client_pictures::kAppIcon,
    .theme = ui::Theme::Dark,
    .used_names = n::kControlNames,
};

}  // namespace

const ui::FormSpec& profile_form() {
    return kForm;
}

}  // namespace quarvel

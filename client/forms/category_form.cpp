#include "client/forms/category_form.h"

#include <array>

#include "client/forms/category_names.h"
#include "client/forms/client_pictures.h"
#include "platform/ui/pictures.h"

namespace quarvel {

namespace {

using ui::ControlKind;
using ui::FormRow;
namespace n = category_names;

constexpr ui::Colour kCaption = 0xffcacaca;
constexpr ui::Colour kButtonBack = 0xff2b2c31;
constexpr ui::Colour kPictureTint = 0xff878787;

constexpr std::size_t kRowCount = 1 + kCategoryPictures.size() + kCategoryButtons.size();

// The rows come from the core's table, so a caption the square sends and the button showing it
// can never differ.
constexpr std::array<FormRow, kRowCount> make_rows() {
    std::array<FormRow, kRowCount> rows{};
    std::size_t i = 0;
    rows[i++] = FormRow{.kind = ControlKind::WindowButton,
                        .name = n::kClose,
                        .left = 473,
                        .top = 14,
                        .width = 16,
                        .height = 16,
                        .picture = ui::pictures::kClose};
    for (std::size_t g = 0; g < kCategoryPictures.size(); ++g) {
        const CategoryPicture& p = kCategoryPictures[g];
        rows[i++] = FormRow{.kind = ControlKind::Picture,
                            .name = p.name,
                            .left = p.x,
                            .top = p.y,
                            .width = p.width,
                            .height = p.height,
                            .text_colour = kPictureTint,
                            .picture = client_pictures::kCategoryGroups[g]};
    }
    for (const CategoryButton& b : kCategoryButtons) {
        rows[i++] = FormRow{.kind = ControlKind::SuperButton,
                            .name = b.name,
                            .left = b.x,
                            .top = b.y,
                            .width = kCategoryButtonWidth,
                            .height = kCategoryButtonHeight,
                            .text = b.caption,
                            .text_colour = kCaption,
                            .back_colour = kButtonBack};
    }
    return rows;
}

constexpr std::array<FormRow, kRowCount> kRows = make_rows();

constexpr ui::FormSpec kForm{
    .title = "歌单分类",
    .width = kCategoryWindowWidth,
    .height = kCategoryWindowHeight,
    .rows = kRows,
    .icon = client_pictures::kAppIcon,
    .theme = ui::Theme::Dark,
    .used_names = n::kControlNames,
};

}  // namespace

const ui::FormSpec& category_form() {
    return kForm;
}

}  // namespace quarvel

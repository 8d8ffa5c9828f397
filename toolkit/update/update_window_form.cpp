/*
 * Describes the update window as data: a table of control rows with position, size, text and
 * colour, plus the form spec that carries it. rows_in builds the rows using one look's text
 * colours. rows_for keeps one finished table per look and returns a span over it.
 * update_window_form puts that span into the FormSpec together with the fixed title, position and
 * size. The rows live in static storage, so the span in a returned spec stays valid for the rest
 * of the program.
 */
#include "toolkit/update/update_window_form.h"

#include <array>
#include <span>

#include "platform/ui/pictures.h"

namespace quarvel {

namespace {

using ui::ControlKind;
using ui::FormRow;
namespace c = update_controls;

// Both button texts stay white in every look, while the labels take the look's colours.
constexpr ui::Colour kWhite = 0xffffffff;

// Rows in stacking order. The progress bar and the hint take the buttons' place once the
// download starts, so they come later and start hidden.
auto rows_in(ui::TextColours colours) {
    // The title and the notes caption use the dark text colour; the progress text, version and
    // hint use grey.
    const ui::Colour dark = colours.text;
    const ui::Colour grey = colours.grey;
    // clang-format off
    return std::to_array<FormRow>({
        {.kind = ControlKind::Label, .name = c::kTitle, .left = 120, .top = 35, .width = 80,
         .height = 24, .text = "发现新版本", .text_colour = dark, .font_size = 16, .bold = true,
         .align = 1},
        {.kind = ControlKind::Label, .name = c::kProgressText, .left = 48, .top = 60, .width = 224,
         .height = 24, .text = kUpdatePreparing, .text_colour = grey, .align = 1},
        {.kind = ControlKind::Label, .name = c::kNotesCaption, .left = 48, .top = 160,
         .width = 128, .height = 24, .text = "更新内容：", .text_colour = dark, .bold = true},
        {.kind = ControlKind::Label, .name = c::kVersion, .left = 152, .top = 160, .width = 128,
         .height = 24, .text_colour = grey, .align = 2},
        {.kind = ControlKind::Edit, .name = c::kNotes, .left = 48, .top = 188, .width = 224,
         .height = 116, .multi_line = true, .read_only = true},
        {.kind = ControlKind::SuperButton, .name = c::kStart, .left = 50, .top = 310, .width = 96,
         .height = 32, .text = "启动更新", .text_colour = kWhite},
        {.kind = ControlKind::SuperButton, .name = c::kPostpone, .left = 173, .top = 310,
         .width = 96, .height = 32, .text = "以后再说", .text_colour = kWhite},
        {.kind = ControlKind::ProgressBar, .name = c::kProgressBar, .left = 40, .top = 314,
         .width = 240, .height = 24, .visible = false, .value = 0, .minimum = 0, .maximum = 100},
        {.kind = ControlKind::Label, .name = c::kHint, .left = 8, .top = 335, .width = 304,
         .height = 24, .text = "下载完成后程序将自动退出", .visible = false, .text_colour = grey,
         .align = 1},
        {.kind = ControlKind::WindowButton, .name = c::kClose, .left = 281, .top = 16,
         .width = 16, .height = 16, .picture = ui::pictures::kClose},
        {.kind = ControlKind::Clock, .name = c::kClock, .value = 1000},
    });
    // clang-format on
}

// The texts in each look's own colours.
std::span<const FormRow> rows_for(ui::Theme theme) {
    // Each table is built once, on the first call, and is then reused by every later call.
    static const auto light = rows_in(ui::text_colours(ui::Theme::Light));
    static const auto dark = rows_in(ui::text_colours(ui::Theme::Dark));
    // Every theme other than Dark falls back to the light table.
    return theme == ui::Theme::Dark ? std::span<const FormRow>(dark)
                                    : std::span<const FormRow>(light);
}

}  // namespace

// Only the picture and the look differ between programs; used_names lets window construction check
// each control name against the rows.
ui::FormSpec update_window_form(std::string_view icon, ui::Theme theme) {
    // Over the middle of where the main window opens.
    return ui::FormSpec{
        .title = "软件更新",
        .left = 245,
        .top = 106,
        .width = 318,
        .height = 378,
        .rows = rows_for(theme),
        .icon = icon,
        .theme = theme,
        .used_names = c::kControlNames,
    };
}

}  // namespace quarvel

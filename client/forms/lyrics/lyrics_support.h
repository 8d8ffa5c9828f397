#pragma once
// Helpers of the desktop lyrics: colours as the settings give them (0x00BBGGRR)
// turned into ARGB, the line's text as UTF-16, and fonts picked from a list of
// family names.

#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "platform/ui/ui_types.h"
#include "platform/ui/vector_path.h"

namespace quarvel {

// The families tried after the one the listener chose, in order. The system's
// CJK family follows them (lyrics_font_list), so a line always has a font.
inline constexpr std::string_view kLyricsFontFallbacks = ";微软雅黑;楷体;黑体;宋体;Tahoma";

// alpha << 24 | R << 16 | G << 8 | B of a 0x00BBGGRR colour. Without an alpha,
// or with 256 or more, the colour is opaque (255); a negative alpha counts as 0.
ui::Colour colour_to_argb(int colour, std::optional<int> alpha = std::nullopt);

// UTF-8 text as UTF-16LE bytes with a terminating zero unit.
Bytes to_utf16_text(std::string_view text);

// `name` followed by the fall-back families and the system's CJK family.
std::string lyrics_font_list(std::string_view name);

// The installed family that stands in for a Windows font the lyric settings offer, where that
// font is not installed itself: 微软雅黑 a sans (WenQuanYi Micro Hei), 黑体 a second sans
// (WenQuanYi Zen Hei), 楷体 a brush script (AR PL KaitiM GB). "" for other names.
std::string_view lyrics_font_stand_in(std::string_view name);

// A font of the first installed family of a ";"-separated list (empty names
// skipped; a name that is not installed counts through its stand-in), at `size`
// pixels with `style` (ui::kFontBold | kFontItalic | kFontUnderline). None when
// no family is installed or the size is below 1.
std::optional<ui::TextFont> create_font_from_list(std::string_view list, float size, int style);

}  // namespace quarvel

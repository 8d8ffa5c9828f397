#include "client/forms/lyrics/lyrics_support.h"

#include <cstdint>

#include "base/text/text_encoding.h"

namespace quarvel {

ui::Colour colour_to_argb(int colour, std::optional<int> alpha) {
    int a = 255;
    if (alpha && *alpha < 256) a = *alpha < 0 ? 0 : *alpha;
    auto bits = static_cast<std::uint32_t>(colour);
    std::uint32_t r = bits & 0xff;
    std::uint32_t g = (bits >> 8) & 0xff;
    std::uint32_t b = (bits >> 16) & 0xff;
    return static_cast<std::uint32_t>(a) << 24 | r << 16 | g << 8 | b;
}

Bytes to_utf16_text(std::string_view text) {
    // The conversion ends a non-empty result with the zero unit already.
    Bytes units = utf8_to_utf16(text);
    if (units.empty()) units.assign(2, '\0');
    return units;
}

std::string lyrics_font_list(std::string_view name) {
    std::string list(name);
    list += kLyricsFontFallbacks;
    list += ';';
    list += ui::system_cjk_family();
    return list;
}

std::string_view lyrics_font_stand_in(std::string_view name) {
    struct StandIn {
        std::string_view windows_name;
        std::string_view family;
    };
    // From the font packages the set-up scripts install: three families that look apart.
    static constexpr StandIn kStandIns[] = {
        {"微软雅黑", "WenQuanYi Micro Hei"},
        {"黑体", "WenQuanYi Zen Hei"},
        {"楷体", "AR PL KaitiM GB"},
    };
    for (const StandIn& s : kStandIns)
        if (s.windows_name == name) return s.family;
    return {};
}

std::optional<ui::TextFont> create_font_from_list(std::string_view list, float size, int style) {
    if (size < 1) return std::nullopt;
    while (!list.empty()) {
        std::size_t cut = list.find(';');
        std::string_view name = list.substr(0, cut);
        list = cut == std::string_view::npos ? std::string_view() : list.substr(cut + 1);
        if (name.empty()) continue;
        std::string_view family = name;
        if (!ui::font_family_installed(family)) family = lyrics_font_stand_in(name);
        if (!family.empty() && ui::font_family_installed(family))
            return ui::TextFont{.family = std::string(family), .pixel_size = size, .style = style};
    }
    return std::nullopt;
}

}  // namespace quarvel

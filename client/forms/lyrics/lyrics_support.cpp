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

std::optional<ui::TextFont> create_font_from_list(std::string_view list, float size, int style) {
    if (size < 1) return std::nullopt;
    while (!list.empty()) {
        std::size_t cut = list.find(';');
        std::string_view name = list.substr(0, cut);
        list = cut == std::string_view::npos ? std::string_view() : list.substr(cut + 1);
        if (!name.empty() && ui::font_family_installed(name))
            return ui::TextFont{.family = std::string(name), .pixel_size = size, .style = style};
    }
    return std::nullopt;
}

}  // namespace quarvel

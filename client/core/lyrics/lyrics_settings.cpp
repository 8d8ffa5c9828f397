#include "client/core/lyrics/lyrics_settings.h"

#include "client/core/text_values.h"

namespace quarvel {

std::string lyrics_font_item(int index) {
    if (index < 0 || index >= static_cast<int>(kLyricsFontItems.size())) return {};
    return std::string(kLyricsFontItems[static_cast<std::size_t>(index)]);
}

std::string lyrics_size_item(int index) {
    if (index < 0 || index > kLyricsLargestSize - kLyricsSmallestSize) return {};
    return std::to_string(kLyricsSmallestSize + index);
}

std::array<std::pair<std::string_view, std::string>, 4> lyrics_settings_entries(
    const LyricsSettings& settings) {
    return {{
        {kLyricsPresetKey, std::to_string(settings.lyrics_preset_index)},
        {kLyricsFontIndexKey, std::to_string(settings.lyrics_font_index)},
        {kLyricsSizeIndexKey, std::to_string(settings.lyrics_size_index)},
        {kLyricsBoldKey, bool_to_text(settings.lyrics_bold)},
    }};
}

LyricsSettings lyrics_settings_from_entries(
    const std::function<std::string(std::string_view key)>& value) {
    LyricsSettings settings;
    settings.lyrics_preset_index = text_to_int(value(kLyricsPresetKey));
    settings.lyrics_font_index = text_to_int(value(kLyricsFontIndexKey));
    settings.lyrics_size_index = text_to_int(value(kLyricsSizeIndexKey));
    settings.lyrics_bold = text_to_bool(value(kLyricsBoldKey));
    return settings;
}

}  // namespace quarvel

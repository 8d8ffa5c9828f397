#include "client/core/lyrics/lyrics_settings.h"

#include <limits>

namespace quarvel {
namespace {

constexpr std::string_view kTrue = "真";
constexpr std::string_view kFalse = "假";

}  // namespace

int lyrics_setting_number(std::string_view text) {
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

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
        {kLyricsBoldKey, std::string(settings.lyrics_bold ? kTrue : kFalse)},
    }};
}

LyricsSettings lyrics_settings_from_entries(
    const std::function<std::string(std::string_view key)>& value) {
    LyricsSettings settings;
    settings.lyrics_preset_index = lyrics_setting_number(value(kLyricsPresetKey));
    settings.lyrics_font_index = lyrics_setting_number(value(kLyricsFontIndexKey));
    settings.lyrics_size_index = lyrics_setting_number(value(kLyricsSizeIndexKey));
    settings.lyrics_bold = value(kLyricsBoldKey) == kTrue;
    return settings;
}

}  // namespace quarvel

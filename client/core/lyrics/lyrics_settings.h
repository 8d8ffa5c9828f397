#pragma once
// The listener's lyric-settings choices (colour preset, font face, size, bold)
// as plain values: the items of the three choice lists, and the one place that
// knows the choices' keys and text form in "pz.ini" (section "Wind"). The
// settings file is read and written with the program's other settings
// (client_settings.h), which hands these four keys to this file.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace quarvel {

struct LyricsSettings {
    int lyrics_preset_index = 0;  // the preset chosen last (any number; 0..10 applies one)
    int lyrics_font_index = 0;    // item of the font list
    int lyrics_size_index = 10;   // item of the size list (10 shows "30")
    bool lyrics_bold = true;
};

// Items of the font, size and style lists. Sizes run from "20" (item 0) to
// "96" (item 76).
inline constexpr std::array<std::string_view, 3> kLyricsFontItems = {"微软雅黑", "黑体", "楷体"};
inline constexpr int kLyricsSmallestSize = 20;
inline constexpr int kLyricsLargestSize = 96;
inline constexpr std::array<std::string_view, 2> kLyricsStyleItems = {"常规", "粗体"};

// The item texts; "" for an index without an item.
std::string lyrics_font_item(int index);
std::string lyrics_size_item(int index);

// "pz.ini" keys, in the order they are written after the connection keys.
inline constexpr std::string_view kLyricsPresetKey = "预设方案";
inline constexpr std::string_view kLyricsFontIndexKey = "字体选择索引";
inline constexpr std::string_view kLyricsSizeIndexKey = "字体大小索引";
inline constexpr std::string_view kLyricsBoldKey = "字体字形";

// The four values as text, in writing order: indexes as decimal, bold as
// "真" / "假". The defaults of a missing file are LyricsSettings{}.
std::array<std::pair<std::string_view, std::string>, 4> lyrics_settings_entries(
    const LyricsSettings& settings);
// Reads the four values from an existing file: `value` gives a key's text, ""
// for a missing key, which reads as 0 or false. Numbers read as every number
// of the file does (text_to_int); bold is true exactly for "真".
LyricsSettings lyrics_settings_from_entries(
    const std::function<std::string(std::string_view key)>& value);

}  // namespace quarvel

#pragma once
// The eleven colour presets of the lyric settings, in the order of the preset
// combo's items: a name and the four arguments of
// DesktopLyrics::set_normal_colours (colours 0x00BBGGRR).

#include <array>
#include <string_view>

namespace quarvel {

struct ColourPreset {
    std::string_view name;
    int first_colour;
    int second_colour;
    int outline_colour;
    int mode;  // 1 gradient over the text height, 2 gradient to mid-height and back
};

// clang-format off
inline constexpr std::array<ColourPreset, 11> kColourPresets = {{
    {"秋色橙",   0x0000FF, 0x00FFFF, 0x004080, 1},
    {"海洋蓝",   0xDD6F00, 0xFFFFFF, 0x804000, 1},
    {"火焰红",   0x4080FF, 0x0000FF, 0x000080, 1},
    {"酷炫黑",   0xC0C0C0, 0x000000, 0x000000, 1},
    {"浪漫紫",   0xFF0090, 0xFFA8FF, 0x400040, 2},
    {"自然绿",   0x00E080, 0x008000, 0x004000, 1},
    {"无穷碧",   0x80E000, 0x80E000, 0x606060, 1},
    {"绿如蓝",   0xC8AC4D, 0xCCB35C, 0x80610F, 2},
    {"二月霜",   0xF2F7EE, 0x475AF2, 0x0A1685, 1},
    {"美人芭蕉", 0x237EFA, 0x7FB3F8, 0x0561DC, 1},
    {"海棠依旧", 0x82A112, 0xC2C357, 0x505B2D, 1},
}};
// clang-format on

// The preset at `index`, or none outside 0..10.
const ColourPreset* colour_preset(int index);

}  // namespace quarvel

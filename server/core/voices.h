#pragma once
// The sixteen announcement voices: the names the operator picks from and the voice ids the
// speech service knows them by (each name's pinyin).

#include <array>
#include <string>
#include <string_view>

namespace quarvel {

struct Voice {
    std::string_view name;
    std::string_view id;
};

inline constexpr std::array<Voice, 16> kServerVoices = {{
    {"艾夏", "aixia"},
    {"艾悦", "aiyue"},
    {"艾美", "aimei"},
    {"艾达", "aida"},
    {"思悦", "siyue"},
    {"艾雨", "aiyu"},
    {"小美", "xiaomei"},
    {"艾诚", "aicheng"},
    {"思琪", "siqi"},
    {"巧薇", "qiaowei"},
    {"艾伦", "ailun"},
    {"艾飞", "aifei"},
    {"亚群", "yaqun"},
    {"猫小美", "maoxiaomei"},
    {"柜姐", "guijie"},
    {"小仙", "xiaoxian"},
}};

// The voice id of a voice name: each Chinese character replaced by its pinyin syllable (lower
// case, no tone), joined without a separator. The syllables known are those of the characters
// the voice names use; any other character (Latin letters, digits, other Chinese characters)
// gives nothing, so a name outside the list gives "" or a part of an id.
std::string voice_name_to_id(std::string_view name);

// True when the text, blanks removed, has more than one byte and every byte is 0x80 or above
// (one Chinese character and nothing else of the ASCII range).
bool is_chinese_char(std::string_view text);

}  // namespace quarvel

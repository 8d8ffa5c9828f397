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

// The voice id of a voice name of the list; "" for a name the list does not hold.
std::string voice_name_to_id(std::string_view name);

}  // namespace quarvel

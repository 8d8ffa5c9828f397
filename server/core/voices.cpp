#include "server/core/voices.h"

#include <algorithm>
#include <utility>

namespace quarvel {

namespace {

// The first reading of every character that the voice names use.
constexpr std::pair<std::string_view, std::string_view> kSyllables[] = {
    {"艾", "ai"},   {"夏", "xia"}, {"悦", "yue"},  {"美", "mei"},   {"达", "da"},
    {"思", "si"},   {"雨", "yu"},  {"小", "xiao"}, {"诚", "cheng"}, {"琪", "qi"},
    {"巧", "qiao"}, {"薇", "wei"}, {"伦", "lun"},  {"飞", "fei"},   {"亚", "ya"},
    {"群", "qun"},  {"猫", "mao"}, {"柜", "gui"},  {"姐", "jie"},   {"仙", "xian"},
};

// Bytes of the UTF-8 character that starts with `lead`; 1 for a stray byte.
std::size_t utf8_length(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

std::string voice_name_to_id(std::string_view name) {
    std::string id;
    std::size_t at = 0;
    while (at < name.size()) {
        const std::size_t length =
            std::min(utf8_length(static_cast<unsigned char>(name[at])), name.size() - at);
        const std::string_view character = name.substr(at, length);
        for (const auto& [han, syllable] : kSyllables) {
            if (han == character) {
                id += syllable;
                break;
            }
        }
        at += length;
    }
    return id;
}

bool is_chinese_char(std::string_view text) {
    std::size_t bytes = 0;
    for (const char c : text) {
        if (c == ' ') continue;
        if (static_cast<unsigned char>(c) < 0x80) return false;
        ++bytes;
    }
    return bytes > 1;
}

}  // namespace quarvel

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/text/text_encoding.h"

namespace quarvel {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int alphabet_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Drops ASCII spaces, GBK ideographic spaces (A1 A1) and CR LF pairs; other blanks stay.
std::string without_blanks(std::string_view text) {
    std::string spaceless;
    spaceless.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        if (text[i] == '\xA1' && i + 1 < text.size() && text[i + 1] == '\xA1') {
            ++i;
            continue;
        }
        spaceless.push_back(text[i]);
    }
    std::string out;
    out.reserve(spaceless.size());
    for (std::size_t i = 0; i < spaceless.size(); ++i) {
        if (spaceless[i] == '\r' && i + 1 < spaceless.size() && spaceless[i + 1] == '\n') {
            ++i;
            continue;
        }
        out.push_back(spaceless[i]);
    }
    return out;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    if (bytes.empty()) return out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
        out.push_back(kAlphabet[(group >> 18) & 0x3F]);
        out.push_back(kAlphabet[(group >> 12) & 0x3F]);
        out.push_back(kAlphabet[(group >> 6) & 0x3F]);
        out.push_back(kAlphabet[group & 0x3F]);
    }
    const std::size_t rest = bytes.size() % 3;
    if (rest == 1) out.replace(out.size() - 2, 2, "==");
    if (rest == 2) out.back() = '=';
    return out;
}

Bytes base64_decode(std::string_view text, bool trim) {
    // A text ends at its first zero byte; what follows it is not part of the Base64.
    text = text.substr(0, text.find('\0'));
    const std::string clean = without_blanks(text);
    Bytes out;
    if (clean.empty()) return out;
    const std::size_t groups = clean.size() / 4 + (clean.size() % 4 != 0 ? 1 : 0);
    out.reserve(groups * 3);
    std::size_t last_data = clean.size();
    while (last_data > 0 && alphabet_value(clean[last_data - 1]) < 0) --last_data;
    last_data = last_data == 0 ? std::string::npos : last_data - 1;
    // Where the lookup stopped in the last group that held data (5: it did not stop).
    int stop = 5;
    for (std::size_t g = 0; g < groups; ++g) {
        // Characters past the end of the text count as "A"; the lookup ends at the first
        // character outside the alphabet (normally "="), whose place in the group is kept.
        int value[4] = {0, 0, 0, 0};
        int group_stop = 5;
        for (int k = 0; k < 4; ++k) {
            const std::size_t pos = g * 4 + static_cast<std::size_t>(k);
            const int v = pos < clean.size() ? alphabet_value(clean[pos]) : 0;
            if (v < 0) {
                group_stop = k + 1;
                break;
            }
            value[k] = v;
        }
        // A group whose lookup stops at its first character, with no Base64 character after
        // it (a lone line feed or a stray "=" after the padding), holds no data: it adds
        // nothing and leaves the cut of the group before it in force.
        if (group_stop == 1 && (last_data == std::string::npos || last_data < (g + 1) * 4)) break;
        stop = group_stop;
        out.push_back(static_cast<char>((value[0] * 4 | value[1] / 16) & 0xFF));
        out.push_back(static_cast<char>((value[1] * 16 | value[2] / 4) & 0xFF));
        out.push_back(static_cast<char>((value[2] * 64 | value[3]) & 0xFF));
    }
    if (stop < 5) {
        // Only the last group's own bytes are dropped, never data decoded before it.
        const std::size_t cut = std::min<std::size_t>(5 - stop, 3);
        for (std::size_t k = 0; k < cut; ++k) out.pop_back();
    }
    if (trim) return trim_trailing_zero_bytes(out);
    return out;
}

}  // namespace quarvel

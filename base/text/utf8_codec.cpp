#include "base/text/utf8_codec.h"

#include <cstddef>
#include <cstdint>

namespace quarvel::text_detail {
namespace {

inline void put_unit(char*& p, std::uint32_t unit) {
    p[0] = static_cast<char>(unit & 0xFF);
    p[1] = static_cast<char>(unit >> 8);
    p += 2;
}

inline std::uint8_t byte_at(std::string_view s, std::size_t i) {
    return static_cast<std::uint8_t>(s[i]);
}

inline std::uint32_t unit_at(std::string_view s, std::size_t i) {
    return byte_at(s, i) | (static_cast<std::uint32_t>(byte_at(s, i + 1)) << 8);
}

constexpr std::uint32_t kReplacement = 0xFFFD;

}  // namespace

void append_utf8_as_utf16le(std::string_view in, std::string& out) {
    const std::size_t n = in.size();
    const std::size_t start = out.size();
    // Never more units than input bytes.
    out.resize(start + 2 * n);
    char* const begin = out.data() + start;
    char* p = begin;
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = byte_at(in, i);
        if (b < 0x80) {
            put_unit(p, b);
            ++i;
            continue;
        }
        // Lead byte: number of continuation bytes and the bounds of the first one, which rule
        // out overlong forms, encoded surrogates and values above U+10FFFF.
        int need = 0;
        std::uint8_t lo = 0x80, hi = 0xBF;
        std::uint32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            put_unit(p, kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int got = 0;
        while (got < need && j < n) {
            const std::uint8_t c = byte_at(in, j);
            if (c < lo || c > hi) break;
            cp = (cp << 6) | (c & 0x3F);
            lo = 0x80;
            hi = 0xBF;
            ++j;
            ++got;
        }
        if (got < need) {
            put_unit(p, kReplacement);
            i = j;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put_unit(p, 0xD800 | (cp >> 10));
            put_unit(p, 0xDC00 | (cp & 0x3FF));
        } else {
            put_unit(p, cp);
        }
        i = j;
    }
    out.resize(start + static_cast<std::size_t>(p - begin));
}

void append_utf16le_as_utf8(std::string_view in, std::string& out) {
    const std::size_t n = in.size() / 2 * 2;
    const std::size_t start = out.size();
    // At most three bytes a unit (a surrogate pair is four bytes for two units).
    out.resize(start + n / 2 * 3);
    char* const begin = out.data() + start;
    char* p = begin;
    auto put = [&p](std::uint32_t byte) { *p++ = static_cast<char>(byte); };
    std::size_t i = 0;
    while (i < n) {
        std::uint32_t cp = unit_at(in, i);
        i += 2;
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (cp <= 0xDBFF && i < n) {
                const std::uint32_t low = unit_at(in, i);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    i += 2;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else {
                    cp = kReplacement;
                }
            } else {
                cp = kReplacement;
            }
        }
        if (cp < 0x80) {
            put(cp);
        } else if (cp < 0x800) {
            put(0xC0 | (cp >> 6));
            put(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            put(0xE0 | (cp >> 12));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else {
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
    }
    out.resize(start + static_cast<std::size_t>(p - begin));
}

}  // namespace quarvel::text_detail

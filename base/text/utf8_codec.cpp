#include "base/text/utf8_codec.h"

#include <cstddef>
#include <cstdint>

#include "base/text/utf8_char.h"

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

}  // namespace

void append_utf8_as_utf16le(std::string_view in, std::string& out) {
    const std::size_t n = in.size();
    const std::size_t start = out.size();
    // Never more units than input bytes.
    out.resize(start + 2 * n);
    char* const begin = out.data() + start;
    char* p = begin;
    const auto put = [&p](char16_t unit) { put_unit(p, unit); };
    std::size_t i = 0;
    while (i < n) i = decode_utf8_as_utf16(in.data(), i, n, put);
    out.resize(start + static_cast<std::size_t>(p - begin));
}

void append_utf16le_as_utf8(std::string_view in, std::string& out) {
    const std::size_t n = in.size() / 2 * 2;
    const std::size_t start = out.size();
    // At most three bytes a unit (a surrogate pair is four bytes for two units).
    out.resize(start + n / 2 * 3);
    char* const begin = out.data() + start;
    char* p = begin;
    const auto put = [&p](char byte) { *p++ = byte; };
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
                    cp = kReplacementCharacter;
                }
            } else {
                cp = kReplacementCharacter;
            }
        }
        put_utf8_bytes(cp, put);
    }
    out.resize(start + static_cast<std::size_t>(p - begin));
}

}  // namespace quarvel::text_detail

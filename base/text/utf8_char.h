#pragma once
// Reading and writing one character of UTF-8: the one decoder behind the text conversions, the
// JSON parser and the script engine's texts. Inline, because the JSON parser's string loops call
// it for every non-ASCII character of a web answer.

#include <cstddef>
#include <cstdint>

namespace quarvel {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// What the decoder makes of a surrogate code point written in three bytes (ED A0..BF xx). Real
// UTF-8 never holds one; the script engine's texts (CESU-8) write a character past U+FFFF as
// such a pair.
enum class Utf8Surrogates { kIllFormed, kAccepted };

// One decoded character.
struct Utf8Char {
    char32_t code_point;  // U+FFFD when the bytes are ill-formed
    std::size_t next;     // the index after the character, or after its maximal ill-formed part
    bool well_formed;

    friend bool operator==(const Utf8Char&, const Utf8Char&) = default;
};

// Decodes the character that starts at p[i] (i < n). Nothing at or past n is read: a character
// that n cuts short is ill-formed. An ill-formed character is the maximal subpart of a
// well-formed one that the bytes hold (at least one byte): a byte that starts nothing, a lead
// byte followed by too few continuation bytes, an overlong form, a value above U+10FFFF and,
// unless accepted, an encoded surrogate. Each such part is one U+FFFD, as the platform
// converters have it.
inline Utf8Char decode_utf8_char(const char* p, std::size_t i, std::size_t n,
                                 Utf8Surrogates surrogates = Utf8Surrogates::kIllFormed) {
    const auto b = static_cast<std::uint8_t>(p[i]);
    if (b < 0x80) return {b, i + 1, true};
    // The number of continuation bytes and the bounds of the first one, which rule out overlong
    // forms, encoded surrogates and values above U+10FFFF.
    int need = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED && surrogates == Utf8Surrogates::kIllFormed) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return {kReplacementCharacter, i + 1, false};
    }
    std::size_t j = i + 1;
    int got = 0;
    while (got < need && j < n) {
        const auto c = static_cast<std::uint8_t>(p[j]);
        if (c < lo || c > hi) break;
        cp = (cp << 6) | (c & 0x3F);
        lo = 0x80;
        hi = 0xBF;
        ++j;
        ++got;
    }
    if (got < need) return {kReplacementCharacter, j, false};
    return {cp, j, true};
}

// Hands the UTF-16 units of a code point to `put`: one, or a surrogate pair past U+FFFF.
template <class PutUnit>
inline void put_utf16_units(char32_t cp, PutUnit&& put) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        put(static_cast<char16_t>(0xD800 | (cp >> 10)));
        put(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
    } else {
        put(static_cast<char16_t>(cp));
    }
}

// Decodes the character at p[i] as decode_utf8_char does and hands its UTF-16 units to `put`;
// gives the index after it.
template <class PutUnit>
inline std::size_t decode_utf8_as_utf16(const char* p, std::size_t i, std::size_t n,
                                        PutUnit&& put) {
    const Utf8Char c = decode_utf8_char(p, i, n);
    put_utf16_units(c.code_point, put);
    return c.next;
}

// Hands the UTF-8 bytes of a code point (below U+110000) to `put`, as chars.
template <class PutByte>
inline void put_utf8_bytes(char32_t cp, PutByte&& put) {
    const auto byte = [&put](char32_t value) { put(static_cast<char>(value)); };
    if (cp < 0x80) {
        byte(cp);
    } else if (cp < 0x800) {
        byte(0xC0 | (cp >> 6));
        byte(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        byte(0xE0 | (cp >> 12));
        byte(0x80 | ((cp >> 6) & 0x3F));
        byte(0x80 | (cp & 0x3F));
    } else {
        byte(0xF0 | (cp >> 18));
        byte(0x80 | ((cp >> 12) & 0x3F));
        byte(0x80 | ((cp >> 6) & 0x3F));
        byte(0x80 | (cp & 0x3F));
    }
}

}  // namespace quarvel

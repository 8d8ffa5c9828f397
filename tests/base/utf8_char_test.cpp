/*
 * Checks the single-character UTF-8 decoder and the writers against each other. The first test
 * walks each case's bytes with decode_all, calling decode_utf8_char from offset 0 and resuming at
 * each returned next until the case's end n. It then compares the whole sequence, so the code
 * point, the next offset and the well-formed flag of every step must all match. The second test
 * writes boundary code points with put_utf8_bytes and reads them back, both as one code point and
 * as UTF-16 units, rebuilding surrogate pairs to close the round trip. PrintTo lets gtest print a
 * failing Utf8Char as its code point, next offset and flag.
 */
#include "base/text/utf8_char.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quarvel {

// Found by the test framework through the type's namespace.
void PrintTo(const Utf8Char& c, std::ostream* os) {
    *os << "{U+" << std::hex << static_cast<std::uint32_t>(c.code_point) << std::dec << ", next "
        << c.next << (c.well_formed ? "" : ", ill-formed") << "}";
}

namespace {

// Short alias so each ill-formed expectation in the table stays on one line.
constexpr char32_t kFffd = kReplacementCharacter;

// One table row: bytes are decoded from offset 0 up to n under the given surrogate policy, and the
// result must equal expected element by element.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::size_t n;  // the end the decoder is given; bytes past it must not count
    // Chooses whether an encoded surrogate (ED A0..BF xx) decodes to its code point or counts as
    // ill-formed bytes.
    Utf8Surrogates surrogates;
    std::vector<Utf8Char> expected;  // character after character from the start up to n
};

// Each call starts where the previous character ended, so the loop stops only if every returned
// next is past i. The cases expect at least one byte consumed per call, even for ill-formed input.
std::vector<Utf8Char> decode_all(const DecodeCase& c) {
    std::vector<Utf8Char> out;
    for (std::size_t i = 0; i < c.n;) {
        // The end passed is c.n, not the string's size, so the last case can check that bytes
        // beyond n are never read into a character.
        out.push_back(decode_utf8_char(c.bytes.data(), i, c.n, c.surrogates));
        i = out.back().next;
    }
    return out;
}

// Every ill-formed part is one U+FFFD and the decoder goes on after it: the text conversions and
// the JSON parser both read web answers this way. Only the script engine's texts accept an
// encoded surrogate.
TEST(DecodeUtf8Char, ReadsEachCharacterOrItsMaximalIllFormedPart) {
    // With kIllFormed, ED A0 80 gives three U+FFFD of one byte each; with kAccepted it gives
    // U+D800 in three bytes (see the two "encoded surrogate" rows).
    constexpr auto strict = Utf8Surrogates::kIllFormed;
    constexpr auto cesu = Utf8Surrogates::kAccepted;
    // A lead byte followed by continuation bytes it allows forms one U+FFFD when it is cut off: E4
    // B8 then 'A' gives one U+FFFD ending at 2. A byte the lead cannot take ends the part at the
    // lead alone: E0 then 80 gives three separate U+FFFD.
    const std::vector<DecodeCase> cases = {
        {"ASCII", "a", 1, strict, {{U'a', 1, true}}},
        {"two bytes", "\xC3\xA9", 2, strict, {{0xE9, 2, true}}},
        {"three bytes", "\xE4\xB8\xAD", 3, strict, {{0x4E2D, 3, true}}},
        {"four bytes", "\xF0\x9F\x98\x80", 4, strict, {{0x1F600, 4, true}}},
        {"smallest of each length",
         "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80",
         9,
         strict,
         {{0x80, 2, true}, {0x800, 5, true}, {0x10000, 9, true}}},
        {"largest", "\xF4\x8F\xBF\xBF", 4, strict, {{0x10FFFF, 4, true}}},
        {"lone continuation", "\x80", 1, strict, {{kFffd, 1, false}}},
        {"bytes that start nothing",
         "\xC0\xC1\xF5\xFF",
         4,
         strict,
         {{kFffd, 1, false}, {kFffd, 2, false}, {kFffd, 3, false}, {kFffd, 4, false}}},
        {"overlong two bytes", "\xC0\xAF", 2, strict, {{kFffd, 1, false}, {kFffd, 2, false}}},
        {"overlong three bytes",
         "\xE0\x80\x80",
         3,
         strict,
         {{kFffd, 1, false}, {kFffd, 2, false}, {kFffd, 3, false}}},
        {"above U+10FFFF",
         "\xF4\x90\x80\x80",
         4,
         strict,
         {{kFffd, 1, false}, {kFffd, 2, false}, {kFffd, 3, false}, {kFffd, 4, false}}},
        {"last before the surrogates", "\xED\x9F\xBF", 3, strict, {{0xD7FF, 3, true}}},
        {"encoded surrogate",
         "\xED\xA0\x80",
         3,
         strict,
         {{kFffd, 1, false}, {kFffd, 2, false}, {kFffd, 3, false}}},
        {"encoded surrogate accepted", "\xED\xA0\x80", 3, cesu, {{0xD800, 3, true}}},
        {"surrogates accepted, overlong still not",
         "\xE0\x80\x80",
         3,
         cesu,
         {{kFffd, 1, false}, {kFffd, 2, false}, {kFffd, 3, false}}},
        {"interrupted by ASCII: one U+FFFD for the part read",
         "\xE4\xB8"
         "A",
         3,
         strict,
         {{kFffd, 2, false}, {U'A', 3, true}}},
        {"truncated at the end", "\xF0\x9F\x98", 3, strict, {{kFffd, 3, false}}},
        {"cut by the end given, the rest unread", "\xE4\xB8\xAD", 2, strict, {{kFffd, 2, false}}},
    };
    // Compares whole vectors so a wrong next offset or flag fails as surely as a wrong code point;
    // the case name labels the failure.
    for (const DecodeCase& c : cases) EXPECT_EQ(decode_all(c), c.expected) << c.name;
}

// The writers give back what the decoder reads, at each boundary of length.
TEST(Utf8CharWriters, EncodeWhatTheDecoderReads) {
    // Pairs of code point and expected byte count on each side of every length step (7F/80,
    // 7FF/800, FFFF/10000), around the surrogate gap (D7FF, E000) and at the top (10FFFF).
    const std::vector<std::pair<char32_t, std::size_t>> cases = {
        {0x00, 1},   {0x7F, 1},   {0x80, 2},   {0x7FF, 2},   {0x800, 3},
        {0xD7FF, 3}, {0xE000, 3}, {0xFFFF, 3}, {0x10000, 4}, {0x10FFFF, 4},
    };
    for (const auto& [cp, length] : cases) {
        std::string bytes;
        // The writer hands out one byte per sink call; the lambda collects them in order.
        put_utf8_bytes(cp, [&bytes](char b) { bytes.push_back(b); });
        // Stops the case on a wrong length before the decode below reads the bytes; the code point
        // is printed in hex.
        ASSERT_EQ(bytes.size(), length) << std::hex << static_cast<std::uint32_t>(cp);
        // No surrogate policy is passed, so the decoder's default applies. No code point in the
        // table is a surrogate, so the default cannot change the result.
        EXPECT_EQ(decode_utf8_char(bytes.data(), 0, bytes.size()), (Utf8Char{cp, length, true}));

        std::u16string units;
        // Returns the offset after the character and emits its UTF-16 units through the sink: one
        // unit up to U+FFFF, a surrogate pair above.
        const std::size_t next = decode_utf8_as_utf16(bytes.data(), 0, bytes.size(),
                                                      [&units](char16_t u) { units.push_back(u); });
        EXPECT_EQ(next, length);
        ASSERT_EQ(units.size(), cp >= 0x10000 ? 2u : 1u);
        // Rebuilds a pair: D800 DC00 gives 0x10000 + 0 + 0 = 0x10000, and DBFF DFFF gives 0x10000
        // + (0x3FF << 10) + 0x3FF = 0x10FFFF.
        const char32_t back = units.size() == 1
                                  ? units[0]
                                  : 0x10000 + ((units[0] - 0xD800) << 10) + (units[1] - 0xDC00);
        EXPECT_EQ(back, cp);
    }
}

}  // namespace
}  // namespace quarvel

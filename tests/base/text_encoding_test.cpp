#include "base/text/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quarvel {
namespace {

using namespace std::string_literals;

// Bytes from a hex listing such as "61 00 00 00".
Bytes hex(const std::string& listing) {
    Bytes out;
    for (std::size_t i = 0; i < listing.size();) {
        if (listing[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(std::stoi(listing.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

const std::string kZhongGbk = "\xD6\xD0";       // 中
const std::string kWenGbk = "\xCE\xC4";         // 文
const std::string kZhongUtf8 = "\xE4\xB8\xAD";  // 中
const std::string kZhongUtf16 = "\x2D\x4E";     // 中

struct CodepageCase {
    const char* name;
    Bytes input;
    unsigned code_page;
    Bytes expected;
};

TEST(CodepageToUtf16, ConvertsUpToTheFirstZeroByteAndEndsWithANulPair) {
    const std::vector<CodepageCase> cases = {
        {"empty gives empty, not a NUL pair", "", 936, ""},
        {"zero first gives empty", "\0abc"s, 65001, ""},
        {"one letter", "a", 936, hex("61 00 00 00")},
        {"stops at zero byte", "ab\0cd"s, 65001, hex("61 00 62 00 00 00")},
        {"GBK two characters", kZhongGbk + kWenGbk, 936, hex("2D 4E 87 65 00 00")},
        {"system code page is GBK", kZhongGbk, 0, hex("2D 4E 00 00")},
        {"GBK euro sign", "\x80", 936, hex("AC 20 00 00")},
        {"GBK ideographic space", "\xA1\xA1", 936, hex("00 30 00 00")},
        {"GBK lead byte cut short", "a\xD6", 936, hex("61 00 FD FF 00 00")},
        {"GBK invalid byte",
         "\xFF"
         "a",
         936, hex("FD FF 61 00 00 00")},
        {"UTF-8 three bytes", kZhongUtf8, 65001, hex("2D 4E 00 00")},
        {"UTF-8 four bytes become a surrogate pair", "\xF0\x9F\x98\x80", 65001,
         hex("3D D8 00 DE 00 00")},
        {"UTF-8 lone continuation",
         "\x80"
         "a",
         65001, hex("FD FF 61 00 00 00")},
        {"UTF-8 truncated sequence", "\xE4\xB8", 65001, hex("FD FF 00 00")},
        {"UTF-8 truncated before ASCII",
         "\xE4\xB8"
         "a",
         65001, hex("FD FF 61 00 00 00")},
        {"UTF-8 overlong form", "\xC0\xAF", 65001, hex("FD FF FD FF 00 00")},
        {"UTF-8 encoded surrogate", "\xED\xA0\x80", 65001, hex("FD FF FD FF FD FF 00 00")},
        {"UTF-8 above U+10FFFF", "\xF4\x90\x80\x80", 65001, hex("FD FF FD FF FD FF FD FF 00 00")},
        {"unknown code page gives empty", "abc", 12345678, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codepage_to_utf16(c.input, c.code_page), c.expected) << c.name;
    }
}

TEST(Utf16ToCodepage, StopsAtTheFirstZeroUnitAndCarriesNoTerminator) {
    const std::vector<CodepageCase> cases = {
        {"empty", "", 65001, ""},
        {"zero unit first", hex("00 00 61 00"), 65001, ""},
        {"units after the zero unit are ignored", hex("61 00 00 00 62 00"), 65001, "a"},
        {"no terminator needed", hex("61 00 62 00"), 936, "ab"},
        {"GBK", hex("2D 4E 87 65 00 00"), 936, kZhongGbk + kWenGbk},
        {"UTF-8", hex("2D 4E 00 00"), 65001, kZhongUtf8},
        {"surrogate pair to UTF-8", hex("3D D8 00 DE"), 65001, "\xF0\x9F\x98\x80"},
        {"lone high surrogate to UTF-8", hex("3D D8 61 00"), 65001,
         "\xEF\xBF\xBD"
         "a"},
        {"lone low surrogate to UTF-8", hex("00 DE"), 65001, "\xEF\xBF\xBD"},
        {"character outside GBK", hex("61 00 E9 00 62 00"), 936,
         "a\xA8\xA6"
         "b"},
        {"emoji outside GBK is one ?", hex("61 00 3D D8 00 DE 62 00"), 936, "a?b"},
        {"Hangul outside GBK", hex("5C D5"), 936, "?"},
        {"lone surrogate to GBK", hex("00 D8 61 00"), 936, "?a"},
        {"odd last byte is a unit with a zero high byte", hex("61 00 62"), 65001, "ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16_to_codepage(c.input, c.code_page), c.expected) << c.name;
    }
}

TEST(GbkConversions, RoundTripThroughUtf16AndUtf8) {
    const std::vector<std::string> texts = {
        "plain ascii", kZhongGbk + kWenGbk + " mixed 123",
        "\xB5\xE3\xB2\xA5\xB8\xE8\xC7\xFA",  // 点播歌曲
        "\x80\xA1\xA1",                      // euro sign, ideographic space
    };
    for (const auto& text : texts) {
        EXPECT_EQ(utf16_to_gbk(gbk_to_utf16(text)), text);
        EXPECT_EQ(utf8_to_gbk(gbk_to_utf8(text)), text);
        EXPECT_EQ(utf16_to_text(gbk_to_utf16(text)), text);
        EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(gbk_to_utf8(text))), gbk_to_utf8(text));
    }
    EXPECT_EQ(gbk_to_utf8(kZhongGbk), kZhongUtf8);
    EXPECT_EQ(utf8_to_gbk(kZhongUtf8), kZhongGbk);
    EXPECT_EQ(utf8_to_utf16(kZhongUtf8), kZhongUtf16 + "\0\0"s);
}

TEST(GbkConversions, TrimFlagDropsTheNulPair) {
    EXPECT_EQ(gbk_to_utf16("ab"), hex("61 00 62 00 00 00"));
    EXPECT_EQ(gbk_to_utf16("ab", true), hex("61 00 62 00"));
    EXPECT_EQ(gbk_to_utf16("", true), "");
}

TEST(GbkConversions, CharactersOutsideGbkBecomeQuestionMarks) {
    EXPECT_EQ(utf8_to_gbk("caf\xC3\xA9 \xEA\xB0\x80 \xF0\x9F\x8E\xB5"), "caf\xA8\xA6 ? ?");
    EXPECT_EQ(utf16_to_gbk(hex("5C D5 00 00")), "?");
}

TEST(GbkConversions, InvalidInputNeverCrashesAndIsReplaced) {
    EXPECT_EQ(gbk_to_utf8("\xFF"), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8_to_gbk("\xFF"
                          "a"),
              "?a");
    // Every single byte and every pair of bytes converts without trouble.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; b += 17) {
            const std::string s{static_cast<char>(a), static_cast<char>(b)};
            (void)gbk_to_utf8(s);
            (void)utf8_to_gbk(s);
            (void)utf16_to_gbk(s);
            (void)utf16_to_utf8(s);
        }
    }
}

TEST(GbkConversions, ConvertersAreSafeOnSeveralThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                EXPECT_EQ(utf8_to_gbk(gbk_to_utf8(kZhongGbk)), kZhongGbk);
            }
        });
    }
    for (auto& thread : threads) thread.join();
}

TEST(U16Conveniences, ConvertBetweenBytesAndUnits) {
    EXPECT_EQ(utf16_bytes_to_u16(hex("2D 4E 61 00 00 00 62 00")), u"\u4E2Da");
    EXPECT_EQ(utf16_bytes_to_u16(hex("61 00 62")), u"a");
    EXPECT_EQ(u16_to_utf16_bytes(u"\u4E2Da"), hex("2D 4E 61 00"));
    EXPECT_EQ(u16_to_utf16_bytes(u""), "");
}

TEST(TrimUtf16AtNul, CutsAtTheFirstZeroUnit) {
    struct Case {
        Bytes input;
        bool append;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"", false, ""},
        {"a", true, ""},
        {hex("00 00 61 00"), true, ""},
        {hex("61 00 00 00 62 00"), false, hex("61 00")},
        {hex("61 00 00 00 62 00"), true, hex("61 00 00 00")},
        {hex("61 00 62 00"), false, hex("61 00 62 00")},
        {hex("61 00 62 00 63"), false, hex("61 00 62 00")},
        {hex("61 00 62 00 63"), true, hex("61 00 62 00 00 00")},
        {hex("00 61 00 00"), false, hex("00 61")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_utf16_at_nul(c.input, c.append), c.expected);
    }
}

TEST(TrimTrailingZeroBytes, RemovesOnlyTheTrailingZeros) {
    EXPECT_EQ(trim_trailing_zero_bytes(""), "");
    EXPECT_EQ(trim_trailing_zero_bytes("\0\0"s), "");
    EXPECT_EQ(trim_trailing_zero_bytes("a\0b\0\0"s), "a\0b"s);
    EXPECT_EQ(trim_trailing_zero_bytes("ab"), "ab");
}

TEST(PercentEncode, EncodesBytesAsTheTableSays) {
    struct Case {
        Bytes input;
        bool keep;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", true, ""},
        {"a b", true, "a+b"},
        {"~!", true, "%7E%21"},
        {"a\0b"s, true, "ab"},
        {"\xC3\xA9", true, "%C3%A9"},
        {"AZaz09-_.'()*", true, "AZaz09-_.'()*"},
        {"a/b?c=d&e", true, "a%2Fb%3Fc%3Dd%26e"},
        {"a b", false, "%61+%62"},
        {"-", false, "%2D"},
        {"\xFF", false, "%FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_encode_bytes(c.input, c.keep), c.expected) << c.input;
    }
}

TEST(PercentEncode, TextIsTakenAsGbkAndConvertedToUtf8WhenAsked) {
    EXPECT_EQ(percent_encode_text(kZhongGbk, true, true), "%E4%B8%AD");
    EXPECT_EQ(percent_encode_text(kZhongGbk, true, false), "%D6%D0");
    EXPECT_EQ(percent_encode_text("a b" + kZhongGbk, false, true), "%61+%62%E4%B8%AD");
    EXPECT_EQ(percent_encode_text("ab\0cd"s, true, true), "ab");
}

TEST(Base64, EncodesRfc4648Vectors) {
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\0\xFF\xFE"s, "AP/+"},
        {"\xFB\xFF", "+/8="},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64_encode(bytes), text);
        EXPECT_EQ(base64_decode(text), bytes) << text;
    }
}

TEST(Base64, DecodesLeniently) {
    struct Case {
        const char* name;
        std::string text;
        bool trim;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"empty", "", false, ""},
        {"only blanks", " \r\n ", false, ""},
        {"spaces anywhere", "Zm 9v Y mFy", false, "foobar"},
        {"CR LF pairs anywhere", "Zm9v\r\nYmFy\r\n", false, "foobar"},
        {"GBK ideographic space", "Zm9v\xA1\xA1YmFy", false, "foobar"},
        {"missing padding of one byte", "Zg", false, "f\0\0"s},
        {"missing padding of one byte, trimmed", "Zg", true, "f"},
        {"missing padding of two bytes", "Zm8", false, "fo\0"s},
        {"trim also drops zero bytes of the data", "AGEAAA==", true, "\0a"s},
        {"trim keeps inner zero bytes", "YQBi", true, "a\0b"s},
        {"lone line feed after the data keeps the data", "Zm9v\n", false, "foo"},
        {"a tab is not a blank to skip", "Zm9v\t", false, "foo"},
        {"a lone CR stays and ends the lookup", "Zm8\r", false, "fo"},
        {"lone line feed after padding of two", "YQ==\n", false, "a"},
        {"lone line feed after padding of one", "YWI=\n", false, "ab"},
        {"stray characters after the padding", "YQ==\n\n\n\n\n", false, "a"},
        {"the text ends at its first zero byte", "YWJj\0ZGVm"s, false, "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64_decode(c.text, c.trim), c.expected) << c.name;
    }
}

TEST(Base64, ArbitraryTextDecodesWithoutTrouble) {
    std::string text;
    for (int i = 0; i < 512; ++i) {
        text.push_back(static_cast<char>(i * 37 + 11));
        (void)base64_decode(text);
        (void)base64_decode(text, true);
    }
}

}  // namespace
}  // namespace quarvel

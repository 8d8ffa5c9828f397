#include "base/text/utf8_prefix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarvel {
namespace {

struct PrefixCase {
    const char* name;
    std::string text;
    std::size_t max_chars;
    std::size_t bytes;
};

// Each text is one literal (GCC 12 warns falsely on string sums at -O3): 中 is E4 B8 AD, three
// bytes; the emoji F0 9F 98 80, four; a lone 80 is a continuation byte.
TEST(Utf8PrefixBytes, KeepsWholeCharactersUpToTheBound) {
    const std::vector<PrefixCase> cases = {
        {"empty", "", 0, 0},
        {"empty with room", "", 5, 0},
        {"nothing kept", "abc", 0, 0},
        {"fewer than the bound", "ab", 5, 2},
        {"exactly the bound", "abc", 3, 3},
        {"one over the bound", "abcd", 3, 3},
        {"three-byte characters cut whole", "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD", 2, 6},
        {"three-byte characters within", "\xE4\xB8\xAD\xE4\xB8\xAD", 2, 6},
        {"more bytes than the bound, no more characters", "\xE4\xB8\xAD\xE4\xB8\xAD", 3, 6},
        {"four-byte character kept whole",
         "a\xF0\x9F\x98\x80"
         "b",
         2, 5},
        {"mixed, cut after the wide one",
         "a\xE4\xB8\xAD"
         "b",
         2, 4},
        {"leading continuation bytes go with the first character",
         "\x80\x80"
         "ab",
         1, 3},
        {"continuation bytes alone are no character", "\x80\x80\x80", 0, 3},
        {"stray continuation byte counts with the one before",
         "a\x80"
         "b",
         1, 2},
        {"a character cut short at the end", "a\xE4\xB8", 1, 1},
    };
    for (const PrefixCase& c : cases) {
        EXPECT_EQ(utf8_prefix_bytes(c.text, c.max_chars), c.bytes) << c.name;
    }
}

}  // namespace
}  // namespace quarvel

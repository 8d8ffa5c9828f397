#include "base/text/display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarvel {
namespace {

struct DisplayCase {
    const char* what;
    std::string text;
    std::string one_line;  // display_safe
    std::string lines;     // display_safe_lines
};

TEST(DisplayText, ControlCharactersNeverBreakALineOrHideInAName) {
    const std::string mark(kLineBreakMark);
    // Literals cut where a hex escape would run on into the next letter.
    const std::string controls = std::string("a\tb\x07") + "c\x1b[2Jd\x7f";
    const std::string invalid = std::string("a\xff\xc2") + "b";
    const std::vector<DisplayCase> cases = {
        {"plain text", "小明 abc", "小明 abc", "小明 abc"},
        {"empty", "", "", ""},
        {"a forged system line", "x\n【系统】服务端已关闭", "x" + mark + "【系统】服务端已关闭",
         "x\n【系统】服务端已关闭"},
        {"CR LF is one break", "a\r\nb", "a" + mark + "b", "a\nb"},
        {"a lone CR", "a\rb", "a" + mark + "b", "a\nb"},
        {"LF CR is two", "a\n\rb", "a" + mark + mark + "b", "a\n\nb"},
        {"tab, bell, escape, DEL", controls, "a b c [2Jd ", "a b c [2Jd "},
        {"a zero byte", std::string("a\0b", 3), "a b", "a b"},
        {"NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR", "a\u0085b\u2028c\u2029d",
         "a" + mark + "b" + mark + "c" + mark + "d", "a\nb\nc\nd"},
        {"breaks at either end", "\r\nname\n", mark + "name" + mark, "\nname\n"},
        {"invalid bytes pass as they came", invalid, invalid, invalid},
    };
    for (const DisplayCase& c : cases) {
        EXPECT_EQ(display_safe(c.text), c.one_line) << c.what;
        EXPECT_EQ(display_safe_lines(c.text), c.lines) << c.what;
        EXPECT_EQ(display_safe(c.text).find_first_of("\r\n"), std::string::npos) << c.what;
        // The blanks the line marks stand for, every one.
        std::string blanks = c.one_line;
        for (std::size_t at; (at = blanks.find(kLineBreakMark)) != std::string::npos;)
            blanks.replace(at, kLineBreakMark.size(), " ");
        EXPECT_EQ(display_safe_blanks(c.text), blanks) << c.what;
    }
}

}  // namespace
}  // namespace quarvel

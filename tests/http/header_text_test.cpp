// The header and cookie text functions, as tables of inputs and results.
#include "toolkit/http/header_text.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

using Strings = std::vector<std::string>;

TEST(HeaderText, NameAndValueOfALine) {
    struct Case {
        const char* line;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"Content-Type: text/html", "Content-Type", "text/html"},
        {"  Host :  a:80  ", "Host", "a:80"},
        {"X-Empty:", "X-Empty", ""},
        {":only value", "", "only value"},
        {"no colon at all", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(header_name(c.line), c.name);
        EXPECT_EQ(header_value(c.line), c.value);
    }
}

TEST(HeaderText, NormalisesNamesAndDropsLinesWithoutColon) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"content-type: a/b", "Content-Type: a/b"},
        {"accept:x\r\nbogus\r\nx-forwarded-for: 1", "Accept:x\r\nX-Forwarded-For: 1"},
        {"\r\nreferer: http://a/x-y\r\n", "Referer: http://a/x-y"},
        {"a--b: 1", "A--B: 1"},
        {"-x: 1", "-X: 1"},
        {"user-agent: lower value-stays", "User-Agent: lower value-stays"},
        {"no colon\r\nnone here", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(normalise_header_lines(c.in), c.out);
    }
}

TEST(HeaderText, CapitalisesOnlyAnAsciiFirstLetter) {
    EXPECT_EQ(capitalise_first_char("cookie"), "Cookie");
    EXPECT_EQ(capitalise_first_char("Cookie"), "Cookie");
    EXPECT_EQ(capitalise_first_char("1abc"), "1abc");
    EXPECT_EQ(capitalise_first_char("é"), "é");
    EXPECT_EQ(capitalise_first_char(""), "");
}

TEST(HeaderText, TextBetweenDelimiters) {
    struct Case {
        const char* text;
        const char* start;
        const char* end;
        int from;
        bool ignore_case;
        const char* result;
    };
    const Case cases[] = {
        {"a[1]b[2]", "[", "]", 1, false, "1"},
        {"a[1]b[2]", "[", "]", 4, false, "2"},
        {"a[1]b[2]", "[", "]", 0, false, "1"},
        {"a[1]b[2]", "[", "]", 99, false, ""},
        {"a[1b", "[", "]", 1, false, ""},
        {"a1]b", "[", "]", 1, false, ""},
        {"Set-Cookie: k=v; Path=/", "set-cookie:", ";", 1, true, " k=v"},
        {"Set-Cookie: k=v; Path=/", "set-cookie:", ";", 1, false, ""},
        {"token=\"abc\" rest", "token=#引号", "#引号", 1, false, "abc"},
        {"{\"Id\":\"x1\",\"E\":2}", "#引号Id#引号:#引号", "#引号", 1, false, "x1"},
        {"xx", "x", "x", 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " | " + c.start + " | " + std::to_string(c.from));
        EXPECT_EQ(text_between(c.text, c.start, c.end, c.from, c.ignore_case), c.result);
    }
}

TEST(HeaderText, TextBeforeADelimiter) {
    struct Case {
        const char* text;
        const char* delimiter;
        int from;
        bool ignore_case;
        const char* result;
    };
    const Case cases[] = {
        {"a; b; c", "; ", 0, false, "a"},     {"a; b; c", "; ", 1, false, "a"},
        {"a; b; c", "; ", 2, false, "a"},     {"a; b; c", "; ", 3, false, "a; b"},
        {"a; b; c", "; ", 5, false, "a; b"},  {"a; b; c", "; ", 6, false, ""},
        {"a; b; c", "; ", -1, false, "a; b"}, {"a; b; c", "; ", -3, false, "a; b"},
        {"a; b; c", "; ", -4, false, "a"},    {"a; b; c", "; ", -6, false, "a"},
        {"a; b; c", "; ", -7, false, ""},     {"a; b; c", "; ", -8, false, ""},
        {"a; b; c", "; ", -99, false, ""},    {"Set-Cookie: x", ": ", 0, false, "Set-Cookie"},
        {"abcABC", "C", 0, true, "ab"},       {"abcABC", "C", 0, false, "abcAB"},
        {"abc", "x", 0, false, ""},           {"abc", "", 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " | " + std::to_string(c.from));
        EXPECT_EQ(text_before(c.text, c.delimiter, c.from, c.ignore_case), c.result);
    }
}

TEST(HeaderText, CookieNames) {
    EXPECT_EQ(cookie_name(" MUSIC_U = abc=def "), "MUSIC_U");
    EXPECT_EQ(cookie_name(" flag "), "flag");
    EXPECT_EQ(cookie_name(""), "");
    Strings entries = {"a=1", " b =2", "c"};
    EXPECT_TRUE(has_cookie_named(entries, "b"));
    EXPECT_TRUE(has_cookie_named(entries, "c"));
    EXPECT_FALSE(has_cookie_named(entries, "A"));
    EXPECT_FALSE(has_cookie_named({}, ""));
}

TEST(HeaderText, MergesCookieTexts) {
    struct Case {
        const char* old_text;
        const char* new_text;
        const char* merged;
        const char* new_after;
    };
    const Case cases[] = {
        // New values win and keep their place; deleted entries go.
        {"a=1; b=2", "b=3; c=deleted", "b=3; a=1", "b=3; c=deleted"},
        // Exact repeats go.
        {"a=1", "a=1; a=1", "a=1", "a=1; a=1"},
        // Of several old entries with one name, the first wins.
        {"a=1; a=2; b=1", "", "a=1; b=1", ""},
        {"", "x=1", "x=1", "x=1"},
        {"", "", "", ""},
        // Trimmed, and a trailing ";" ends the list cleanly.
        {"  a=1;  ", " b=2; ", "b=2; a=1", "b=2; "},
        {"a=deleted", "", "", ""},
        {"a=1", "a=deleted", "", "a=deleted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.old_text) + " + " + c.new_text);
        std::string old_text = c.old_text, new_text = c.new_text;
        EXPECT_EQ(merge_cookies(old_text, new_text), c.merged);
        EXPECT_EQ(old_text, c.merged);
        EXPECT_EQ(new_text, c.new_after);
    }
}

TEST(HeaderText, RemovesDuplicateItems) {
    EXPECT_EQ(remove_duplicate_items("a; b; a; c; b", "; ", true), "a; b; c");
    EXPECT_EQ(remove_duplicate_items("a; A", "; ", true), "a; A");
    EXPECT_EQ(remove_duplicate_items("a; b; ", "; ", true), "a; b");
    EXPECT_EQ(remove_duplicate_items("", "; ", true), "");
    EXPECT_EQ(remove_duplicate_items("abcabd", ",", false), "a,b,c,d");
    EXPECT_EQ(remove_duplicate_items("中文中", "", false), "中文");
}

TEST(HeaderText, SplitsIntoCharacters) {
    struct Case {
        std::string text;
        Strings items;
    };
    const Case cases[] = {
        {"ab", {"a", "b"}},
        {"中a文", {"中", "a", "文"}},
        {"a\r\nb\rc\n", {"a", "\r\n", "b", "\r", "c", "\n"}},
        {"é😀", {"é", "😀"}},
        {"\xE4\xB8", {"\xE4\xB8"}},      // cut-off sequence stays one item
        {"\xE4x", {"\xE4", "x"}},        // a lead byte without its continuation
        {"\x80\x80", {"\x80", "\x80"}},  // stray continuation bytes
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Strings items = {"old"};
        EXPECT_EQ(split_into_characters(c.text, items), static_cast<int>(c.items.size()));
        EXPECT_EQ(items, c.items);
    }
}

TEST(HeaderText, FindsTextInArray) {
    Strings items = {"a", "B", "a"};
    EXPECT_EQ(find_text_in_array(items, "a"), 1);
    EXPECT_EQ(find_text_in_array(items, "B"), 2);
    EXPECT_EQ(find_text_in_array(items, "b"), -1);
    EXPECT_EQ(find_text_in_array({}, ""), -1);
}

TEST(HeaderText, SplitsTheWayTheProgramsSplitLists) {
    EXPECT_EQ(split_text("a; ; b; ", "; "), (Strings{"a", "", "b"}));
    EXPECT_EQ(split_text("; a", "; "), (Strings{"", "a"}));
    EXPECT_EQ(split_text("", "; "), Strings{});
    EXPECT_EQ(split_text("abc", "; "), Strings{"abc"});
}

}  // namespace
}  // namespace quarvel

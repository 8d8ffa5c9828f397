/*
 * Checks JsonDocument parsing against a table of dialect cases, comparing the result code, the
 * stop position on failure and the compact JSON of the root on success. Further tests cover input
 * rejected with -2 while earlier content stays in place, the kept text and type of numbers,
 * nesting 2000 levels deep, and the escape rules of json_unescape.
 */
#include "toolkit/json/json_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_test_support.h"

namespace quarvel {
namespace {

using namespace json_test;

struct ParseCase {
    const char* text;  // UTF-8 JSON text
    int flags;
    // Zero on success; the failures seen here are -4, -5, -6 and -7, and -5 comes with a position
    // one past the text, as "[1" stops at 3.
    int code;
    int position;          // checked on failure
    const char* expected;  // compact JSON of the root on success
};

TEST(JsonParser, AcceptsTheServiceDialectAndReportsWhereItStops) {
    // Worked rows: "[1][2]" appends into one array while "[1]{}" replaces it, a repeated key keeps
    // its first slot with the last value, "\n" inside a string value becomes CR LF while as a
    // whole key it stays LF, and blank input gives a null root.
    const std::vector<ParseCase> cases = {
        {"{}", 1, 0, 0, "{}"},
        {"[]", 1, 0, 0, "[]"},
        {" \r\n\t{ \"a\" : 1 , \"b\" : [ true , false , null ] } ", 1, 0, 0,
         R"({"a":1,"b":[true,false,null]})"},
        {"[1,]", 1, 0, 0, "[1]"},
        {R"({"a":1,})", 1, 0, 0, R"({"a":1})"},
        {"[,1]", 1, 0, 0, "[1]"},
        {"[1,,2]", 1, 0, 0, "[1,2]"},
        {"{'a':'x\"y'}", 1, 0, 0, R"({"a":"x\"y"})"},
        {"{a:1, b_c:2}", 1, 0, 0, R"({"a":1,"b_c":2})"},
        {R"({"":1})", 1, 0, 0, R"({"":1})"},
        {R"({"":{}})", 1, 0, 0, R"({"":{}})"},
        {R"({"":[]})", 1, -4, 4, nullptr},
        {R"({"a":1,"b":2,"a":3})", 1, 0, 0, R"({"a":3,"b":2})"},
        {"[[1] 2]", 1, 0, 0, "[[1],2]"},
        {R"({"a":{"b":1}"c":2})", 1, 0, 0, R"({"a":{"b":1},"c":2})"},
        {R"({"a":1 "b":2})", 1, -6, 5, nullptr},
        {R"({"a"})", 1, -6, 0, nullptr},
        {R"({"a":})", 1, -6, 5, nullptr},
        {"{:1}", 1, -4, 1, nullptr},
        {R"({"a" "b":1})", 1, -4, 5, nullptr},
        {R"({"a"x:1})", 1, -4, 4, nullptr},
        {"{{}}", 1, -4, 1, nullptr},
        {R"({"a":"abc})", 1, -7, 2, nullptr},
        {R"(["abc])", 1, -7, 1, nullptr},
        {"[1}", 1, -6, 1, nullptr},
        {"[1", 1, -5, 3, nullptr},
        {"{\"a\":[1,2]", 1, -5, 11, nullptr},
        {"[1]x", 1, -6, 0, nullptr},
        {"[1]x", 3, 0, 0, "[1]"},
        {"[1][2]", 1, 0, 0, "[1,2]"},
        {"[1]{}", 1, 0, 0, "{}"},
        {"123", 1, 0, 0, "123"},
        {"\"abc\"", 1, 0, 0, "\"abc\""},
        {"true", 1, 0, 0, "true"},
        {"nul", 1, -6, 0, nullptr},
        {"[1.50,1e3,-5,+.5]", 1, 0, 0, "[1.50,1e3,-5,+.5]"},
        {"[01x]", 1, -6, 1, nullptr},
        {"[\"a\\nb\"]", 1, 0, 0, R"(["a\r\nb"])"},
        {"[\"\\r\\n\"]", 1, 0, 0, R"(["\r\n"])"},
        {"{\"\\n\":1}", 1, 0, 0, R"({"\n":1})"},
        {"[\"\\u4e2d\"]", 1, 0, 0, "[\"中\"]"},
        {"[\"\\u4e2d\"]", 0, 0, 0, R"(["\\u4e2d"])"},
        {"[\"a\\u0000b\"]", 1, 0, 0, R"(["ab"])"},
        {"[\"\\ud83c\\udfb5\"]", 1, 0, 0, "[\"🎵\"]"},
        {"[\"a\\'b\\/c\"]", 1, 0, 0, R"(["a\\'b/c"])"},
        {R"({"a/b":"c/d"})", 1, 0, 0, R"({"a\/b":"c/d"})"},
        {"[\"中文\"]", 1, 0, 0, "[\"中文\"]"},
        {"   ", 1, 0, 0, "null"},
    };
    for (const auto& c : cases) {
        JsonDocument doc;
        // Out-of-range starting values prove that the call writes both outputs.
        int code = 99, position = -1;
        doc.parse_utf8(c.text, c.flags, &code, &position);
        EXPECT_EQ(code, c.code) << c.text;
        if (c.code == 0) {
            EXPECT_EQ(position, 0) << c.text;
            EXPECT_EQ(json_of(doc), c.expected) << c.text;
        } else {
            EXPECT_EQ(position, c.position) << c.text;
            // A failed parse must leave a null root, not a partial tree.
            EXPECT_EQ(doc.get_type_utf16(), kJsonNull) << c.text;
        }
    }
}

// Each rejected call returns false with code -2 and must leave the earlier {"keep":1} content
// untouched.
TEST(JsonParser, RejectsMissingInputBeforeTouchingTheTarget) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse_utf8(R"({"keep":1})"));
    int code = 0, position = -1;
    EXPECT_FALSE(doc.parse_utf16("", 1, &code, &position));
    EXPECT_EQ(code, -2);
    EXPECT_EQ(position, 0);
    EXPECT_FALSE(doc.parse_utf16(std::string("{\0}", 3), 1, &code));  // no NUL pair at the end
    EXPECT_EQ(code, -2);
    // A lone NUL pair counts as empty input.
    EXPECT_FALSE(doc.parse_utf16(std::string("\0\0", 2), 1, &code));
    EXPECT_EQ(code, -2);
    EXPECT_EQ(doc.get_int_utf16(U("keep")), 1);
    // The free function also returns -2 when the target is null.
    EXPECT_EQ(json_parse(nullptr, u"{}", 1, nullptr), -2);
}

// A dot, an exponent or a leading "+." makes a double and a plain signed integer an int64, while
// the source text of each number is kept exactly, even when the value saturates.
TEST(JsonParser, KeepsNumberTextsAndTypes) {
    JsonDocument doc = parsed("[1.50,1e3,-5,+.5,123456789012345678901]");
    EXPECT_EQ(doc.get_type_utf16(U("[0]")), kJsonDouble);
    EXPECT_EQ(doc.get_number_text_gbk("[0]"), "1.50");
    EXPECT_DOUBLE_EQ(doc.get_double_gbk("[0]"), 1.5);
    EXPECT_EQ(doc.get_type_gbk("[1]"), kJsonDouble);
    EXPECT_DOUBLE_EQ(doc.get_double_gbk("[1]"), 1000);
    EXPECT_EQ(doc.get_type_gbk("[2]"), kJsonInt64);
    EXPECT_EQ(doc.get_int64_gbk("[2]"), -5);
    EXPECT_DOUBLE_EQ(doc.get_double_gbk("[3]"), 0.5);
    EXPECT_EQ(doc.get_int64_gbk("[4]"), INT64_MAX);  // saturates
    EXPECT_EQ(doc.get_number_text_gbk("[4]"), "123456789012345678901");
}

TEST(JsonParser, ParsesContainersNestedBeyondTheFirstStackBlock) {
    // 2000 opening brackets followed by 2000 closing ones must parse and serialise back unchanged.
    const std::string text = std::string(2000, '[') + std::string(2000, ']');
    JsonDocument doc;
    ASSERT_TRUE(doc.parse_utf8(text));
    EXPECT_EQ(doc.to_json_utf8(), text);
}

TEST(JsonParser, UnescapeFollowsTheLineEndRules) {
    EXPECT_EQ(json_unescape(u"\\n", true), u"\n");
    EXPECT_EQ(json_unescape(u"a\\n", true), u"a\r\n");
    EXPECT_EQ(json_unescape(u"\\r\\n", true), u"\r\n");
    EXPECT_EQ(json_unescape(u"\\b\\t\\f\\\\\\/\\\"", true), u"\b\t\f\\/\"");
    EXPECT_EQ(json_unescape(u"\\q\\'", true), u"\\q\\'");
    EXPECT_EQ(json_unescape(u"\\u004A\\u004a", true), u"JJ");
    EXPECT_EQ(json_unescape(u"\\u004A", false), u"\\u004A");
    EXPECT_EQ(json_unescape(u"\\u00zz", true), u"\\u00zz");
    EXPECT_EQ(json_unescape(u"\\u0000x", true), u"x");
    EXPECT_EQ(json_unescape(u"x\\", true), u"x\\");
}

}  // namespace
}  // namespace quarvel

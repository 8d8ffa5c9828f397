/*
 * Checks the text the serializer writes: the compact and pretty layouts, how keys and values are
 * escaped, the UTF-8, UTF-16 and GBK outputs, what a missing path gives, and that parsed output
 * parses back to the same compact text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_test_support.h"

namespace quarvel {
namespace {

using namespace json_test;

TEST(JsonSerializer, WritesCompactAndPrettyForms) {
    JsonDocument doc = parsed(R"({"a":1,"b":[true,null]})");
    EXPECT_EQ(doc.to_json_utf8(), R"({"a":1,"b":[true,null]})");
    // Pretty output breaks lines with CRLF and indents with one tab per depth, but only around
    // object members; array elements stay on one line.
    EXPECT_EQ(doc.to_json_utf8({}, true), "{\r\n\t\"a\":1,\r\n\t\"b\":[true,null]\r\n}");

    EXPECT_EQ(parsed("{}").to_json_utf8({}, true), "{\r\n}");
    EXPECT_EQ(parsed(R"({"a":{}})").to_json_utf8({}, true), "{\r\n\t\"a\":{\r\n\t}\r\n}");
    // The object inside the array opens on the array's line, yet its member sits three tabs deep
    // and its brace two: indentation follows nesting depth, not the line the object started on.
    EXPECT_EQ(parsed(R"({"a":[{"b":1}]})").to_json_utf8({}, true),
              "{\r\n\t\"a\":[{\r\n\t\t\t\"b\":1\r\n\t\t}]\r\n}");
    EXPECT_EQ(parsed("[[],{}]").to_json_utf8({}, true), "[[],{\r\n\t}]");
}

TEST(JsonSerializer, EscapesStringsAndKeysDifferently) {
    JsonDocument doc;
    doc.load_utf16();
    doc.set_string_utf16(U("a/b"), U("c/d \"q\" \\ \b\t\n\f\r \x01 中"));
    // Keys escape "/" as "\/" while values keep it bare; in both, the control character \x01 and
    // the non-ASCII character pass through unescaped.
    EXPECT_EQ(doc.to_json_utf8(), "{\"a\\/b\":\"c/d \\\"q\\\" \\\\ \\b\\t\\n\\f\\r \x01 中\"}");
    // Without escaping the text goes out as it is, even when that is not valid JSON.
    EXPECT_EQ(doc.to_json_utf8({}, false, false), "{\"a/b\":\"c/d \"q\" \\ \b\t\n\f\r \x01 中\"}");
}

TEST(JsonSerializer, WritesEachEncoding) {
    JsonDocument doc = parsed("{\"k\":\"中\uAC00\"}");
    EXPECT_EQ(doc.to_json_utf8(), "{\"k\":\"中\uAC00\"}");
    EXPECT_EQ(S(doc.to_json_utf16()), "{\"k\":\"中\uAC00\"}");
    // UTF-16 output always ends with a two-byte NUL terminator.
    EXPECT_EQ(doc.to_json_utf16().substr(doc.to_json_utf16().size() - 2), std::string(2, '\0'));
    // The second character has no GBK form, so it goes out as '?'.
    EXPECT_EQ(doc.to_json_gbk(), "{\"k\":\"\xD6\xD0?\"}");
    EXPECT_EQ(doc.to_json_gbk("k"), "\"\xD6\xD0?\"");
}

TEST(JsonSerializer, MissingPathsGiveTheEmptyText) {
    JsonDocument doc = parsed(R"({"a":1})");
    // A missing path gives a lone NUL pair in UTF-16 but a truly empty string in the other
    // encodings.
    EXPECT_EQ(doc.to_json_utf16(U("nope")), std::string(2, '\0'));
    EXPECT_EQ(doc.to_json_gbk("nope"), "");
    EXPECT_EQ(doc.to_json_utf8("nope"), "");
    EXPECT_EQ(JsonNode().to_json_utf16(), std::string(2, '\0'));
}

TEST(JsonSerializer, NumbersAndBoolsWriteTheirTexts) {
    JsonDocument doc = parsed(R"({"n":1.50,"t":true})");
    doc.set_double_gbk("d", 3);
    doc.set_int_gbk("i", -5);
    doc.set_double_gbk("third", 1.0 / 3);
    // A parsed number keeps its source text ("1.50"), while set doubles are formatted from the
    // value: 3 loses its fraction and 1/3 stops at 13 significant digits.
    EXPECT_EQ(doc.to_json_utf8(), R"({"n":1.50,"t":true,"d":3,"i":-5,"third":0.3333333333333})");
}

TEST(JsonSerializer, RoundTripsThroughTheParser) {
    const std::vector<std::string> texts = {
        R"({"songs":[{"id":1,"name":"晴天","ar":[{"id":2,"name":"周杰伦"}],"dt":269000}],"code":200})",
        R"([1,-2,3.25,"x\"y\\z",true,false,null,[],{},[[{"a":[{}]}]]])",
        R"({"k\/ey":"line\r\nbreak\ttab","empty":"","nested":{"deeper":{"deepest":[0]}}})",
    };
    for (const auto& text : texts) {
        JsonDocument first = parsed(text);
        const std::string once = first.to_json_utf8();
        // Compact output must be a fixed point: writing, parsing and writing again gives the same
        // text.
        EXPECT_EQ(parsed(once).to_json_utf8(), once) << text;
        const std::string pretty = first.to_json_utf8({}, true);
        EXPECT_EQ(parsed(pretty).to_json_utf8(), once) << text;
        JsonDocument from_gbk;
        // The GBK round trip relies on every character in these texts having a GBK form; a '?'
        // would change the text.
        ASSERT_TRUE(from_gbk.parse_gbk(first.to_json_gbk())) << text;
        EXPECT_EQ(from_gbk.to_json_utf8(), once) << text;
    }
}

}  // namespace
}  // namespace quarvel

// Bounds that keep a legal but extreme tree or path from exhausting memory: the serializer's
// text limit and the farthest a write may extend an array.

#include <gtest/gtest.h>

#include <string>

#include "json_test_support.h"
#include "toolkit/json/json_parser.h"
#include "toolkit/json/json_path.h"
#include "toolkit/json/json_serializer.h"

namespace quarvel {
namespace {

using namespace json_test;

TEST(JsonLimits, ATextOfMoreValuesThanTheBoundFailsAndLeavesNothing) {
    // `count` values inside the target array, each made by `value`.
    auto array_of = [](std::size_t count, const char* value) {
        std::string text = "[";
        for (std::size_t i = 0; i < count; ++i) {
            if (i) text += ',';
            text += value;
        }
        return text + "]";
    };
    struct Case {
        const char* what;
        std::string text;
        bool parses;
    } cases[] = {
        {"numbers up to the bound", array_of(kJsonValuesMax, "1"), true},
        {"one number more", array_of(kJsonValuesMax + 1, "1"), false},
        // Containers are values too: half as many arrays, each holding one number.
        {"arrays up to the bound", array_of(kJsonValuesMax / 2, "[1]"), true},
        {"one array more", array_of(kJsonValuesMax / 2, "[1]") + "[[]]", false},
    };
    for (const Case& c : cases) {
        JsonDocument doc;
        int code = 0;
        EXPECT_EQ(doc.parse_utf8(c.text, 1, &code), c.parses) << c.what;
        if (c.parses) {
            EXPECT_GT(doc.get_count_gbk(""), 0) << c.what;
        } else {
            EXPECT_EQ(code, kJsonParseOutOfMemory) << c.what;
            EXPECT_EQ(doc.get_type_utf16(), kJsonNull) << c.what;
        }
    }
}

TEST(JsonLimits, PrettyTextOfAVeryDeepTreeEndsAtTheLimit) {
    // Pretty text grows with the square of the depth: 40,000 levels would take some 1.6
    // billion TABs. The text stops at the limit instead of exhausting memory.
    constexpr int kDepth = 40000;
    std::string text;
    for (int d = 0; d < kDepth; ++d) text += "{\"a\":";
    text += "1";
    text += std::string(kDepth, '}');
    JsonDocument doc;
    ASSERT_TRUE(doc.parse_utf8(text));
    const Bytes pretty = doc.to_json_utf16({}, true);
    const std::size_t units = pretty.size() / 2 - 1;  // without the NUL pair
    ASSERT_GT(units, 0u);
    EXPECT_LE(units, kJsonMaxTextCharacters);
    // What is written is the start of the full pretty text (all ASCII here): its first levels
    // and, at its end, the line of the level where it stopped.
    auto unit = [&](std::size_t k) { return static_cast<char>(pretty[2 * k]); };
    std::string expected_start;
    for (int depth = 0; depth < 200; ++depth) {
        expected_start += "{\r\n";
        expected_start.append(static_cast<std::size_t>(depth) + 1, '\t');
        expected_start += "\"a\":";
    }
    ASSERT_GT(units, expected_start.size());
    std::size_t same = 0;
    while (same < expected_start.size() && unit(same) == expected_start[same] &&
           pretty[2 * same + 1] == 0) {
        ++same;
    }
    EXPECT_EQ(same, expected_start.size());
    // It ends with a whole line: the TABs of the next level are the piece that did not fit.
    ASSERT_EQ(unit(units - 1), '\n');
    std::size_t line = units - 2;
    while (line > 0 && unit(line - 1) != '\n') --line;
    std::size_t tabs = 0;
    while (unit(line + tabs) == '\t') ++tabs;
    EXPECT_GT(tabs, 1000u);  // thousands of levels were written
    EXPECT_EQ(units - line - tabs, std::string("\"a\":{\r\n").size());
    // The compact form is short and whole.
    EXPECT_EQ(doc.to_json_utf8(), text);
}

TEST(JsonLimits, TextWrittenUpToALimitIsWholePiecesOfTheFullText) {
    JsonDocument doc =
        parsed(R"({"songs":[{"id":1,"name":"晴天"},{"id":2,"name":"稻香"}],"code":200})");
    const std::u16string full = json_serialize(doc.get_handle(), true, true);
    EXPECT_EQ(json_utf8_of(full),
              json_utf8_of(json_serialize(doc.get_handle(), true, true, 1, full.size())));
    for (std::size_t limit = 0; limit < full.size(); ++limit) {
        const std::u16string cut = json_serialize(doc.get_handle(), true, true, 1024, limit);
        EXPECT_LE(cut.size(), limit);
        EXPECT_EQ(full.compare(0, cut.size(), cut), 0) << limit;
    }
    // A piece that does not fit is left out whole, and nothing after it is written.
    EXPECT_EQ(json_utf8_of(json_serialize(doc.get_handle(), false, true, 1024, 13)),
              "{\"songs\":[{\"");
}

TEST(JsonLimits, AWriteFarBeyondAnArraysEndFails) {
    JsonDocument doc;
    doc.load_utf16();
    // A program-built path with a huge index would otherwise append about 2^31 nulls.
    EXPECT_FALSE(doc.set_int_gbk("list[2147483647]", 1));
    EXPECT_FALSE(doc.get_node_gbk("list[2147483647]").is_valid());
    EXPECT_FALSE(doc.set_int_gbk("list[" + std::to_string(kJsonMaxArrayExtension) + "]", 1));
    // The steps the resolution made stay, as with any failed write.
    EXPECT_EQ(doc.get_type_gbk("list"), kJsonArray);
    EXPECT_EQ(doc.get_count_gbk("list"), 0);
    // Near writes still pad with nulls.
    EXPECT_TRUE(doc.set_int_gbk("list[1000]", 7));
    EXPECT_EQ(doc.get_count_gbk("list"), 1001);
    EXPECT_EQ(doc.get_int_gbk("list[1000]"), 7);
    EXPECT_EQ(doc.get_type_gbk("list[999]"), kJsonNull);

    JsonDocument other = parsed(R"({"x":1})");
    EXPECT_FALSE(doc.set_element_copy_gbk("list", 2147483647, other));
    EXPECT_EQ(doc.get_count_gbk("list"), 1001);
    EXPECT_TRUE(doc.set_element_copy_gbk("list", 1002, other));
    EXPECT_EQ(doc.to_json_utf8("list[1002]"), R"({"x":1})");
}

}  // namespace
}  // namespace quarvel

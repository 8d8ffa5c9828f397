#include <gtest/gtest.h>

#include <string>

#include "json_test_support.h"
#include "tests/fakes/repeated_text.h"
#include "toolkit/json/json_parser.h"

namespace quarvel {
namespace {

using namespace json_test;

constexpr int kDepth = 100000;

// Parsing, serializing, copying, merging and freeing must all walk the tree without recursion,
// or a hostile answer nested this deep would overflow the stack.
TEST(JsonDeepNesting, ArraysHundredThousandLevelsDeep) {
    const std::string text = std::string(kDepth, '[') + "1" + std::string(kDepth, ']');
    {
        JsonDocument doc;
        ASSERT_TRUE(doc.parse_utf8(text));
        EXPECT_EQ(doc.to_json_utf8(), text);
        JsonDocument other;
        other.load_utf16();
        ASSERT_TRUE(other.assign_gbk("copy", doc));
        EXPECT_EQ(other.to_json_utf8("copy"), text);
        EXPECT_TRUE(other.append_copy_gbk("list", doc));
        EXPECT_EQ(other.get_count_gbk("list"), 1);
    }  // both trees freed here
}

TEST(JsonDeepNesting, ObjectsHundredThousandLevelsDeep) {
    std::string text;
    for (int i = 0; i < kDepth; ++i) text += "{\"a\":";
    text += "1";
    text += std::string(kDepth, '}');
    JsonDocument doc;
    ASSERT_TRUE(doc.parse_utf8(text));
    EXPECT_EQ(doc.to_json_utf8().size(), text.size());
    EXPECT_TRUE(doc.merge_json_gbk({}, text, 1, true));
    EXPECT_EQ(doc.to_json_utf8(), text);
    JsonDocument copy;
    copy.load_utf16();
    EXPECT_TRUE(copy.merge_object({}, doc));
    EXPECT_EQ(copy.to_json_utf8().size(), text.size());
    doc.clear();
    EXPECT_FALSE(doc.is_valid());
}

TEST(JsonDeepNesting, NestingBeyondTheBoundFailsAtItsBracketAndLeavesNothing) {
    static_assert(kDepth == kJsonNestingMax, "the deepest tests above reach the bound");
    struct Case {
        const char* what;
        std::string text;
        int position;  // of the bracket one level too deep
    } cases[] = {
        {"arrays",
         std::string(kJsonNestingMax + 1, '[') + "1" + std::string(kJsonNestingMax + 1, ']'),
         static_cast<int>(kJsonNestingMax)},
        {"an array in objects",
         testing::repeated("{\"a\":", kJsonNestingMax) + "[1]" + std::string(kJsonNestingMax, '}'),
         static_cast<int>(kJsonNestingMax * 5)},
        // A few megabytes of brackets alone, as a hostile answer might send.
        {"four million open brackets", std::string(4 << 20, '['),
         static_cast<int>(kJsonNestingMax)},
    };
    for (const Case& c : cases) {
        JsonDocument doc;
        ASSERT_TRUE(doc.parse_utf8("[1]"));
        int code = 0;
        int position = 0;
        EXPECT_FALSE(doc.parse_utf8(c.text, 1, &code, &position)) << c.what;
        EXPECT_EQ(code, kJsonParseOutOfMemory) << c.what;
        EXPECT_EQ(position, c.position) << c.what;
        EXPECT_EQ(doc.get_type_utf16(), kJsonNull) << c.what;
    }
    // Siblings each as deep as the bound are fine: it bounds the depth, not the count.
    const std::string deep =
        std::string(kJsonNestingMax - 1, '[') + std::string(kJsonNestingMax - 1, ']');
    JsonDocument doc;
    EXPECT_TRUE(doc.parse_utf8("[" + deep + "," + deep + "]"));
}

TEST(JsonDeepNesting, UnclosedDeepTextFailsCleanly) {
    JsonDocument doc;
    int code = 0;
    EXPECT_FALSE(doc.parse_utf8(std::string(kDepth, '['), 1, &code));
    EXPECT_EQ(code, -5);
    EXPECT_EQ(doc.get_type_utf16(), kJsonNull);
}

}  // namespace
}  // namespace quarvel

/*
 * Exercises the tree layer beneath JsonDocument directly: the key hash and the insertion-ordered
 * bucket map of objects, the growable pointer array of arrays, path text parsing and the read and
 * write path resolvers, number text formatting, deep copies and array element edits. Nodes made
 * with the json_new_* calls are owned by the test until put into a parent, and each root must be
 * released with json_free_node.
 */
#include "toolkit/json/json_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_test_support.h"
#include "toolkit/json/json_path.h"
#include "toolkit/json/json_serializer.h"

namespace quarvel {
namespace {

using namespace json_test;

// json_serialize yields UTF-16 units, converted here to UTF-8 so results can be compared with
// plain string literals.
std::string compact(const JsonNodeRecord* node) {
    return json_utf8_of(json_serialize(node, false, true));
}

// Exact values pin the hash, since any change would move keys to other buckets and change the
// growth counts checked below.
TEST(JsonTree, KeyHashAndBuckets) {
    EXPECT_EQ(json_key_hash(u"a"), 97u);
    EXPECT_EQ(json_key_hash(u"ab"), 94275u);
    EXPECT_EQ(json_key_hash(u""), 0u);
}

TEST(JsonTree, ObjectMapRehashesAtThreeQuartersAndKeepsInsertionOrder) {
    JsonNodeRecord* object = json_new_object_node();
    for (int i = 0; i < 8; ++i) {
        json_put_member(object, u"k" + std::u16string(1, char16_t(u'0' + i)), json_new_null_node());
    }
    // Eight members stay in 11 buckets because the limit is 11 * 3/4 = 8.25; the ninth distinct
    // key triggers the rehash.
    EXPECT_EQ(object->members->bucket_count(), 11);
    // Putting an existing key replaces its value in place, so it keeps position 0 and the member
    // count does not grow.
    json_put_member(object, u"k0", json_new_bool_node(true));  // re-put never rehashes
    EXPECT_EQ(object->members->bucket_count(), 11);
    EXPECT_EQ(json_child_at(object, 0)->key, u"k0");
    EXPECT_EQ(json_child_at(object, 0)->type, kJsonBool);
    json_put_member(object, u"k8", json_new_null_node());
    EXPECT_EQ(object->members->bucket_count(), 23);
    // Growth goes to 2 * 11 + 1 = 23 buckets with threshold 23 * 3/4 = 17.25, truncated to 17, so
    // the 18th member brings the next step to 47.
    EXPECT_EQ(object->members->threshold, 17);
    for (int i = 9; i < 18; ++i) {
        json_put_member(object, u"k" + json_units_from_utf8(std::to_string(i)),
                        json_new_null_node());
    }
    EXPECT_EQ(object->members->bucket_count(), 47);
    EXPECT_EQ(json_node_count(object), 18);
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(json_member(object, u"k" + json_units_from_utf8(std::to_string(i))),
                  json_child_at(object, i));
    }
    // Removed and added again: now last.
    EXPECT_TRUE(json_remove_member(object, u"k3"));
    EXPECT_EQ(json_member(object, u"k3"), nullptr);
    json_put_member(object, u"k3", json_new_null_node());
    // After removal and re-insertion the key is at the end: index 17 of 18.
    EXPECT_EQ(json_child_at(object, 17)->key, u"k3");
    EXPECT_FALSE(json_remove_member(object, u"absent"));
    json_free_node(object);
}

TEST(JsonTree, PointerArrayGrowsToTwiceAndOneMore) {
    JsonPointerArray array;
    for (int i = 0; i < 8; ++i) array.append(nullptr);
    EXPECT_EQ(array.capacity(), 8);
    array.append(nullptr);
    // Capacity grows from 8 to 2 * 8 + 1 = 17 on the ninth append.
    EXPECT_EQ(array.capacity(), 17);
    // With 9 elements, index 10 is past the end, so the insert fails with -1; index 9 is also
    // rejected by remove_at because it is not an existing element.
    EXPECT_EQ(array.insert_at(10, nullptr), -1);
    EXPECT_FALSE(array.remove_at(9));
    EXPECT_EQ(array.get(-1), nullptr);
}

TEST(JsonPathText, ParsesStepsAndEscapes) {
    struct Case {
        std::u16string path;
        std::vector<std::string> steps;  // "k:name" or "i:index"
    };
    const std::vector<Case> cases = {
        {u"songs[0].ar[0].name", {"k:songs", "i:0", "k:ar", "i:0", "k:name"}},
        {u"a\\.b[0]", {"k:a.b", "i:0"}},
        {u"a[]", {"k:a", "i:-1"}},
        {u"a..b", {"k:a", "k:b"}},
        {u".a.b.", {"k:a", "k:b"}},
        {u"a[x]", {"k:a", "i:0"}},
        {u"[2]", {"i:2"}},
        {u"a\\\\b\\q", {"k:a\\b\\q"}},
        {u"a\\[1\\]", {"k:a[1]"}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> steps;
        for (const auto& segment : json_parse_path(c.path)) {
            steps.push_back(segment.kind == JsonPathSegment::kKey
                                ? "k:" + json_utf8_of(segment.key)
                                : "i:" + std::to_string(segment.index));
        }
        EXPECT_EQ(steps, c.steps) << json_utf8_of(c.path);
    }
}

TEST(JsonPathText, WriteResolutionCreatesAndConverts) {
    struct Case {
        const char* start;
        std::u16string path;
        const char* after;
    };
    const std::vector<Case> cases = {
        {"{}", u"a.b[2]", R"({"a":{"b":[null,null,null]}})"},
        {"[1,2]", u"[]", "[1,2,null]"},
        {R"({"x":1})", u"[]", "[null]"},
        {R"({"x":"s"})", u"x.y", R"({"x":{"y":null}})"},
        {R"({"x":{"p":1}})", u"x[0]", R"({"x":[null]})"},
        {R"({"x":{"a":1,"b":2,"c":3}})", u"x[]", R"({"x":[null,null,null,null]})"},
        {"{}", u"", "{}"},
    };
    for (const auto& c : cases) {
        JsonDocument doc = parsed(c.start);
        JsonNodeRecord* found = json_find_or_create_node(doc.get_handle(), c.path);
        ASSERT_NE(found, nullptr) << c.after;
        EXPECT_EQ(doc.to_json_utf8(), c.after);
    }
    JsonDocument doc = parsed("{}");
    JsonNodeRecord* created = json_find_or_create_node(doc.get_handle(), u"a.b[2]");
    EXPECT_EQ(created, json_find_node(doc.get_handle(), u"a.b[2]"));
    // A negative index other than the -1 that "[]" gives cannot be created, so resolution fails.
    EXPECT_EQ(json_find_or_create_node(doc.get_handle(), u"n[-2]"), nullptr);
}

TEST(JsonPathText, ReadResolutionNeverChangesTheTree) {
    JsonDocument doc = parsed(R"({"b":1,"a":{"c":[10,20]}})");
    EXPECT_EQ(json_find_node(doc.get_handle(), u"x.y"), nullptr);
    EXPECT_EQ(json_find_node(doc.get_handle(), u"a.c[5]"), nullptr);
    EXPECT_EQ(json_find_node(doc.get_handle(), u"b.c"), nullptr);
    EXPECT_EQ(json_find_node(doc.get_handle(), u""), doc.get_handle());
    // An index step on an object picks the member by position: [1] is "a" here.
    EXPECT_EQ(compact(json_find_node(doc.get_handle(), u"[1].c[1]")), "20");
    EXPECT_EQ(doc.to_json_utf8(), R"({"b":1,"a":{"c":[10,20]}})");
    // The empty path finds the root itself, yet json_path_exists treats it as not existing.
    EXPECT_FALSE(json_path_exists(doc.get_handle(), u""));
    EXPECT_TRUE(json_path_exists(doc.get_handle(), u"a.c[0]"));
    EXPECT_FALSE(json_path_exists(doc.get_handle(), u"a.c[2]"));
}

TEST(JsonTree, NumberTextsFollowTheValue) {
    JsonNodeRecord* node = json_new_null_node();
    const std::vector<std::pair<double, std::u16string>> doubles = {{0.1, u"0.1"},
                                                                    {100.0, u"100"},
                                                                    {1.0 / 3, u"0.3333333333333"},
                                                                    {-2.5e-20, u"-2.5e-20"},
                                                                    {1e21, u"1e+21"}};
    for (const auto& [value, text] : doubles) {
        json_set_double(node, value);
        EXPECT_EQ(json_utf8_of(node->text()), json_utf8_of(text));
    }
    json_set_int(node, -5);
    EXPECT_EQ(node->type, kJsonInt64);
    EXPECT_EQ(json_utf8_of(node->text()), "-5");
    json_set_int64(node, INT64_MIN);
    EXPECT_EQ(json_utf8_of(node->text()), "-9223372036854775808");
    json_free_node(node);
}

TEST(JsonTree, DeepCopyKeepsOrderAndRemakesNumberTexts) {
    JsonDocument doc = parsed(R"({"z":2.50,"a":[3.14159265358979,true,"s",null,{}],"m":7})");
    JsonNodeRecord* copy = json_deep_copy(doc.get_handle());
    // The copy rewrites number texts from their values: 2.50 becomes 2.5, and 3.14159265358979
    // rounded to 13 significant digits is 3.141592653590, whose trailing zero is dropped.
    EXPECT_EQ(compact(copy), R"({"z":2.5,"a":[3.14159265359,true,"s",null,{}],"m":7})");
    // A copy is detached: not marked as a root and without a parent, while its children point at
    // the copy.
    EXPECT_FALSE(copy->is_root);
    EXPECT_EQ(copy->parent, nullptr);
    EXPECT_EQ(json_child_at(copy, 1)->parent, copy);
    json_free_node(copy);
}

TEST(JsonTree, SetElementPadsWithNulls) {
    JsonNodeRecord* array = json_new_array_node();
    EXPECT_TRUE(json_set_element(array, 2, json_new_int64_node(7)));
    EXPECT_EQ(compact(array), "[null,null,7]");
    EXPECT_TRUE(json_set_element(array, 0, json_new_bool_node(true)));
    EXPECT_EQ(compact(array), "[true,null,7]");
    JsonNodeRecord* orphan = json_new_null_node();
    // A rejected index leaves the node with the caller, so the test frees it itself.
    EXPECT_FALSE(json_set_element(array, -1, orphan));
    json_free_node(orphan);
    // With three elements, index 3 is past the end and removal fails.
    EXPECT_FALSE(json_remove_element(array, 3));
    EXPECT_TRUE(json_remove_element(array, 1));
    EXPECT_EQ(compact(array), "[true,7]");
    json_free_node(array);
}

}  // namespace
}  // namespace quarvel

#include "toolkit/json/json_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "json_test_support.h"
#include "toolkit/json/json_tree.h"

namespace quarvel {
namespace {

using namespace json_test;

const std::string kNulPair(2, '\0');

// A small search answer as the music service sends it.
class JsonNodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(doc.parse_utf8(
            R"({"result":{"songs":[{"id":347230,"name":"海阔天空","ar":[{"id":11127,"name":"Beyond"}],)"
            R"("fee":8,"dt":326000.0,"vip":true},{"id":2,"name":"B","ar":[],"fee":0}],"songCount":2},)"
            R"("code":200})"));
    }
    JsonDocument doc;
};

TEST_F(JsonNodeTest, ReadsValuesByPathInEveryEncoding) {
    EXPECT_EQ(doc.get_count_utf16(), 2);
    EXPECT_EQ(doc.get_count_utf16(U("result.songs")), 2);
    EXPECT_EQ(S(doc.get_text_utf16(U("result.songs[0].name"))), "海阔天空");
    EXPECT_EQ(doc.get_text_gbk("result.songs[0].name"), "\xBA\xA3\xC0\xAB\xCC\xEC\xBF\xD5");
    EXPECT_EQ(doc.get_text_gbk("result.songs[0].ar[0].name"), "Beyond");
    EXPECT_EQ(doc.get_int_gbk("result.songs[0].id"), 347230);
    EXPECT_EQ(S(doc.get_text_utf16(U("result.songs[0].id"))), "347230");
    EXPECT_EQ(doc.get_type_gbk("result.songs[0].dt"), kJsonDouble);
    EXPECT_EQ(doc.get_int64_gbk("result.songs[0].dt"), 326000);
    EXPECT_EQ(doc.get_text_gbk("result.songs[0].vip"), "true");
    EXPECT_EQ(doc.get_type_gbk("missing"), -1);
    EXPECT_EQ(doc.get_text_utf16(U("result.songs[9].name")), kNulPair);
    EXPECT_EQ(doc.get_text_gbk("result.songs[9].name"), "");
    EXPECT_EQ(doc.get_text_utf16(U("result")), kNulPair);
    EXPECT_EQ(doc.get_text_gbk("result.songs"), "");
    EXPECT_EQ(doc.get_number_text_utf16(U("result.songs[0].name")), kNulPair);
    EXPECT_TRUE(doc.exists_gbk("result.songs[1].ar"));
    EXPECT_FALSE(doc.exists_gbk("result.songs[1].ar[0]"));
    EXPECT_FALSE(doc.exists_utf16(""));
    EXPECT_EQ(S(doc.get_key_utf16(U("result.songs[0].fee"))), "fee");
    EXPECT_EQ(doc.get_key_utf16(U("result.songs[0]")), kNulPair);
    EXPECT_EQ(doc.get_parent_gbk("result.songs[0]").get_handle(),
              doc.get_node_gbk("result.songs").get_handle());
    EXPECT_FALSE(doc.get_parent_gbk().is_valid());
    EXPECT_EQ(doc.get_member_gbk("result", "songCount").get_int_gbk(), 2);
    EXPECT_FALSE(doc.get_member_gbk("code", "x").is_valid());
    // A handle reads relative to its own node.
    JsonNode song = doc.get_element_gbk("result.songs", 0);
    EXPECT_EQ(song.get_text_gbk("ar[0].name"), "Beyond");
    EXPECT_EQ(song.copy().get_int_gbk("fee"), 8);
}

TEST(JsonNodeConversions, TypedGettersFollowTheConversionTable) {
    JsonDocument doc =
        parsed(R"({"small":1e-8,"tiny":2e-7,"two32":4294967296,"neg":-2.9,"s1":"12abc","s2":"abc",)"
               R"("big":1e10,"wrap":4294967297,"full":"１２.５","blank":" 3.5","t":true,"f":false,)"
               R"("n":null,"o":{},"a":[]})");
    EXPECT_FALSE(doc.get_bool_gbk("small"));
    EXPECT_TRUE(doc.get_bool_gbk("tiny"));
    EXPECT_FALSE(doc.get_bool_gbk("two32"));
    EXPECT_TRUE(doc.get_bool_gbk("t"));
    EXPECT_FALSE(doc.get_bool_gbk("s1"));
    EXPECT_EQ(doc.get_int_gbk("neg"), -2);
    EXPECT_EQ(doc.get_int_gbk("s1"), 12);
    EXPECT_EQ(doc.get_int64_gbk("s1"), 12);
    EXPECT_EQ(doc.get_int_gbk("s2"), 0);
    EXPECT_EQ(doc.get_int64_gbk("big"), 10000000000);
    EXPECT_EQ(doc.get_int_gbk("big"), 1410065408);  // low 32 bits
    EXPECT_EQ(doc.get_int_gbk("wrap"), 1);
    EXPECT_DOUBLE_EQ(doc.get_double_gbk("full"), 12.5);
    EXPECT_DOUBLE_EQ(doc.get_double_gbk("blank"), 3.5);
    EXPECT_DOUBLE_EQ(doc.get_double_gbk("wrap"), 4294967297.0);
    EXPECT_EQ(doc.get_int_gbk("t"), 1);
    EXPECT_DOUBLE_EQ(doc.get_double_gbk("f"), 0);
    EXPECT_EQ(doc.get_text_gbk("f"), "false");
    for (const char* path : {"n", "o", "a", "missing"}) {
        EXPECT_FALSE(doc.get_bool_gbk(path));
        EXPECT_EQ(doc.get_int_gbk(path), 0);
        EXPECT_EQ(doc.get_int64_gbk(path), 0);
        EXPECT_EQ(doc.get_double_gbk(path), 0);
        EXPECT_EQ(doc.get_text_gbk(path), "");
        EXPECT_EQ(doc.get_number_text_gbk(path), "");
    }
}

TEST(JsonNodeConversions, NonFiniteDoublesGiveDefinedIntegers) {
    JsonDocument doc;
    doc.load_utf16();
    doc.set_double_gbk("nan", std::numeric_limits<double>::quiet_NaN());
    doc.set_double_gbk("inf", std::numeric_limits<double>::infinity());
    doc.set_double_gbk("-inf", -std::numeric_limits<double>::infinity());
    doc.set_double_gbk("huge", 1e300);
    doc.set_string_gbk("hugetext", "1e400");
    EXPECT_EQ(doc.get_int64_gbk("nan"), 0);
    EXPECT_EQ(doc.get_int_gbk("nan"), 0);
    EXPECT_EQ(doc.get_int64_gbk("inf"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(doc.get_int64_gbk("-inf"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(doc.get_int64_gbk("huge"), std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(std::isinf(doc.get_double_gbk("hugetext")));
    EXPECT_EQ(doc.get_int_gbk("-inf"), 0);
}

TEST(JsonNodeWrites, SettersCreateTheirPath) {
    JsonDocument doc;
    doc.load_utf16();
    EXPECT_TRUE(doc.set_double_gbk("a.d", 3));
    EXPECT_TRUE(doc.set_int_gbk("a.i", -5));
    EXPECT_TRUE(doc.set_int64_utf16(U("a.l"), 1LL << 40));
    EXPECT_TRUE(doc.set_bool_gbk("a.b", true));
    EXPECT_TRUE(doc.set_null_gbk("a.n"));
    EXPECT_TRUE(doc.set_string_gbk("s[1]", "\xD6\xD0"));  // 中 in GBK
    EXPECT_TRUE(doc.set_string_utf16(U("u"), U("文")));
    EXPECT_TRUE(doc.make_array_gbk("arr"));
    EXPECT_TRUE(doc.make_object_gbk("obj"));
    EXPECT_EQ(doc.to_json_utf8(),
              R"({"a":{"d":3,"i":-5,"l":1099511627776,"b":true,"n":null},"s":[null,"中"],)"
              R"("u":"文","arr":[],"obj":{}})");
    EXPECT_EQ(doc.get_type_gbk("a.i"), kJsonInt64);
    EXPECT_TRUE(doc.set_json_gbk("obj", "{\"x\":[1,{\"y\":\"\xD6\xD0\"}]}"));
    EXPECT_EQ(doc.to_json_utf8("obj"), R"({"x":[1,{"y":"中"}]})");
    EXPECT_FALSE(doc.set_json_utf16(U("obj"), U("{bad")));
    EXPECT_EQ(doc.get_type_gbk("obj"), kJsonNull);
    doc.reset_gbk("a");
    EXPECT_EQ(doc.get_type_gbk("a"), kJsonNull);
    EXPECT_TRUE(doc.remove_member_gbk("", "a"));
    EXPECT_FALSE(doc.remove_member_gbk("", "a"));
    EXPECT_TRUE(doc.remove_element_utf16(U("s"), 0));
    EXPECT_FALSE(doc.remove_element_utf16(U("s"), 1));
    EXPECT_EQ(doc.to_json_utf8(), R"({"s":["中"],"u":"文","arr":[],"obj":null})");
    EXPECT_FALSE(JsonNode().set_int_gbk("x", 1));
}

TEST(JsonNodeWrites, NewNodeFamilyPlacesNodesOfEachType) {
    JsonDocument doc = parsed(R"({"list":"text","o":{"k":1}})");
    EXPECT_TRUE(doc.append_new_gbk("list", kJsonObject).is_valid());
    EXPECT_EQ(doc.to_json_utf8("list"), "[{}]");
    EXPECT_FALSE(doc.insert_new_gbk("list", 5).is_valid());
    EXPECT_EQ(doc.get_count_gbk("list"), 1);
    EXPECT_TRUE(doc.insert_new_utf16(U("list"), 0, kJsonBool).is_valid());
    EXPECT_FALSE(doc.insert_member_new_gbk("o", 5, "new").is_valid());
    EXPECT_FALSE(doc.exists_gbk("o.new"));
    EXPECT_TRUE(doc.insert_member_new_gbk("o", 0, "first", kJsonArray).is_valid());
    EXPECT_TRUE(doc.insert_member_new_gbk("o", 99, "k", kJsonString).is_valid());  // in place
    JsonNode member = doc.set_member_new_utf16(U("o"), U("last"), kJsonDouble);
    EXPECT_EQ(doc.to_json_utf8(), R"({"list":[false,{}],"o":{"first":[],"k":"","last":0}})");
    EXPECT_TRUE(member.set_int_gbk({}, 4));
    EXPECT_EQ(doc.get_int_gbk("o.last"), 4);
    EXPECT_FALSE(doc.set_member_new_gbk("o", "bad", 9).is_valid());
    EXPECT_FALSE(JsonNode().append_new_gbk().is_valid());
    JsonNodeRecord* fresh = doc.new_node(kJsonInt64);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(json_utf8_of(fresh->text()), "0");
    json_free_node(fresh);
    EXPECT_EQ(JsonNode().new_node(kJsonNull), nullptr);
}

TEST(JsonNodeWrites, CopyFamilyChecksInItsOwnOrder) {
    JsonDocument doc = parsed(R"({"arr":["a","b"]})");
    JsonDocument source = parsed(R"({"v":{"x":1}})");
    JsonNode other = source.get_node_gbk("v");
    EXPECT_TRUE(doc.set_element_copy_gbk("arr", 5, other));
    EXPECT_EQ(doc.to_json_utf8("arr"), R"(["a","b",null,null,null,{"x":1}])");
    EXPECT_TRUE(doc.set_element_copy_gbk("arr", 1, other));
    EXPECT_EQ(doc.get_count_gbk("arr"), 6);
    EXPECT_EQ(doc.to_json_utf8("arr[1]"), R"({"x":1})");
    EXPECT_TRUE(doc.set_member_copy_gbk("m", "k", other));
    EXPECT_TRUE(doc.put_member_copy_utf16(U("m"), U("j"), other));
    EXPECT_TRUE(doc.append_copy_gbk("list", other));
    EXPECT_EQ(doc.to_json_utf8("m"), R"({"k":{"x":1},"j":{"x":1}})");
    EXPECT_EQ(doc.to_json_utf8("list"), R"([{"x":1}])");
    // The copies are independent of their source.
    source.set_int_gbk("v.x", 2);
    EXPECT_EQ(doc.get_int_gbk("m.k.x"), 1);

    JsonNode empty;
    EXPECT_TRUE(empty.set_member_copy_gbk("a", "b", other));
    EXPECT_TRUE(empty.append_copy_gbk("a", other));
    EXPECT_FALSE(empty.put_member_copy_gbk("a", "b", other));
    EXPECT_FALSE(empty.set_element_copy_gbk("a", 0, other));
    for (auto op : {&JsonNode::set_member_copy_gbk, &JsonNode::put_member_copy_gbk}) {
        EXPECT_FALSE((doc.*op)("m", "z", empty));
    }
    EXPECT_FALSE(doc.append_copy_gbk("list", empty));
    EXPECT_FALSE(doc.set_element_copy_gbk("list", 0, empty));
    EXPECT_FALSE(doc.exists_gbk("m.z"));
}

TEST(JsonNodeWrites, KeysAndChildrenListsAreReplacedOnlyWhenTheySay) {
    JsonDocument doc = parsed(R"({"o":{"b":1,"中":2},"e":{},"a":[],"l":[1,2]})");
    std::vector<Bytes> keys_u = {U("old")};
    EXPECT_EQ(doc.get_keys_utf16(U("o"), keys_u), 2);
    ASSERT_EQ(keys_u.size(), 2u);
    EXPECT_EQ(S(keys_u[1]), "中");
    std::vector<std::string> keys_g = {"old"};
    EXPECT_EQ(doc.get_keys_gbk("o", keys_g), 2);
    EXPECT_EQ(keys_g, (std::vector<std::string>{"b", "\xD6\xD0"}));
    EXPECT_EQ(doc.get_keys_gbk("e", keys_g), 0);
    EXPECT_TRUE(keys_g.empty());
    keys_g = {"old"};
    EXPECT_EQ(doc.get_keys_gbk("l", keys_g), 0);
    EXPECT_EQ(keys_g.size(), 1u);

    std::vector<JsonNode> children(3);
    EXPECT_EQ(doc.get_children_gbk("a", children), 0);
    EXPECT_EQ(children.size(), 3u);
    EXPECT_EQ(doc.get_children_utf16(U("l"), children), 2);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[1].get_int_gbk(), 2);
}

TEST(JsonNodeOrder, SortsMembersAndChildren) {
    JsonDocument doc = parsed(R"({"b":1,"a":2,"B":3,"c":4})");
    EXPECT_EQ(doc.get_element_gbk({}, 1).get_int_gbk(), 2);
    EXPECT_TRUE(doc.sort_members_gbk());
    EXPECT_EQ(doc.to_json_utf8(), R"({"a":2,"b":1,"B":3,"c":4})");
    EXPECT_EQ(doc.get_element_gbk({}, 0).get_int_gbk(), 2);
    EXPECT_TRUE(doc.sort_members_utf16({}, 1));
    EXPECT_EQ(doc.to_json_utf8(), R"({"c":4,"B":3,"b":1,"a":2})");
    EXPECT_TRUE(doc.sort_members_gbk({}, 2));
    EXPECT_EQ(doc.get_element_gbk({}, 0).get_int_gbk(), 2);
    // Lookup by key still works after the order changed.
    EXPECT_EQ(doc.get_int_gbk("c"), 4);
    EXPECT_FALSE(doc.sort_members_gbk("a"));

    JsonDocument list = parsed("[5,3,9,1,7,3]");
    list.sort_with_callback_gbk(
        {},
        [](JsonNodeRecord* a, JsonNodeRecord* b, std::intptr_t descending) {
            const auto x = JsonNode(a).get_int64_gbk(), y = JsonNode(b).get_int64_gbk();
            const int order = x < y ? -1 : (x > y ? 1 : 0);
            return descending ? -order : order;
        },
        1);
    EXPECT_EQ(list.to_json_utf8(), "[9,7,5,3,3,1]");
}

TEST(JsonNodeMerge, MergesObjectsMemberByMember) {
    const char* target = R"({"a":{"y":0},"b":1,"c":3})";
    const char* source = R"({"a":{"x":1},"b":2})";
    JsonDocument without = parsed(target);
    EXPECT_TRUE(without.merge_json_gbk({}, source));
    EXPECT_EQ(without.to_json_utf8(), R"({"a":{"y":0},"b":2,"c":3})");
    JsonDocument with = parsed(target);
    EXPECT_TRUE(with.merge_json_utf16({}, U(source), 1, true));
    EXPECT_EQ(with.to_json_utf8(), R"({"a":{"y":0,"x":1},"b":2,"c":3})");

    EXPECT_TRUE(with.merge_json_gbk({}, "{}"));
    EXPECT_FALSE(with.merge_json_gbk({}, "[1]"));
    EXPECT_FALSE(with.merge_json_gbk({}, "{bad"));
    EXPECT_EQ(with.to_json_utf8(), R"({"a":{"y":0,"x":1},"b":2,"c":3})");
    // A non-object text at a member replaces its value, in its place.
    EXPECT_TRUE(with.merge_json_gbk("a", "[1]"));
    EXPECT_EQ(with.to_json_utf8(), R"({"a":[1],"b":2,"c":3})");
    EXPECT_FALSE(with.merge_json_gbk("a[0]", "2"));

    JsonDocument other = parsed(R"({"b":9,"d":[1]})");
    EXPECT_TRUE(with.merge_object("c", other));
    EXPECT_EQ(with.to_json_utf8("c"), R"({"b":9,"d":[1]})");
    EXPECT_TRUE(with.append_array("a", parsed("[2,3]")));
    EXPECT_EQ(with.to_json_utf8("a"), "[1,2,3]");
    EXPECT_FALSE(with.append_array("a", other));
    EXPECT_FALSE(with.merge_object("a", parsed("[1]")));
    EXPECT_FALSE(with.merge_object("a", JsonNode()));
}

TEST(JsonNodeExchange, SwapKeepsKeysAndReparentsChildren) {
    JsonDocument doc = parsed(R"({"a":[1,2],"b":{"c":3}})");
    JsonNode b = doc.get_member_gbk({}, "b");
    EXPECT_TRUE(doc.swap("a", b));
    EXPECT_EQ(doc.to_json_utf8(), R"({"a":{"c":3},"b":[1,2]})");
    EXPECT_EQ(doc.get_parent_gbk("a.c").get_handle(), doc.get_node_gbk("a").get_handle());
    EXPECT_EQ(doc.get_parent_gbk("b[1]").get_handle(), b.get_handle());
    EXPECT_TRUE(doc.remove_element_gbk("b", 0));
    EXPECT_TRUE(doc.set_int_gbk("a.d", 4));
    EXPECT_EQ(doc.to_json_utf8(), R"({"a":{"c":3,"d":4},"b":[2]})");
    EXPECT_FALSE(doc.swap("a", doc.get_node_gbk("a.c")));  // a descendant
    EXPECT_FALSE(doc.get_node_gbk("a.c").swap({}, doc.get_node_gbk("a")));
    EXPECT_FALSE(doc.swap("a", doc));  // a root with a member
    EXPECT_FALSE(doc.swap("a", JsonNode()));
    JsonDocument other = parsed("[7]");
    EXPECT_TRUE(doc.swap({}, other));  // two roots
    EXPECT_EQ(doc.to_json_utf8(), "[7]");
    EXPECT_EQ(other.to_json_utf8(), R"({"a":{"c":3,"d":4},"b":[2]})");
    EXPECT_EQ(other.get_parent_gbk("a").get_handle(), other.get_handle());
}

TEST(JsonNodeExchange, AssignTakesACopyEvenFromInsideTheTarget) {
    JsonDocument doc = parsed(R"({"a":{"b":{"c":[1,{"d":2}]}},"s":"x"})");
    EXPECT_TRUE(doc.assign_gbk("a", doc.get_node_gbk("a.b.c")));
    EXPECT_EQ(doc.to_json_utf8(), R"({"a":[1,{"d":2}],"s":"x"})");
    EXPECT_TRUE(doc.assign_gbk("a", doc.get_node_gbk("a")));
    EXPECT_EQ(doc.to_json_utf8(), R"({"a":[1,{"d":2}],"s":"x"})");
    EXPECT_TRUE(doc.assign_gbk({}, doc.get_node_gbk("a[1]")));
    EXPECT_EQ(doc.to_json_utf8(), R"({"d":2})");
    EXPECT_TRUE(doc.get_parent_gbk("d").get_handle() == doc.get_handle());
    EXPECT_FALSE(doc.assign_gbk("x", JsonNode()));
    EXPECT_FALSE(doc.exists_gbk("x"));
    // Appending or merging a container into itself copies what it held before.
    JsonDocument list = parsed(R"({"l":[1,2],"o":{"k":{"j":1}}})");
    EXPECT_TRUE(list.append_array("l", list.get_node_gbk("l")));
    EXPECT_EQ(list.to_json_utf8("l"), "[1,2,1,2]");
    EXPECT_TRUE(list.merge_object("o.k", list.get_node_gbk("o")));
    EXPECT_EQ(list.to_json_utf8("o"), R"({"k":{"j":1,"k":{"j":1}}})");
    EXPECT_TRUE(list.set_member_copy_gbk("o.k.k.j", "again", list.get_node_gbk("o.k")));
    EXPECT_EQ(list.to_json_utf8("o.k.k.j"), R"({"again":{"j":1,"k":{"j":1}}})");
}

// Large objects are looked up through a key index made on the first lookup; every change of
// their members (a replaced value, a new key, a removal, an insertion, a sort) keeps lookups
// right.
TEST(JsonNodeWrites, LargeObjectsAreFoundAfterEveryChange) {
    std::string text = "{";
    std::map<std::string, int> model;
    for (int i = 0; i < 40; ++i) {
        const std::string key = std::string("k") + std::to_string(i);
        if (i) text += ',';
        text += '"' + key + "\":" + std::to_string(i);
        model[key] = i;
    }
    JsonDocument doc = parsed(text + "}");
    const auto check = [&](const char* after) {
        EXPECT_EQ(doc.get_count_gbk(), static_cast<int>(model.size())) << after;
        for (const auto& [key, value] : model) EXPECT_EQ(doc.get_int_gbk(key), value) << after;
        EXPECT_EQ(doc.get_type_gbk("absent"), -1) << after;
    };
    check("the parse");
    EXPECT_TRUE(doc.set_int_gbk("k7", 700));
    model["k7"] = 700;
    check("a replaced value");
    EXPECT_TRUE(doc.set_int_gbk("new", 41));
    model["new"] = 41;
    check("a new key");
    EXPECT_TRUE(doc.remove_member_gbk({}, "k3"));
    model.erase("k3");
    check("a removal");
    EXPECT_TRUE(doc.insert_member_new_gbk({}, 0, "first", kJsonInt64).set_int_gbk({}, -1));
    model["first"] = -1;
    check("an insertion");
    EXPECT_TRUE(doc.sort_members_gbk({}, 1));
    check("a sort");
    EXPECT_EQ(doc.get_element_gbk({}, 0).get_key_gbk(), "new");
    doc.sort_with_callback_gbk({}, [](JsonNodeRecord* a, JsonNodeRecord* b, std::intptr_t) {
        return a->integer() < b->integer() ? -1 : 1;
    });
    check("a sort by value");
    EXPECT_EQ(doc.get_element_gbk({}, 0).get_key_gbk(), "first");
}

}  // namespace
}  // namespace quarvel

/*
 * Tests JsonNode, the path-addressed handle through which a JsonDocument reads and changes its
 * tree. Paths join keys with dots and array indexes in brackets, and an empty path means the
 * handle's own node. Every operation has a GBK and a UTF-16 form, and a table-driven test checks
 * that each pair gives the same result and leaves the same tree. The other tests pin the typed
 * getters' conversions, setters that create their own path, the new-node and copy families with
 * their empty-handle cases, key and children lists, sorting, merging, swapping and assigning. A
 * last test checks that large objects are still found after every kind of change.
 */
#include "toolkit/json/json_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "json_test_support.h"
#include "toolkit/json/json_tree.h"

namespace quarvel {
namespace {

using namespace json_test;

// An empty or missing UTF-16 text comes back as just its NUL terminator unit.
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
    // The root object holds two members, result and code.
    EXPECT_EQ(doc.get_count_utf16(), 2);
    EXPECT_EQ(doc.get_count_utf16(U("result.songs")), 2);
    EXPECT_EQ(S(doc.get_text_utf16(U("result.songs[0].name"))), "海阔天空");
    // The same name returned as GBK bytes.
    EXPECT_EQ(doc.get_text_gbk("result.songs[0].name"), "\xBA\xA3\xC0\xAB\xCC\xEC\xBF\xD5");
    EXPECT_EQ(doc.get_text_gbk("result.songs[0].ar[0].name"), "Beyond");
    EXPECT_EQ(doc.get_int_gbk("result.songs[0].id"), 347230);
    // A number read as text gives its digits.
    EXPECT_EQ(S(doc.get_text_utf16(U("result.songs[0].id"))), "347230");
    EXPECT_EQ(doc.get_type_gbk("result.songs[0].dt"), kJsonDouble);
    // dt was written with a decimal point, so it is stored as a double, and the int64 getter cuts
    // it to 326000.
    EXPECT_EQ(doc.get_int64_gbk("result.songs[0].dt"), 326000);
    EXPECT_EQ(doc.get_text_gbk("result.songs[0].vip"), "true");
    // A missing path reports type -1, which is kept apart from a present null value.
    EXPECT_EQ(doc.get_type_gbk("missing"), -1);
    // An index past the end reads as empty text in either encoding.
    EXPECT_EQ(doc.get_text_utf16(U("result.songs[9].name")), kNulPair);
    EXPECT_EQ(doc.get_text_gbk("result.songs[9].name"), "");
    // Objects and arrays have no text of their own, so both read as empty.
    EXPECT_EQ(doc.get_text_utf16(U("result")), kNulPair);
    EXPECT_EQ(doc.get_text_gbk("result.songs"), "");
    // Number text exists only for numbers, so a string gives an empty result.
    EXPECT_EQ(doc.get_number_text_utf16(U("result.songs[0].name")), kNulPair);
    EXPECT_TRUE(doc.exists_gbk("result.songs[1].ar"));
    // The empty ar array exists, but its element 0 does not.
    EXPECT_FALSE(doc.exists_gbk("result.songs[1].ar[0]"));
    // Given as zero bytes with no NUL pair, this path is reported as not existing.
    EXPECT_FALSE(doc.exists_utf16(""));
    EXPECT_EQ(S(doc.get_key_utf16(U("result.songs[0].fee"))), "fee");
    // An array element has no key, so the key reads as empty.
    EXPECT_EQ(doc.get_key_utf16(U("result.songs[0]")), kNulPair);
    EXPECT_EQ(doc.get_parent_gbk("result.songs[0]").get_handle(),
              doc.get_node_gbk("result.songs").get_handle());
    // The root has no parent, so the handle is invalid.
    EXPECT_FALSE(doc.get_parent_gbk().is_valid());
    EXPECT_EQ(doc.get_member_gbk("result", "songCount").get_int_gbk(), 2);
    // A number has no members, so the member lookup gives an invalid handle.
    EXPECT_FALSE(doc.get_member_gbk("code", "x").is_valid());
    // A handle reads relative to its own node.
    JsonNode song = doc.get_element_gbk("result.songs", 0);
    EXPECT_EQ(song.get_text_gbk("ar[0].name"), "Beyond");
    // A copied handle refers to the same node and reads the same values.
    EXPECT_EQ(song.copy().get_int_gbk("fee"), 8);
}

// The two names of a pair are one operation in two encodings: each pair run with the same
// non-ASCII paths, keys and texts, once as GBK and once as UTF-16, gives the result the table
// names (read back as UTF-8) and leaves the same tree. A name wired to the other encoding finds
// nothing under a non-ASCII path.
struct PairCase {
    // Label printed with any failing expectation.
    const char* name;
    std::string expected;  // the result of either, read as UTF-8
    // Runs the GBK form of the operation on its own fresh document and returns its result as
    // UTF-8.
    std::function<std::string(JsonDocument&)> gbk;
    // Runs the UTF-16 form of the same operation on a second fresh document.
    std::function<std::string(JsonDocument&)> utf16;
};

// GBK text of UTF-8 text, and a GBK result read back as UTF-8.
std::string G(std::string_view utf8) {
    // Turns a UTF-8 literal into the GBK text that the _gbk calls expect.
    return utf8_to_gbk(utf8);
}
std::string from_gbk(std::string_view gbk) {
    // Turns a GBK result back into UTF-8 so that it can be compared with the table.
    return gbk_to_utf8(gbk);
}

std::string flag(bool value) {
    return value ? "true" : "false";
}

TEST(JsonNodePairs, BothEncodingsOfEachPairDoTheSame) {
    const char* const kTree =
        R"({"中":{"键":"文","n":1.5,"b":true,"i":7,"数":[3,1,2]},"表":[1,"二",null]})";
    JsonDocument source = parsed(R"({"源":["值"]})");
    const JsonNode other = source.get_node_gbk(G("源"));
    // Orders two records by the difference of their int64 values, narrowed to int; the third
    // argument is unused.
    const auto by_int = [](JsonNodeRecord* a, JsonNodeRecord* b, std::intptr_t) {
        return static_cast<int>(JsonNode(a).get_int64_gbk() - JsonNode(b).get_int64_gbk());
    };
    const std::vector<PairCase> cases = {
        {"to_json",
         "{\r\n\t\"键\":\"文\",\r\n\t\"n\":1.5,\r\n\t\"b\":true,\r\n\t\"i\":7,\r\n\t\"数\":[3,1,2]"
         "\r\n}",
         [](JsonDocument& d) { return from_gbk(d.to_json_gbk(G("中"), true)); },
         [](JsonDocument& d) { return S(d.to_json_utf16(U("中"), true)); }},
        {"get_type", "4",
         [](JsonDocument& d) { return std::to_string(d.get_type_gbk(G("中.键"))); },
         [](JsonDocument& d) { return std::to_string(d.get_type_utf16(U("中.键"))); }},
        {"get_parent", "[3,1,2]",
         [](JsonDocument& d) { return json_of(d.get_parent_gbk(G("中.数[0]"))); },
         [](JsonDocument& d) { return json_of(d.get_parent_utf16(U("中.数[0]"))); }},
        {"get_count", "5", [](JsonDocument& d) { return std::to_string(d.get_count_gbk(G("中"))); },
         [](JsonDocument& d) { return std::to_string(d.get_count_utf16(U("中"))); }},
        {"get_member", R"("文")",
         [](JsonDocument& d) { return json_of(d.get_member_gbk(G("中"), G("键"))); },
         [](JsonDocument& d) { return json_of(d.get_member_utf16(U("中"), U("键"))); }},
        {"get_key", "键", [](JsonDocument& d) { return from_gbk(d.get_key_gbk(G("中.键"))); },
         [](JsonDocument& d) { return S(d.get_key_utf16(U("中.键"))); }},
        {"get_element", R"("二")",
         [](JsonDocument& d) { return json_of(d.get_element_gbk(G("表"), 1)); },
         [](JsonDocument& d) { return json_of(d.get_element_utf16(U("表"), 1)); }},
        {"exists", "true", [](JsonDocument& d) { return flag(d.exists_gbk(G("中.数[2]"))); },
         [](JsonDocument& d) { return flag(d.exists_utf16(U("中.数[2]"))); }},
        {"get_number_text", "1.5",
         [](JsonDocument& d) { return from_gbk(d.get_number_text_gbk(G("中.n"))); },
         [](JsonDocument& d) { return S(d.get_number_text_utf16(U("中.n"))); }},
        {"get_text", "二", [](JsonDocument& d) { return from_gbk(d.get_text_gbk(G("表[1]"))); },
         [](JsonDocument& d) { return S(d.get_text_utf16(U("表[1]"))); }},
        {"get_text of nothing", "",
         [](JsonDocument& d) { return from_gbk(d.get_text_gbk(G("无"))); },
         [](JsonDocument& d) { return S(d.get_text_utf16(U("无"))); }},
        {"get_bool", "true", [](JsonDocument& d) { return flag(d.get_bool_gbk(G("中.b"))); },
         [](JsonDocument& d) { return flag(d.get_bool_utf16(U("中.b"))); }},
        {"get_double", "1.500000",
         [](JsonDocument& d) { return std::to_string(d.get_double_gbk(G("中.n"))); },
         [](JsonDocument& d) { return std::to_string(d.get_double_utf16(U("中.n"))); }},
        {"get_int64", "7",
         [](JsonDocument& d) { return std::to_string(d.get_int64_gbk(G("中.i"))); },
         [](JsonDocument& d) { return std::to_string(d.get_int64_utf16(U("中.i"))); }},
        {"get_int", "7", [](JsonDocument& d) { return std::to_string(d.get_int_gbk(G("中.i"))); },
         [](JsonDocument& d) { return std::to_string(d.get_int_utf16(U("中.i"))); }},
        {"get_keys", "5 键 n b i 数",
         [](JsonDocument& d) {
             std::vector<std::string> keys;
             std::string out = std::to_string(d.get_keys_gbk(G("中"), keys));
             for (const std::string& key : keys) out += " " + from_gbk(key);
             return out;
         },
         [](JsonDocument& d) {
             std::vector<Bytes> keys;
             std::string out = std::to_string(d.get_keys_utf16(U("中"), keys));
             for (const Bytes& key : keys) out += " " + S(key);
             return out;
         }},
        {"get_children", R"(3 "二")",
         [](JsonDocument& d) {
             std::vector<JsonNode> children;
             const int count = d.get_children_gbk(G("表"), children);
             return std::to_string(count) + " " + json_of(children.at(1));
         },
         [](JsonDocument& d) {
             std::vector<JsonNode> children;
             const int count = d.get_children_utf16(U("表"), children);
             return std::to_string(count) + " " + json_of(children.at(1));
         }},
        {"remove_member", "true",
         [](JsonDocument& d) { return flag(d.remove_member_gbk(G("中"), G("键"))); },
         [](JsonDocument& d) { return flag(d.remove_member_utf16(U("中"), U("键"))); }},
        {"remove_element", "true",
         [](JsonDocument& d) { return flag(d.remove_element_gbk(G("表"), 1)); },
         [](JsonDocument& d) { return flag(d.remove_element_utf16(U("表"), 1)); }},
        {"reset", "",
         [](JsonDocument& d) {
             // reset returns nothing; its effect is checked by the tree comparison after each
             // case.
             d.reset_gbk(G("中"));
             return std::string();
         },
         [](JsonDocument& d) {
             d.reset_utf16(U("中"));
             return std::string();
         }},
        {"set_member_new", "[]",
         [](JsonDocument& d) {
             return json_of(d.set_member_new_gbk(G("中"), G("新"), kJsonArray));
         },
         [](JsonDocument& d) {
             return json_of(d.set_member_new_utf16(U("中"), U("新"), kJsonArray));
         }},
        {"insert_member_new", "{}",
         [](JsonDocument& d) { return json_of(d.insert_member_new_gbk(G("中"), 1, G("新"), 6)); },
         [](JsonDocument& d) {
             return json_of(d.insert_member_new_utf16(U("中"), 1, U("新"), 6));
         }},
        {"append_new", "false",
         [](JsonDocument& d) { return json_of(d.append_new_gbk(G("表"), kJsonBool)); },
         [](JsonDocument& d) { return json_of(d.append_new_utf16(U("表"), kJsonBool)); }},
        {"insert_new", "0",
         [](JsonDocument& d) { return json_of(d.insert_new_gbk(G("表"), 1, 1)); },
         [](JsonDocument& d) { return json_of(d.insert_new_utf16(U("表"), 1, 1)); }},
        {"set_member_copy", "true",
         [&](JsonDocument& d) { return flag(d.set_member_copy_gbk(G("中"), G("键"), other)); },
         [&](JsonDocument& d) { return flag(d.set_member_copy_utf16(U("中"), U("键"), other)); }},
        {"set_member_copy from an empty handle", "true",
         [&](JsonDocument&) {
             // The document is untouched here; from an empty handle this call succeeds, as
             // append_copy does below, while put_member_copy and set_element_copy fail.
             return flag(JsonNode().set_member_copy_gbk(G("中"), G("键"), other));
         },
         [&](JsonDocument&) {
             return flag(JsonNode().set_member_copy_utf16(U("中"), U("键"), other));
         }},
        {"put_member_copy", "true",
         [&](JsonDocument& d) { return flag(d.put_member_copy_gbk(G("中"), G("新"), other)); },
         [&](JsonDocument& d) { return flag(d.put_member_copy_utf16(U("中"), U("新"), other)); }},
        {"put_member_copy from an empty handle", "false",
         [&](JsonDocument&) {
             return flag(JsonNode().put_member_copy_gbk(G("中"), G("键"), other));
         },
         [&](JsonDocument&) {
             return flag(JsonNode().put_member_copy_utf16(U("中"), U("键"), other));
         }},
        {"append_copy", "true",
         [&](JsonDocument& d) { return flag(d.append_copy_gbk(G("表"), other)); },
         [&](JsonDocument& d) { return flag(d.append_copy_utf16(U("表"), other)); }},
        {"append_copy from an empty handle", "true",
         [&](JsonDocument&) { return flag(JsonNode().append_copy_gbk(G("表"), other)); },
         [&](JsonDocument&) { return flag(JsonNode().append_copy_utf16(U("表"), other)); }},
        {"set_element_copy", "true",
         [&](JsonDocument& d) { return flag(d.set_element_copy_gbk(G("表"), 4, other)); },
         [&](JsonDocument& d) { return flag(d.set_element_copy_utf16(U("表"), 4, other)); }},
        {"set_element_copy from an empty handle", "false",
         [&](JsonDocument&) { return flag(JsonNode().set_element_copy_gbk(G("表"), 0, other)); },
         [&](JsonDocument&) { return flag(JsonNode().set_element_copy_utf16(U("表"), 0, other)); }},
        {"get_node", "null", [](JsonDocument& d) { return json_of(d.get_node_gbk(G("中.新.深"))); },
         [](JsonDocument& d) { return json_of(d.get_node_utf16(U("中.新.深"))); }},
        {"make_object", "true", [](JsonDocument& d) { return flag(d.make_object_gbk(G("表[1]"))); },
         [](JsonDocument& d) { return flag(d.make_object_utf16(U("表[1]"))); }},
        {"make_array", "true", [](JsonDocument& d) { return flag(d.make_array_gbk(G("中.键"))); },
         [](JsonDocument& d) { return flag(d.make_array_utf16(U("中.键"))); }},
        {"set_string", "true",
         [](JsonDocument& d) { return flag(d.set_string_gbk(G("中.键"), G("歌"))); },
         [](JsonDocument& d) { return flag(d.set_string_utf16(U("中.键"), U("歌"))); }},
        {"set_null", "true", [](JsonDocument& d) { return flag(d.set_null_gbk(G("中.键"))); },
         [](JsonDocument& d) { return flag(d.set_null_utf16(U("中.键"))); }},
        {"set_bool", "true", [](JsonDocument& d) { return flag(d.set_bool_gbk(G("中.新"), true)); },
         [](JsonDocument& d) { return flag(d.set_bool_utf16(U("中.新"), true)); }},
        {"set_double", "true",
         [](JsonDocument& d) { return flag(d.set_double_gbk(G("中.新"), 2.5)); },
         [](JsonDocument& d) { return flag(d.set_double_utf16(U("中.新"), 2.5)); }},
        {"set_int64", "true",
         [](JsonDocument& d) { return flag(d.set_int64_gbk(G("中.新"), 1LL << 40)); },
         [](JsonDocument& d) { return flag(d.set_int64_utf16(U("中.新"), 1LL << 40)); }},
        {"set_int", "true", [](JsonDocument& d) { return flag(d.set_int_gbk(G("中.新"), -3)); },
         [](JsonDocument& d) { return flag(d.set_int_utf16(U("中.新"), -3)); }},
        {"set_json", "true",
         [](JsonDocument& d) { return flag(d.set_json_gbk(G("中.新"), G(R"({"歌":[1]})"))); },
         [](JsonDocument& d) { return flag(d.set_json_utf16(U("中.新"), U(R"({"歌":[1]})"))); }},
        {"assign", "true", [&](JsonDocument& d) { return flag(d.assign_gbk(G("中.键"), other)); },
         [&](JsonDocument& d) { return flag(d.assign_utf16(U("中.键"), other)); }},
        {"sort_members", "true",
         [](JsonDocument& d) { return flag(d.sort_members_gbk(G("中"), 1)); },
         [](JsonDocument& d) { return flag(d.sort_members_utf16(U("中"), 1)); }},
        {"sort_with_callback", "",
         [&](JsonDocument& d) {
             d.sort_with_callback_gbk(G("中.数"), by_int);
             return std::string();
         },
         [&](JsonDocument& d) {
             d.sort_with_callback_utf16(U("中.数"), by_int);
             return std::string();
         }},
        {"merge_json", "true",
         [](JsonDocument& d) {
             return flag(d.merge_json_gbk(G("中"), G(R"({"键":"新","加":1})"), 1, true));
         },
         [](JsonDocument& d) {
             return flag(d.merge_json_utf16(U("中"), U(R"({"键":"新","加":1})"), 1, true));
         }},
        {"load", "false -5 8",
         [](JsonDocument& d) {
             int code = 9, position = 9;
             // Both encodings report -5 at position 8. The GBK text has one byte more than the
             // UTF-16 text has units, so the position does not count GBK bytes.
             const bool ok = d.load_gbk(G(R"({"载":[1)"), 1, &code, &position);
             return flag(ok) + " " + std::to_string(code) + " " + std::to_string(position);
         },
         [](JsonDocument& d) {
             int code = 9, position = 9;
             const bool ok = d.load_utf16(U(R"({"载":[1)"), 1, &code, &position);
             return flag(ok) + " " + std::to_string(code) + " " + std::to_string(position);
         }},
        {"parse", "true", [](JsonDocument& d) { return flag(d.parse_gbk(G(R"({"析":"文"})"))); },
         [](JsonDocument& d) { return flag(d.parse_utf16(U(R"({"析":"文"})"))); }},
    };
    // Each case gets two fresh parses of the same tree, one for each encoding.
    for (const PairCase& c : cases) {
        JsonDocument as_gbk = parsed(kTree), as_utf16 = parsed(kTree);
        EXPECT_EQ(c.gbk(as_gbk), c.expected) << c.name << " (GBK)";
        EXPECT_EQ(c.utf16(as_utf16), c.expected) << c.name << " (UTF-16)";
        // Besides equal results, the pair must leave equal trees, which catches a write that
        // landed under a wrongly decoded key.
        EXPECT_EQ(json_of(as_gbk), json_of(as_utf16)) << c.name;
    }
}

TEST(JsonNodeConversions, TypedGettersFollowTheConversionTable) {
    JsonDocument doc =
        parsed(R"({"small":1e-8,"tiny":2e-7,"two32":4294967296,"neg":-2.9,"s1":"12abc","s2":"abc",)"
               R"("big":1e10,"wrap":4294967297,"full":"１２.５","blank":" 3.5","t":true,"f":false,)"
               R"("n":null,"o":{},"a":[]})");
    // As a bool, 1e-8 is false and 2e-7 is true, while 2^32 is false.
    EXPECT_FALSE(doc.get_bool_gbk("small"));
    EXPECT_TRUE(doc.get_bool_gbk("tiny"));
    EXPECT_FALSE(doc.get_bool_gbk("two32"));
    EXPECT_TRUE(doc.get_bool_gbk("t"));
    // The string 12abc reads as false, but as 12 for both integer getters.
    EXPECT_FALSE(doc.get_bool_gbk("s1"));
    // A negative double is cut toward zero, so -2.9 gives -2.
    EXPECT_EQ(doc.get_int_gbk("neg"), -2);
    EXPECT_EQ(doc.get_int_gbk("s1"), 12);
    EXPECT_EQ(doc.get_int64_gbk("s1"), 12);
    EXPECT_EQ(doc.get_int_gbk("s2"), 0);
    EXPECT_EQ(doc.get_int64_gbk("big"), 10000000000);
    EXPECT_EQ(doc.get_int_gbk("big"), 1410065408);  // low 32 bits
    // 2^32 + 1 keeps only its low 32 bits as an int, giving 1, while the double getter returns the
    // whole value.
    EXPECT_EQ(doc.get_int_gbk("wrap"), 1);
    // Full-width digits in a string are read as digits.
    EXPECT_DOUBLE_EQ(doc.get_double_gbk("full"), 12.5);
    // Leading spaces in a numeric string are skipped.
    EXPECT_DOUBLE_EQ(doc.get_double_gbk("blank"), 3.5);
    EXPECT_DOUBLE_EQ(doc.get_double_gbk("wrap"), 4294967297.0);
    // true reads as 1, and false reads as 0.0 or as the text false.
    EXPECT_EQ(doc.get_int_gbk("t"), 1);
    EXPECT_DOUBLE_EQ(doc.get_double_gbk("f"), 0);
    EXPECT_EQ(doc.get_text_gbk("f"), "false");
    // Null, both kinds of container and a missing path all give zero or empty text from every
    // getter.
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
    // Writes through set_double, so each value is stored as a double and is not checked on the way
    // in.
    doc.set_double_gbk("nan", std::numeric_limits<double>::quiet_NaN());
    doc.set_double_gbk("inf", std::numeric_limits<double>::infinity());
    doc.set_double_gbk("-inf", -std::numeric_limits<double>::infinity());
    doc.set_double_gbk("huge", 1e300);
    doc.set_string_gbk("hugetext", "1e400");
    // NaN gives 0, infinities and 1e300 clamp to the int64 limits, and the text 1e400 overflows to
    // infinity as a double.
    EXPECT_EQ(doc.get_int64_gbk("nan"), 0);
    EXPECT_EQ(doc.get_int_gbk("nan"), 0);
    EXPECT_EQ(doc.get_int64_gbk("inf"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(doc.get_int64_gbk("-inf"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(doc.get_int64_gbk("huge"), std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(std::isinf(doc.get_double_gbk("hugetext")));
    // The int getter gives 0 for negative infinity.
    EXPECT_EQ(doc.get_int_gbk("-inf"), 0);
}

TEST(JsonNodeWrites, SettersCreateTheirPath) {
    JsonDocument doc;
    doc.load_utf16();
    // Writing a.d creates the object a first; 3 set as a double still serializes as 3.
    EXPECT_TRUE(doc.set_double_gbk("a.d", 3));
    EXPECT_TRUE(doc.set_int_gbk("a.i", -5));
    EXPECT_TRUE(doc.set_int64_utf16(U("a.l"), 1LL << 40));
    EXPECT_TRUE(doc.set_bool_gbk("a.b", true));
    EXPECT_TRUE(doc.set_null_gbk("a.n"));
    // Index 1 of the new array s is padded with a null at index 0.
    EXPECT_TRUE(doc.set_string_gbk("s[1]", "\xD6\xD0"));  // 中 in GBK
    EXPECT_TRUE(doc.set_string_utf16(U("u"), U("文")));
    EXPECT_TRUE(doc.make_array_gbk("arr"));
    EXPECT_TRUE(doc.make_object_gbk("obj"));
    EXPECT_EQ(doc.to_json_utf8(),
              R"({"a":{"d":3,"i":-5,"l":1099511627776,"b":true,"n":null},"s":[null,"中"],)"
              R"("u":"文","arr":[],"obj":{}})");
    // Integers set through set_int are stored with the int64 type.
    EXPECT_EQ(doc.get_type_gbk("a.i"), kJsonInt64);
    EXPECT_TRUE(doc.set_json_gbk("obj", "{\"x\":[1,{\"y\":\"\xD6\xD0\"}]}"));
    EXPECT_EQ(doc.to_json_utf8("obj"), R"({"x":[1,{"y":"中"}]})");
    // Invalid JSON fails but still leaves a null at obj in place of the earlier object.
    EXPECT_FALSE(doc.set_json_utf16(U("obj"), U("{bad")));
    EXPECT_EQ(doc.get_type_gbk("obj"), kJsonNull);
    // reset keeps the member but turns its value into null.
    doc.reset_gbk("a");
    EXPECT_EQ(doc.get_type_gbk("a"), kJsonNull);
    EXPECT_TRUE(doc.remove_member_gbk("", "a"));
    // The member was already removed, so a second removal fails.
    EXPECT_FALSE(doc.remove_member_gbk("", "a"));
    EXPECT_TRUE(doc.remove_element_utf16(U("s"), 0));
    // Only one element is left after the first removal, so index 1 is out of range.
    EXPECT_FALSE(doc.remove_element_utf16(U("s"), 1));
    EXPECT_EQ(doc.to_json_utf8(), R"({"s":["中"],"u":"文","arr":[],"obj":null})");
    // An empty handle has no tree, so a setter cannot create a path.
    EXPECT_FALSE(JsonNode().set_int_gbk("x", 1));
}

TEST(JsonNodeWrites, NewNodeFamilyPlacesNodesOfEachType) {
    JsonDocument doc = parsed(R"({"list":"text","o":{"k":1}})");
    // Appending to a string member turns it into an array, dropping the text.
    EXPECT_TRUE(doc.append_new_gbk("list", kJsonObject).is_valid());
    EXPECT_EQ(doc.to_json_utf8("list"), "[{}]");
    // Index 5 is past the end of the one-element array, so the insert fails and nothing is added.
    EXPECT_FALSE(doc.insert_new_gbk("list", 5).is_valid());
    EXPECT_EQ(doc.get_count_gbk("list"), 1);
    EXPECT_TRUE(doc.insert_new_utf16(U("list"), 0, kJsonBool).is_valid());
    // A member position past the end fails, and the new key is not created.
    EXPECT_FALSE(doc.insert_member_new_gbk("o", 5, "new").is_valid());
    EXPECT_FALSE(doc.exists_gbk("o.new"));
    EXPECT_TRUE(doc.insert_member_new_gbk("o", 0, "first", kJsonArray).is_valid());
    EXPECT_TRUE(doc.insert_member_new_gbk("o", 99, "k", kJsonString).is_valid());  // in place
    JsonNode member = doc.set_member_new_utf16(U("o"), U("last"), kJsonDouble);
    EXPECT_EQ(doc.to_json_utf8(), R"({"list":[false,{}],"o":{"first":[],"k":"","last":0}})");
    EXPECT_TRUE(member.set_int_gbk({}, 4));
    EXPECT_EQ(doc.get_int_gbk("o.last"), 4);
    // 9 is not accepted as a node type, so no member is made.
    EXPECT_FALSE(doc.set_member_new_gbk("o", "bad", 9).is_valid());
    EXPECT_FALSE(JsonNode().append_new_gbk().is_valid());
    // new_node gives a record outside any tree; the caller frees it with json_free_node.
    JsonNodeRecord* fresh = doc.new_node(kJsonInt64);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(json_utf8_of(fresh->text()), "0");
    json_free_node(fresh);
    // An empty handle has no document, so it makes no record.
    EXPECT_EQ(JsonNode().new_node(kJsonNull), nullptr);
}

TEST(JsonNodeWrites, CopyFamilyChecksInItsOwnOrder) {
    JsonDocument doc = parsed(R"({"arr":["a","b"]})");
    JsonDocument source = parsed(R"({"v":{"x":1}})");
    JsonNode other = source.get_node_gbk("v");
    // Index 5 pads indexes 2 to 4 with nulls before placing the copy.
    EXPECT_TRUE(doc.set_element_copy_gbk("arr", 5, other));
    EXPECT_EQ(doc.to_json_utf8("arr"), R"(["a","b",null,null,null,{"x":1}])");
    // An index inside the array replaces that element, so the count stays at 6.
    EXPECT_TRUE(doc.set_element_copy_gbk("arr", 1, other));
    EXPECT_EQ(doc.get_count_gbk("arr"), 6);
    EXPECT_EQ(doc.to_json_utf8("arr[1]"), R"({"x":1})");
    // The m object and, later, the list array do not exist yet and are created by these calls.
    EXPECT_TRUE(doc.set_member_copy_gbk("m", "k", other));
    EXPECT_TRUE(doc.put_member_copy_utf16(U("m"), U("j"), other));
    EXPECT_TRUE(doc.append_copy_gbk("list", other));
    EXPECT_EQ(doc.to_json_utf8("m"), R"({"k":{"x":1},"j":{"x":1}})");
    EXPECT_EQ(doc.to_json_utf8("list"), R"([{"x":1}])");
    // The copies are independent of their source.
    source.set_int_gbk("v.x", 2);
    // Each target holds its own copy of the source.
    EXPECT_EQ(doc.get_int_gbk("m.k.x"), 1);

    JsonNode empty;
    // On an empty target handle, set_member_copy and append_copy succeed while put_member_copy and
    // set_element_copy fail.
    EXPECT_TRUE(empty.set_member_copy_gbk("a", "b", other));
    EXPECT_TRUE(empty.append_copy_gbk("a", other));
    EXPECT_FALSE(empty.put_member_copy_gbk("a", "b", other));
    EXPECT_FALSE(empty.set_element_copy_gbk("a", 0, other));
    // Both member writers are called through member pointers; an empty source makes each one fail.
    for (auto op : {&JsonNode::set_member_copy_gbk, &JsonNode::put_member_copy_gbk}) {
        EXPECT_FALSE((doc.*op)("m", "z", empty));
    }
    EXPECT_FALSE(doc.append_copy_gbk("list", empty));
    EXPECT_FALSE(doc.set_element_copy_gbk("list", 0, empty));
    // None of the failed copies left the m.z path behind.
    EXPECT_FALSE(doc.exists_gbk("m.z"));
}

TEST(JsonNodeWrites, KeysAndChildrenListsAreReplacedOnlyWhenTheySay) {
    JsonDocument doc = parsed(R"({"o":{"b":1,"中":2},"e":{},"a":[],"l":[1,2]})");
    std::vector<Bytes> keys_u = {U("old")};
    // The earlier entry is dropped and the list is rebuilt from the object's keys.
    EXPECT_EQ(doc.get_keys_utf16(U("o"), keys_u), 2);
    ASSERT_EQ(keys_u.size(), 2u);
    EXPECT_EQ(S(keys_u[1]), "中");
    std::vector<std::string> keys_g = {"old"};
    EXPECT_EQ(doc.get_keys_gbk("o", keys_g), 2);
    EXPECT_EQ(keys_g, (std::vector<std::string>{"b", "\xD6\xD0"}));
    // An object with no keys returns 0 and empties the list.
    EXPECT_EQ(doc.get_keys_gbk("e", keys_g), 0);
    EXPECT_TRUE(keys_g.empty());
    keys_g = {"old"};
    // An array has no keys, so 0 is returned and the list is left as it was.
    EXPECT_EQ(doc.get_keys_gbk("l", keys_g), 0);
    EXPECT_EQ(keys_g.size(), 1u);

    std::vector<JsonNode> children(3);
    // An empty array returns 0 and leaves the three-entry vector untouched.
    EXPECT_EQ(doc.get_children_gbk("a", children), 0);
    EXPECT_EQ(children.size(), 3u);
    // A non-empty array replaces the vector with one handle for each element.
    EXPECT_EQ(doc.get_children_utf16(U("l"), children), 2);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[1].get_int_gbk(), 2);
}

TEST(JsonNodeOrder, SortsMembersAndChildren) {
    JsonDocument doc = parsed(R"({"b":1,"a":2,"B":3,"c":4})");
    // get_element also indexes object members in their current order.
    EXPECT_EQ(doc.get_element_gbk({}, 1).get_int_gbk(), 2);
    EXPECT_TRUE(doc.sort_members_gbk());
    // With no mode, a sorts before b and b before B; mode 1 gives the exact reverse.
    EXPECT_EQ(doc.to_json_utf8(), R"({"a":2,"b":1,"B":3,"c":4})");
    EXPECT_EQ(doc.get_element_gbk({}, 0).get_int_gbk(), 2);
    EXPECT_TRUE(doc.sort_members_utf16({}, 1));
    EXPECT_EQ(doc.to_json_utf8(), R"({"c":4,"B":3,"b":1,"a":2})");
    EXPECT_TRUE(doc.sort_members_gbk({}, 2));
    EXPECT_EQ(doc.get_element_gbk({}, 0).get_int_gbk(), 2);
    // Lookup by key still works after the order changed.
    EXPECT_EQ(doc.get_int_gbk("c"), 4);
    // A number has no members, so sorting it fails.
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
    // Without the flag, b is replaced and c kept, but a keeps only its own member y.
    EXPECT_TRUE(without.merge_json_gbk({}, source));
    EXPECT_EQ(without.to_json_utf8(), R"({"a":{"y":0},"b":2,"c":3})");
    JsonDocument with = parsed(target);
    // With the true argument, nested objects are merged as well, so a gains x next to y.
    EXPECT_TRUE(with.merge_json_utf16({}, U(source), 1, true));
    EXPECT_EQ(with.to_json_utf8(), R"({"a":{"y":0,"x":1},"b":2,"c":3})");

    EXPECT_TRUE(with.merge_json_gbk({}, "{}"));
    // At the root, only an object text merges; an array or invalid text fails and leaves the tree
    // as it was.
    EXPECT_FALSE(with.merge_json_gbk({}, "[1]"));
    EXPECT_FALSE(with.merge_json_gbk({}, "{bad"));
    EXPECT_EQ(with.to_json_utf8(), R"({"a":{"y":0,"x":1},"b":2,"c":3})");
    // A non-object text at a member replaces its value, in its place.
    EXPECT_TRUE(with.merge_json_gbk("a", "[1]"));
    EXPECT_EQ(with.to_json_utf8(), R"({"a":[1],"b":2,"c":3})");
    // Merging a number text into an array element fails.
    EXPECT_FALSE(with.merge_json_gbk("a[0]", "2"));

    JsonDocument other = parsed(R"({"b":9,"d":[1]})");
    // merge_object turns the number at c into a copy of the other document's object.
    EXPECT_TRUE(with.merge_object("c", other));
    EXPECT_EQ(with.to_json_utf8("c"), R"({"b":9,"d":[1]})");
    EXPECT_TRUE(with.append_array("a", parsed("[2,3]")));
    EXPECT_EQ(with.to_json_utf8("a"), "[1,2,3]");
    // An object cannot be appended as an array, and an array or empty handle cannot be merged as
    // an object.
    EXPECT_FALSE(with.append_array("a", other));
    EXPECT_FALSE(with.merge_object("a", parsed("[1]")));
    EXPECT_FALSE(with.merge_object("a", JsonNode()));
}

TEST(JsonNodeExchange, SwapKeepsKeysAndReparentsChildren) {
    JsonDocument doc = parsed(R"({"a":[1,2],"b":{"c":3}})");
    JsonNode b = doc.get_member_gbk({}, "b");
    // The values trade places while each key stays where it was, and the handle b now holds the
    // array.
    EXPECT_TRUE(doc.swap("a", b));
    EXPECT_EQ(doc.to_json_utf8(), R"({"a":{"c":3},"b":[1,2]})");
    EXPECT_EQ(doc.get_parent_gbk("a.c").get_handle(), doc.get_node_gbk("a").get_handle());
    // Children follow their values: the parent of b[1] is the node behind handle b.
    EXPECT_EQ(doc.get_parent_gbk("b[1]").get_handle(), b.get_handle());
    EXPECT_TRUE(doc.remove_element_gbk("b", 0));
    EXPECT_TRUE(doc.set_int_gbk("a.d", 4));
    EXPECT_EQ(doc.to_json_utf8(), R"({"a":{"c":3,"d":4},"b":[2]})");
    // A node cannot be swapped with its own descendant, from either side.
    EXPECT_FALSE(doc.swap("a", doc.get_node_gbk("a.c")));  // a descendant
    EXPECT_FALSE(doc.get_node_gbk("a.c").swap({}, doc.get_node_gbk("a")));
    // Swapping a member with its own document root also fails.
    EXPECT_FALSE(doc.swap("a", doc));  // a root with a member
    EXPECT_FALSE(doc.swap("a", JsonNode()));
    JsonDocument other = parsed("[7]");
    // Two roots swap their whole trees, and the moved members point back to their new document's
    // root.
    EXPECT_TRUE(doc.swap({}, other));  // two roots
    EXPECT_EQ(doc.to_json_utf8(), "[7]");
    EXPECT_EQ(other.to_json_utf8(), R"({"a":{"c":3,"d":4},"b":[2]})");
    EXPECT_EQ(other.get_parent_gbk("a").get_handle(), other.get_handle());
}

TEST(JsonNodeExchange, AssignTakesACopyEvenFromInsideTheTarget) {
    JsonDocument doc = parsed(R"({"a":{"b":{"c":[1,{"d":2}]}},"s":"x"})");
    // The source is copied before the target is replaced, so a value taken from inside a survives.
    EXPECT_TRUE(doc.assign_gbk("a", doc.get_node_gbk("a.b.c")));
    EXPECT_EQ(doc.to_json_utf8(), R"({"a":[1,{"d":2}],"s":"x"})");
    // Assigning a node to itself leaves the tree unchanged.
    EXPECT_TRUE(doc.assign_gbk("a", doc.get_node_gbk("a")));
    EXPECT_EQ(doc.to_json_utf8(), R"({"a":[1,{"d":2}],"s":"x"})");
    // The root itself can be replaced by one of its own descendants.
    EXPECT_TRUE(doc.assign_gbk({}, doc.get_node_gbk("a[1]")));
    EXPECT_EQ(doc.to_json_utf8(), R"({"d":2})");
    EXPECT_TRUE(doc.get_parent_gbk("d").get_handle() == doc.get_handle());
    // An empty source fails and does not create the target path.
    EXPECT_FALSE(doc.assign_gbk("x", JsonNode()));
    EXPECT_FALSE(doc.exists_gbk("x"));
    // Appending or merging a container into itself copies what it held before.
    JsonDocument list = parsed(R"({"l":[1,2],"o":{"k":{"j":1}}})");
    EXPECT_TRUE(list.append_array("l", list.get_node_gbk("l")));
    EXPECT_EQ(list.to_json_utf8("l"), "[1,2,1,2]");
    // o.k receives its own pre-merge contents under the key k.
    EXPECT_TRUE(list.merge_object("o.k", list.get_node_gbk("o")));
    EXPECT_EQ(list.to_json_utf8("o"), R"({"k":{"j":1,"k":{"j":1}}})");
    // j held a number and becomes an object whose again member is a copy of o.k as it was before.
    EXPECT_TRUE(list.set_member_copy_gbk("o.k.k.j", "again", list.get_node_gbk("o.k")));
    EXPECT_EQ(list.to_json_utf8("o.k.k.j"), R"({"again":{"j":1,"k":{"j":1}}})");
}

// Large objects are looked up through a key index made on the first lookup; every change of
// their members (a replaced value, a new key, a removal, an insertion, a sort) keeps lookups
// right.
TEST(JsonNodeWrites, LargeObjectsAreFoundAfterEveryChange) {
    std::string text = "{";
    std::map<std::string, int> model;
    // A 40-member object, with model keeping the values each lookup should return.
    for (int i = 0; i < 40; ++i) {
        const std::string key = std::string("k") + std::to_string(i);
        if (i) text += ',';
        text += '"' + key + "\":" + std::to_string(i);
        model[key] = i;
    }
    JsonDocument doc = parsed(text + "}");
    // Checks the member count, every key in the model, and that an absent key still reports type
    // -1.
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
    // After a mode-1 sort, new comes first among the keys.
    EXPECT_TRUE(doc.sort_members_gbk({}, 1));
    check("a sort");
    EXPECT_EQ(doc.get_element_gbk({}, 0).get_key_gbk(), "new");
    doc.sort_with_callback_gbk({}, [](JsonNodeRecord* a, JsonNodeRecord* b, std::intptr_t) {
        // Compares the stored integers directly; the comparator returns -1 or 1 and never 0.
        return a->integer() < b->integer() ? -1 : 1;
    });
    check("a sort by value");
    // Sorted by value, the -1 stored under first comes to the front.
    EXPECT_EQ(doc.get_element_gbk({}, 0).get_key_gbk(), "first");
}

}  // namespace
}  // namespace quarvel

// The parser against a plain statement of its rules (every code, position and tree, for UTF-8
// and UTF-16 text, into a document root and into a member), and against RapidJSON on
// generated standard JSON (every value).

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "json_reference_parser.h"
#include "json_test_support.h"
#include "toolkit/json/json_parser.h"
#include "toolkit/json/json_path.h"

namespace quarvel {
namespace {

using namespace json_test;

// Parses the UTF-8 text every way the library can and compares each result with the
// reference's reading of its UTF-16 form.
void check_against_reference(const std::string& utf8, int flags) {
    // The reference reads UTF-16 units, so the UTF-8 bytes are converted once here, and every way
    // of parsing below is judged against this one reading.
    const std::u16string units = json_units_from_utf8(utf8);
    const RefResult expected = reference_parse(units, flags);
    const std::string context = "text <" + utf8 + "> flags " + std::to_string(flags);

    // The code must match first; if it differs, position and tree are not checked. On a failure
    // the position must match and the node must be left null, except for kJsonParseNoInput, whose
    // node is not checked. On success reference_difference returns an empty string only when the
    // trees agree.
    auto compare = [&](const char* how, int code, int position, const JsonNodeRecord* node) {
        EXPECT_EQ(code, expected.code) << how << ", " << context;
        if (code != expected.code) return;
        if (code != 0) {
            EXPECT_EQ(position, expected.position) << how << ", " << context;
            if (code != kJsonParseNoInput) {
                EXPECT_EQ(json_node_type(node), kJsonNull) << how << ", " << context;
            }
        } else {
            EXPECT_EQ(reference_difference(expected.root, node), "") << how << ", " << context;
        }
    };

    {
        JsonDocument doc;
        // 99 and -1 are what a parse that never wrote its outputs would leave, so an unwritten
        // code or position shows up as a mismatch.
        int code = 99, position = -1;
        doc.parse_utf8(utf8, flags, &code, &position);
        compare("parse_utf8", code, position, doc.get_handle());
        // Parsing again into the same document starts from nothing.
        doc.parse_utf8(utf8, flags, &code, &position);
        compare("parse_utf8 again", code, position, doc.get_handle());
    }
    {
        JsonDocument doc;
        int code = 99, position = -1;
        // The same text through the UTF-16 entry point, converted with utf8_to_utf16.
        doc.parse_utf16(utf8_to_utf16(utf8), flags, &code, &position);
        compare("parse_utf16", code, position, doc.get_handle());
    }
    {
        // A member of a tree takes texts of its own.
        JsonDocument doc = parsed(R"({"before":1,"slot":[1,{"x":2}],"after":"z"})");
        // "slot" sits between two siblings and already holds an array, so parsing into it must
        // replace that value and leave "before" and "after" as they were.
        JsonNodeRecord* slot = json_find_node(doc.get_handle(), u"slot");
        int position = -1;
        const int code = json_parse(slot, units, flags, &position);
        compare("member from UTF-16", code, position, slot);
        // The slot now holds the first result, or null after a failure, so this also checks that a
        // member parse starts from nothing.
        const int again = json_parse_utf8(slot, utf8, flags, &position);
        compare("member from UTF-8", again, position, slot);
        EXPECT_EQ(doc.get_int_gbk("before"), 1) << context;
        EXPECT_EQ(doc.get_text_gbk("after"), "z") << context;
    }
    {
        // A detached node on the heap.
        JsonNodeRecord* node = json_new_null_node();
        int position = -1;
        const int code = json_parse_utf8(node, utf8, flags, &position);
        compare("heap node", code, position, node);
        json_free_node(node);
    }
}

// Each text is tried under flags 0 to 3, and each of those runs goes through all five ways of
// parsing in check_against_reference.
TEST(JsonDifferential, HandWrittenFormsMatchTheRules) {
    const std::vector<std::string> texts = {
        "{}",
        "[]",
        "[1,]",
        "[,1]",
        "[1,,2]",
        R"({"a":1,})",
        "{a:1, b_c:2}",
        "{'a':'x\"y'}",
        R"({"":1})",
        R"({"":{}})",
        R"({"":[]})",
        R"({"a":1,"b":2,"a":3})",
        R"({"a":{"x":1},"a":[2]})",
        "[[1] 2]",
        "[[1] [2]]",
        R"({"a":{"b":1}"c":2})",
        R"({"a":1 "b":2})",
        R"({"a"})",
        R"({"a":})",
        "{:1}",
        R"({"a" "b":1})",
        R"({"a"x:1})",
        "{{}}",
        R"({"a":"abc})",
        R"(["abc])",
        "[1}",
        "[1",
        "{\"a\":[1,2]",
        "[1]x",
        "[1][2]",
        "[1]{}",
        "{\"a\":1}{\"b\":2}",
        "{\"a\":1}{\"a\":2}",
        "123",
        " 123 ",
        "\"abc\"",
        "true",
        "nul",
        "[1.50,1e3,-5,+.5]",
        "[01x]",
        "[1 2]",
        "[tr ue]",
        "{a b:1}",
        "{\"a\" : 1 , \"b\" : [ true , false , null ] }",
        "[\"a\\nb\"]",
        "[\"\\r\\n\"]",
        "{\"\\n\":1}",
        "[\"\\u4e2d\"]",
        "[\"a\\u0000b\"]",
        "[\"\\ud83c\\udfb5\"]",
        "[\"a\\'b\\/c\"]",
        "[\"\\u00zz\"]",
        "[\"\\uab\\\"\"]",
        "[\"\\uabc\\\"\"]",
        R"({"a/b":"c/d"})",
        "[\"中文\",'中']",
        "{中:文}",
        "[\"a\" \"\"]",
        "   ",
        "[-0,0,-00,007,+7,9223372036854775807,9223372036854775808,-9223372036854775809]",
        "[123456789012345678,1234567890123456789,-123456789012345678]",
        "[\x01"
        "1,1\x01]",
        "{\"a\":1:2}",
        "{\"a\":]}",
        "[}]",
        "{\"k\":\"v\"]",
        "[\"\\\\\"]",
        "[\"\\\\\\\"\"]",
        "\"\\\"",
        "'a'",
        "'",
        "[\"\\",
        "[1,\"\\u",
        "{\"\\u4e2d\":1,\"中\":2}",
        "{\"ab\\\"c\":1,\"ab\\\"c\":2}",
        "[\"😀\", \"\\😀\", \"\\u😀\", 😀]",
        "[\\😀]",
        "{\"x\": \"中\" \"y\"}",
        "[\"é\" é]",
        "{\"é\":1 é}",
        "[1 é]",
        "{é é:1}",
        "[\"a\",\xFF]",
        "[\"\xFF\xFE\"]",
        "{\"\xC3\":1}",
        "[\"\xE4\xB8\"]",
        "[\"\\\xE4\xB8\xAD\"]",
        "\xEF\xBB\xBF{}",
        "{\"a\":[{\"b\":[{\"c\":[]}]}]}",
        "[{}, [], {\"\":\"\"}, [[]]]",
    };
    for (const auto& text : texts) {
        for (int flags = 0; flags < 4; ++flags) check_against_reference(text, flags);
    }
}

// Texts made of the pieces the grammar cares about, then damaged at random.
std::string random_text(std::mt19937& rng) {
    static const std::vector<std::string> kPieces = {
        "{",    "}",     "[",     "]",    ",",       ":",       "\"",      "'",        "\\",
        "\\u",  "\\n",   "\\r",   "\\\"", "\\u4e2d", "\\u0000", "\\ud83d", " ",        "\t",
        "\r\n", "1",     "-",     "+",    ".",       "e",       "0",       "12345",    "1.50",
        "null", "true",  "false", "中",   "é",       "😀",       "\xFF",    "\xE4\xB8", "a",
        "key",  "\"k\"", "\"v\"", "'q'",  "\"\"",    "\x01"};
    std::string text;
    // Between 1 and 24 edits.
    const int pieces = 1 + static_cast<int>(rng() % 24);
    // Mostly well-formed skeletons, some pure noise.
    if (rng() % 3 != 0) {
        static const std::vector<std::string> kSkeletons = {
            R"({"a":1,"b":[true,null,"x"],"c":{"d":-2.5}})",
            "[1,[2,[3,{\"k\":\"v\"}]],'s']",
            "{a:1,b:'t',c:[1 2],d:{}}",
            "{\"中\":\"文\",\"é\":[\"😀\"]}",
            "[\"a\\nb\",\"\\u4e2d\"]",
            "{\"a\":{\"a\":{\"a\":1}},\"a\":2}"};
        text = kSkeletons[rng() % kSkeletons.size()];
    }
    for (int k = 0; k < pieces; ++k) {
        const std::string& piece = kPieces[rng() % kPieces.size()];
        // The position runs from 0 to size inclusive, so a piece can be appended at the end; an
        // empty text always takes position 0.
        const std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
        // One edit in four erases 1 to 3 bytes (std::string::erase stops at the end); when the
        // position is the end, that edit does nothing. The other three in four insert the piece.
        switch (rng() % 4) {
            case 0:
                if (at < text.size()) text.erase(at, 1 + rng() % 3);
                break;
            default:
                text.insert(at, piece);
                break;
        }
    }
    return text;
}

TEST(JsonDifferential, RandomTextsMatchTheRules) {
    // A fixed seed gives the same texts on every run, so a failure can be reproduced.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 2500; ++round) {
        // The flags are drawn separately from the text, from 0 to 3.
        check_against_reference(random_text(rng), static_cast<int>(rng() % 4));
    }
}

TEST(JsonDifferential, Utf8TextsConvertAsTheTextConversionsDo) {
    // Any bytes between quotes (well-formed UTF-8 or not, short or long) read as the text
    // conversions read them, as strings and as keys.
    std::mt19937 rng(5);
    for (int round = 0; round < 3000; ++round) {
        // From 0 to 47 bytes.
        std::string bytes(rng() % 48, '\0');
        for (char& c : bytes) {
            do {
                // One byte in four is printable ASCII, 0x20 to 0x7F; the rest are any byte. Quote,
                // backslash and NUL are drawn again so the bytes stay inside one string token.
                c = static_cast<char>(rng() % 4 == 0 ? 0x20 + rng() % 0x60 : rng());
            } while (c == '"' || c == '\\' || c == '\0');
        }
        const std::u16string expected = json_units_from_utf8(bytes);
        JsonDocument doc;
        // The same bytes serve as a key, its value and a bare string; for "ab" the text is
        // [{"ab":"ab"},"ab"].
        const std::string text = "[{\"" + bytes + "\":\"" + bytes + "\"},\"" + bytes + "\"]";
        ASSERT_TRUE(doc.parse_utf8(text)) << testing::PrintToString(bytes);
        const JsonNodeRecord* member = json_child_at(json_child_at(doc.get_handle(), 0), 0);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->key.view(), expected) << round;
        EXPECT_EQ(member->text().view(), expected) << round;
        EXPECT_EQ(json_child_at(doc.get_handle(), 1)->text().view(), expected) << round;
    }
}

TEST(JsonDifferential, LargeObjectsFindRepeatedKeys) {
    // Enough members that repeated keys are found through the parser's key table, and the
    // tree's key index is used for lookups.
    std::string text = "{";
    // Keys are i % 200, so k0 to k99 appear twice (at i and at i + 200) and k100 to k199 appear
    // once; k7 then appears a third time.
    for (int i = 0; i < 300; ++i)
        text += "\"k" + std::to_string(i % 200) + "\":" + std::to_string(i) + ",";
    text += "\"k7\":\"last\"}";
    check_against_reference(text, 1);
    JsonDocument doc = parsed(text);
    // 200 members, not 301: a repeated key replaces the earlier member's value. k0 ends at 200,
    // from i = 200, while k150 keeps 150.
    EXPECT_EQ(doc.get_count_gbk(), 200);
    EXPECT_EQ(doc.get_int_gbk("k150"), 150);
    EXPECT_EQ(doc.get_int_gbk("k0"), 200);
    EXPECT_EQ(doc.get_text_gbk("k7"), "last");
    // k7 was first added at i = 7, so it is member 7, and its later values replace it in place.
    EXPECT_EQ(doc.get_element_gbk({}, 7).get_text_gbk(), "last");
}

// ---- against RapidJSON ----

class StandardJson {
  public:
    explicit StandardJson(unsigned seed) : rng_(seed) {}

    std::string document() {
        std::string out;
        value(out, 0);
        return out;
    }

  private:
    // From 0 to n - 1; n must be positive.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    // Every key starts with "k" and a serial number, so no two keys in a document are equal. This
    // lets rapid_difference match members by order and by lookup without ambiguity. Keys add 0 to
    // 2 parts, values 0 to 7.
    void string(std::string& out, bool key) {
        static const char* const kParts[] = {"a",
                                             "Song",
                                             " ",
                                             "中",
                                             "文",
                                             "é",
                                             "😀",
                                             "\\\"",
                                             "\\\\",
                                             "\\/",
                                             "\\b",
                                             "\\f",
                                             "\\t",
                                             "\\r",
                                             "\\n",
                                             "\\r\\n",
                                             "\\u4e2d",
                                             "\\u00e9",
                                             "\\ud83c\\udfb5",
                                             "'",
                                             "{[:,]}"};
        out += '"';
        if (key) {
            out += 'k';
            out += std::to_string(key_serial_++);
        }
        const int parts = pick(key ? 3 : 8);
        for (int i = 0; i < parts; ++i) out += kParts[pick(static_cast<int>(std::size(kParts)))];
        out += '"';
    }

    void number(std::string& out) {
        switch (pick(5)) {
            case 0:
                // mt19937 yields values below 2^32, so this lies between -(2^32 - 1) + 1 and 2^32,
                // an integer.
                out += std::to_string(static_cast<std::int64_t>(rng_()) * (pick(2) ? 1 : -1) + 1);
                break;
            case 1:
                // At most (2^32 - 1) shifted left 31, which still fits in 63 bits, so the value is
                // a positive int64.
                out += std::to_string((static_cast<std::int64_t>(rng_()) << 31) ^ rng_());
                break;
            case 2:
                // The fraction loses its leading zeros: 5 and 42 give "5.42".
                out += std::to_string(pick(1000)) + "." + std::to_string(pick(100000));
                break;
            case 3:
                // The mantissa is 1 to 100 and the exponent 0 to 299, so the largest is 100e+299,
                // that is 1e301, still a finite double.
                out += std::to_string(pick(100) + 1) + (pick(2) ? "e" : "E") +
                       (pick(2) ? "-" : "+") + std::to_string(pick(300));
                break;
            default:
                out += "-" + std::to_string(pick(10)) + "." + std::to_string(pick(1000)) + "e" +
                       std::to_string(pick(20));
                break;
        }
    }

    // Below depth 6 all seven kinds can come; from depth 6 the kind is 2 to 6, so no further
    // object or array opens and nesting stays bounded. Strings take two of the slots, kinds 2 and
    // 3.
    void value(std::string& out, int depth) {
        const int kind = depth >= 6 ? 2 + pick(5) : pick(7);
        switch (kind) {
            case 0: {
                out += '{';
                const int n = pick(8);
                for (int i = 0; i < n; ++i) {
                    if (i) out += ',';
                    string(out, true);
                    // One separator in four has spaces around the colon, and one array comma in
                    // three carries spaces, CR LF and a tab, so whitespace skipping is exercised.
                    out += pick(4) ? ":" : " : ";
                    value(out, depth + 1);
                }
                out += '}';
                break;
            }
            case 1: {
                out += pick(2) ? "[" : "[ ";
                const int n = pick(8);
                for (int i = 0; i < n; ++i) {
                    if (i) out += pick(3) ? "," : " ,\r\n\t";
                    value(out, depth + 1);
                }
                out += ']';
                break;
            }
            case 2:
            case 3:
                string(out, false);
                break;
            case 4:
                number(out);
                break;
            case 5:
                out += pick(2) ? "true" : "false";
                break;
            default:
                out += "null";
                break;
        }
    }

    std::mt19937 rng_;
    int key_serial_ = 0;
};

// RapidJSON's string as the library reads it: "\n" gives CR LF unless it starts a key or
// follows a CR.
std::u16string expected_text(const rapidjson::Value& value, bool key) {
    const std::u16string units =
        json_units_from_utf8(std::string(value.GetString(), value.GetStringLength()));
    std::u16string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Only a bare LF gains a CR: the check is against the last unit written out. For a value,
        // "a\nb" becomes a\r\nb, and "a\r\nb" is left as it is. For a key, "\nx" is left alone
        // because the LF is first, while "x\n" becomes x\r\n.
        if (units[i] == u'\n' && !(key && out.empty()) && (out.empty() || out.back() != u'\r')) {
            out.push_back(u'\r');
        }
        out.push_back(units[i]);
    }
    return out;
}

// Walks both trees depth first and returns the path and kind of the first difference it finds, or
// an empty string when they agree.
std::string rapid_difference(const rapidjson::Value& expected, const JsonNodeRecord* actual,
                             const std::string& path) {
    if (!actual) return path + ": no node";
    switch (expected.GetType()) {
        case rapidjson::kNullType:
            return actual->type == kJsonNull ? "" : path + ": not null";
        case rapidjson::kFalseType:
        case rapidjson::kTrueType:
            if (actual->type != kJsonBool) return path + ": not a bool";
            // A bool is stored in number_int; any nonzero value counts as true.
            return (actual->number_int != 0) == expected.GetBool() ? "" : path + ": bool value";
        case rapidjson::kStringType:
            if (actual->type != kJsonString) return path + ": not a string";
            return actual->text().view() == expected_text(expected, false) ? ""
                                                                           : path + ": string text";
        case rapidjson::kNumberType:
            if (expected.IsDouble()) {
                if (actual->type != kJsonDouble) return path + ": not a double";
                // Exact equality works only because RapidJSON parses with kParseFullPrecisionFlag
                // below.
                return actual->real() == expected.GetDouble() ? "" : path + ": double";
            }
            if (actual->type != kJsonInt64) return path + ": not an int64";
            return actual->integer() == expected.GetInt64() ? "" : path + ": int64";
        case rapidjson::kArrayType: {
            if (actual->type != kJsonArray) return path + ": not an array";
            const auto children = json_children(actual);
            if (children.size() != expected.Size()) return path + ": element count";
            for (rapidjson::SizeType k = 0; k < expected.Size(); ++k) {
                std::string d = rapid_difference(expected[k], children[k],
                                                 path + "[" + std::to_string(k) + "]");
                if (!d.empty()) return d;
            }
            return "";
        }
        case rapidjson::kObjectType: {
            if (actual->type != kJsonObject) return path + ": not an object";
            const auto children = json_children(actual);
            if (children.size() != expected.MemberCount()) return path + ": member count";
            std::size_t k = 0;
            // Members must come in RapidJSON's order, and looking each key up through json_member
            // must return the same child, which exercises the tree's key index.
            for (auto m = expected.MemberBegin(); m != expected.MemberEnd(); ++m, ++k) {
                const std::u16string key = expected_text(m->name, true);
                if (children[k]->key.view() != key) return path + ": key order";
                if (json_member(actual, key) != children[k]) return path + ": key lookup";
                std::string d =
                    rapid_difference(m->value, children[k], path + "." + json_utf8_of(key));
                if (!d.empty()) return d;
            }
            return "";
        }
    }
    return path + ": unknown type";
}

TEST(JsonDifferential, GeneratedDocumentsReadAsRapidJsonReadsThem) {
    StandardJson generator(7);
    for (int round = 0; round < 300; ++round) {
        const std::string text = generator.document();
        rapidjson::Document expected;
        // Full precision makes RapidJSON round every double correctly, so doubles can be compared
        // exactly.
        expected.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
        // The generator's text must be valid JSON to RapidJSON; otherwise there is nothing to
        // compare.
        ASSERT_FALSE(expected.HasParseError())
            << rapidjson::GetParseError_En(expected.GetParseError()) << " in " << text;
        JsonDocument utf8_doc, utf16_doc;
        ASSERT_TRUE(utf8_doc.parse_utf8(text)) << text;
        ASSERT_TRUE(utf16_doc.parse_utf16(utf8_to_utf16(text))) << text;
        EXPECT_EQ(rapid_difference(expected, utf8_doc.get_handle(), "(root)"), "") << text;
        EXPECT_EQ(rapid_difference(expected, utf16_doc.get_handle(), "(root)"), "") << text;
        // What the library writes, RapidJSON reads back as the same values.
        const std::string written = utf8_doc.to_json_utf8();
        JsonDocument again;
        ASSERT_TRUE(again.parse_utf8(written)) << written;
        EXPECT_EQ(again.to_json_utf8(), written);
    }
}

}  // namespace
}  // namespace quarvel

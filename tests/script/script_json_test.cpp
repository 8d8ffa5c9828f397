// The script JSON object: paths, types, counts, changes, and JSON that is
// read as data, never run.
#include "toolkit/script/script_json.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

using Strings = std::vector<std::string>;

// A song-detail answer used by several tests. It holds nested arrays and objects, an empty array,
// an empty string, a number, a boolean and a null.
constexpr const char* kSongDetail = R"({
  "songs": [
    {"id": 186016, "name": "晴天", "ar": [{"name": "周杰伦"}], "al": {"picUrl": "http://p/1.jpg"}},
    {"id": 2, "name": "B", "ar": [], "al": {"picUrl": ""}}
  ],
  "code": 200, "ok": true, "nothing": null
})";

TEST(ScriptJson, CountsTypesAndTextsOfAParsedAnswer) {
    ScriptJson json;
    // value_type and get_count work on dotted paths with [n] indexes, and get_count of a
    // two-element array is 2.
    ASSERT_TRUE(json.parse(R"({"a":[1,2]})"));
    EXPECT_EQ(json.get_count("a"), 2);
    EXPECT_EQ(json.value_type("a"), ScriptJson::kArray);
    EXPECT_EQ(json.value_type("a[0]"), ScriptJson::kNumber);

    ASSERT_TRUE(json.parse(kSongDetail));
    struct Case {
        const char* path;
        int type;
        const char* text;
    };
    // Each row pairs a path with its type and text. A missing path, whether through a missing
    // parent or past the end of an array, types as kNull with text "", the same as a real null. An
    // object has the text "[object Object]", and an empty array has "".
    const Case cases[] = {
        {"songs[0].name", ScriptJson::kString, "晴天"},
        {"songs[0].ar[0].name", ScriptJson::kString, "周杰伦"},
        {"songs[0].al.picUrl", ScriptJson::kString, "http://p/1.jpg"},
        {"songs[1].al.picUrl", ScriptJson::kString, ""},
        {"songs[0].id", ScriptJson::kNumber, "186016"},
        {"code", ScriptJson::kNumber, "200"},
        {"ok", ScriptJson::kBoolean, "true"},
        {"songs[0].al", ScriptJson::kObject, "[object Object]"},
        {"songs[1].ar", ScriptJson::kArray, ""},
        {"nothing", ScriptJson::kNull, ""},
        {"missing", ScriptJson::kNull, ""},
        {"missing.deeper[3].x", ScriptJson::kNull, ""},
        {"songs[5].name", ScriptJson::kNull, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(json.value_type(c.path), c.type);
        EXPECT_EQ(json.get_value_text(c.path), c.text);
    }
    EXPECT_EQ(json.get_count("songs"), 2);
    EXPECT_EQ(json.get_count("songs[1].ar"), 0);
    // get_count is 0 for a number, as it is for an empty or missing array.
    EXPECT_EQ(json.get_count("code"), 0);
    EXPECT_EQ(json.get_count("missing"), 0);
    // With no path, the root object is read.
    EXPECT_EQ(json.get_value_text(), "[object Object]");
    EXPECT_EQ(json.get_number("songs[0].id"), 186016);
    // get_number gives 0 for a string and for a missing path, so 0 alone does not show that a
    // number was there.
    EXPECT_EQ(json.get_number("songs[0].name"), 0);
    EXPECT_EQ(json.get_number("missing.x"), 0);
}

TEST(ScriptJson, PathsWithOrWithoutTheVariableNameReachTheSameValue) {
    ScriptJson json;
    // The parsed value sits under the name da, and a path may begin with that name or leave it
    // out. The member named "da" in this object is not what da.data reaches.
    ASSERT_TRUE(json.parse(R"({"data":[{"url":"u0"}],"da":{"x":1}})"));
    for (const char* path : {"data[0].url", "da.data[0].url"})
        EXPECT_EQ(json.get_value_text(path), "u0") << path;
    // A top-level array is reached with or without the name too.
    ASSERT_TRUE(json.parse(R"(["first","second"])"));
    EXPECT_EQ(json.get_value_text("[1]"), "second");
    EXPECT_EQ(json.get_value_text("da[1]"), "second");

    ASSERT_TRUE(json.parse(R"({"data":{"x":2}})"));
    // full_path rewrites the path in place so that it starts with da, and an empty path becomes
    // "da". For "[0]" on this object root it still rewrites the path but returns false.
    std::string path = "data.x";
    EXPECT_TRUE(json.full_path(path));
    EXPECT_EQ(path, "da.data.x");
    path = "";
    EXPECT_TRUE(json.full_path(path));
    EXPECT_EQ(path, "da");
    path = "[0]";
    EXPECT_FALSE(json.full_path(path));
    EXPECT_EQ(path, "da[0]");
    EXPECT_TRUE(json.exists("data"));
    EXPECT_FALSE(json.exists("nope"));
}

// With the code flag false, parse takes JSON only. Each input here is refused, with a SyntaxError
// and a nonzero number written to the given record. Neither the JSON nor the engine has da_ran
// afterwards, so none of the code ran.
TEST(ScriptJson, PlainParseNeverRunsCode) {
    ScriptJson json;
    for (const char* code : {
             "(function(){ da_ran = true; return {a:1}; })()",
             "{\"a\": (function(){ da_ran = true; return 1; })()}",
             "this.da_ran = true",
             "{a: 1}",  // a script object literal, but not JSON
             "'single'",
         }) {
        SCOPED_TRACE(code);
        ScriptErrorInfo error;
        EXPECT_FALSE(json.parse(code, false, &error));
        EXPECT_NE(error.number, 0);
        EXPECT_EQ(error.source, "SyntaxError");
        EXPECT_EQ(json.value_type("da_ran"), ScriptJson::kNull);
        ScriptValue ran;
        json.engine_object()->eval("typeof da_ran", ran);
        EXPECT_EQ(ran.text, "undefined");
    }
    // The code form evaluates, as it is asked to.
    ASSERT_TRUE(json.parse("{a: 1 + 2}", true));
    EXPECT_EQ(json.get_number("a"), 3);
}

TEST(ScriptJson, ParseResultAndErrorRecord) {
    ScriptJson json;
    ScriptErrorInfo error;
    // parse succeeds for any value but null. [] and 0 are accepted, and a leading UTF-8 byte order
    // mark is skipped. null, empty text and cut-off JSON fail.
    EXPECT_TRUE(json.parse("[]", false, &error));
    EXPECT_EQ(error.number, 0);
    EXPECT_TRUE(json.parse("\xEF\xBB\xBF{\"bom\":1}"));
    EXPECT_EQ(json.get_number("bom"), 1);
    EXPECT_TRUE(json.parse("0"));  // a value, even a falsy one
    EXPECT_FALSE(json.parse("null"));
    EXPECT_FALSE(json.parse(""));
    EXPECT_FALSE(json.parse("{\"cut\": [1, 2"));
    // After the failed parse the root is null: its text is "" and to_json gives "null".
    EXPECT_EQ(json.get_value_text(), "");
    EXPECT_EQ(json.to_json(), "null");
    EXPECT_FALSE(json.parse("var = ;", true, &error));
    EXPECT_EQ(error.source, "SyntaxError");
    EXPECT_EQ(error.line, 1);
}

TEST(ScriptJson, SecondParseForgetsEverything) {
    ScriptJson json;
    ASSERT_TRUE(json.parse(R"({"a":1})"));
    json.set_value("b", "set later");
    json.engine_object()->add_code("var stray = 1;");
    // The second parse drops the first root, the member set after it, and the code added to the
    // engine, so to_json shows only the new document.
    ASSERT_TRUE(json.parse(R"({"c":3})"));
    EXPECT_FALSE(json.exists("a"));
    EXPECT_FALSE(json.exists("b"));
    EXPECT_EQ(json.to_json(), R"({"c":3})");
    ScriptValue v;
    json.engine_object()->eval("typeof stray", v);
    EXPECT_EQ(v.text, "undefined");
}

TEST(ScriptJson, BackslashesSurviveTextValues) {
    ScriptJson json;
    struct Case {
        const char* value;
    };
    // Backslashes, both kinds of quote, CR LF, a multi-byte separator character and empty text
    // each pass through set_value unchanged. They read back the same both directly and after a
    // round trip through to_json and parse.
    for (const char* value :
         {"C:\\music\\new", "quote ' and \" both", "line\r\nbreak", "\\", "tab\\t not a tab",
          "sep\xE2\x80\xA8"
          "line",
          ""}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(json.set_value("v", value));
        EXPECT_EQ(json.get_value_text("v"), value);
        EXPECT_EQ(json.value_type("v"), ScriptJson::kString);
        // As JSON the text stays valid and reads back the same.
        ScriptJson again;
        ASSERT_TRUE(again.parse(json.to_json()));
        EXPECT_EQ(again.get_value_text("v"), value);
    }
    // json_at, and get_value_text with true, give the JSON form, in which one backslash is written
    // as two.
    ASSERT_TRUE(json.set_value("p", "a\\b"));
    EXPECT_EQ(json.json_at("p"), "\"a\\\\b\"");
    EXPECT_EQ(json.get_value_text("p", true), "\"a\\\\b\"");
}

TEST(ScriptJson, SetValueAsJsonMergesIntoObjects) {
    ScriptJson json;
    ASSERT_TRUE(json.parse(R"({"o":{"a":"x","n":1,"in":{"k":1}},"arr":[1]})"));
    // With the JSON flag, an object is merged into the existing object key by key, recursing into
    // nested objects. Existing keys keep their place and take the new values, and new keys follow
    // them. An array is replaced whole, and a missing path is created. Text that is not JSON is
    // refused and adds no member.
    EXPECT_TRUE(json.set_value("o", R"({"a":"y","n":2,"b":true,"in":{"j":2}})", true));
    EXPECT_EQ(json.json_at("o"), R"({"a":"y","n":2,"in":{"k":1,"j":2},"b":true})");
    EXPECT_TRUE(json.set_value("arr", "[2,3]", true));
    EXPECT_EQ(json.json_at("arr"), "[2,3]");
    EXPECT_TRUE(json.set_value("fresh", R"({"z":[1]})", true));
    EXPECT_EQ(json.get_count("fresh.z"), 1);
    // JSON only: code in the value is refused and not run.
    EXPECT_FALSE(json.set_value("bad", "(function(){ ran = 1; })()", true));
    EXPECT_EQ(json.value_type("bad"), ScriptJson::kNull);
}

TEST(ScriptJson, MemberNamesAndNodeValues) {
    ScriptJson json;
    ASSERT_TRUE(json.parse(R"({"a":1,"b":"two","c":{"d":true,"e":[3,"four"]},"f":null})"));
    Strings names = {"old"};
    // member_names empties the list before filling it, so "old" is gone, and it returns the count.
    // An array path gives no names.
    EXPECT_EQ(json.member_names(names), 4);
    EXPECT_EQ(names, (Strings{"a", "b", "c", "f"}));
    EXPECT_EQ(json.member_names(names, "c.e"), 0);
    EXPECT_TRUE(names.empty());

    Strings values;
    // Without recursion, only the root's own leaf values are taken: the object c and the null f
    // are skipped. With true it also descends into c and its array, giving 5 values in document
    // order.
    EXPECT_EQ(json.node_values(values), 2);
    EXPECT_EQ(values, (Strings{"1", "two"}));
    EXPECT_EQ(json.node_values(values, "", true), 5);
    EXPECT_EQ(values, (Strings{"1", "two", "true", "3", "four"}));
    EXPECT_EQ(json.node_values(values, "c.e"), 2);
    EXPECT_EQ(json.node_values(values, "missing"), 0);
}

TEST(ScriptJson, ObjectsOfPartsAreIndependentCopies) {
    ScriptJson json;
    ASSERT_TRUE(json.parse(kSongDetail));
    // get_object returns an independent copy of the part, so changing it leaves the original text
    // unchanged. A missing path gives a null object.
    ScriptJson song = json.get_object("songs[0]");
    EXPECT_EQ(song.get_value_text("name"), "晴天");
    song.set_value("name", "changed");
    EXPECT_EQ(json.get_value_text("songs[0].name"), "晴天");
    EXPECT_EQ(
        song.to_json(),
        R"({"id":186016,"name":"changed","ar":[{"name":"周杰伦"}],"al":{"picUrl":"http://p/1.jpg"}})");

    ScriptJson second = json.element_object(1, "songs");
    EXPECT_EQ(second.get_number("id"), 2);
    ScriptJson nothing = json.get_object("missing");
    EXPECT_EQ(nothing.to_json(), "null");

    // copy shares the document, unlike get_object: setting code through the copy makes the
    // original read 404.
    ScriptJson shared = json.copy();
    shared.set_number("code", 404);
    EXPECT_EQ(json.get_number("code"), 404);
}

TEST(ScriptJson, ArrayElements) {
    ScriptJson json;
    ASSERT_TRUE(json.parse(R"({"list":["a",{"k":1}]})"));
    EXPECT_EQ(json.element_text(0, "list"), "a");
    // element_text gives "" for an element that is not a string unless the JSON flag asks for its
    // JSON text.
    EXPECT_EQ(json.element_text(1, "list"), "");  // not a string
    EXPECT_EQ(json.element_text(1, "list", true), R"({"k":1})");
    EXPECT_TRUE(json.add_element("end", "list"));
    // The fourth flag puts the element at the start. The third evaluates the text as an
    // expression, so "1 + 1" is stored as 2.
    EXPECT_TRUE(json.add_element("start", "list", false, true));
    EXPECT_TRUE(json.add_element("1 + 1", "list", true));
    EXPECT_EQ(json.json_at("list"), R"(["start","a",{"k":1},"end",2])");
    // Index 1 becomes "b", and removing index 2 drops the object that was there.
    EXPECT_TRUE(json.set_element(1, "list", "b"));
    EXPECT_TRUE(json.remove_element(2, "list"));
    EXPECT_EQ(json.json_at("list"), R"(["start","b","end",2])");
    // A string element is taken as it is, quotes and all, never as code.
    EXPECT_TRUE(json.add_element("x'); da.hacked = ('1", "list"));
    EXPECT_EQ(json.element_text(4, "list"), "x'); da.hacked = ('1");
    EXPECT_FALSE(json.exists("hacked"));
    // A missing array is made.
    EXPECT_TRUE(json.add_element("only", "fresh"));
    EXPECT_EQ(json.json_at("fresh"), R"(["only"])");
}

TEST(ScriptJson, NumbersEvalResetAndDelete) {
    ScriptJson json;
    // Zero and a tiny negative number read back exactly, and 320000 is written without an
    // exponent. set_eval stores the result of an expression, delete_member removes a member, and
    // reset leaves an empty object.
    EXPECT_TRUE(json.set_number("n", 0));
    EXPECT_EQ(json.get_number("n"), 0);
    EXPECT_TRUE(json.set_number("n", -1.5e-7));
    EXPECT_EQ(json.get_number("n"), -1.5e-7);
    EXPECT_TRUE(json.set_number("n", 320000));
    EXPECT_EQ(json.get_value_text("n"), "320000");
    EXPECT_TRUE(json.set_eval("e", "'1' + '2'"));
    EXPECT_EQ(json.get_value_text("e"), "12");
    EXPECT_TRUE(json.delete_member("e"));
    EXPECT_FALSE(json.exists("e"));
    EXPECT_TRUE(json.reset());
    EXPECT_EQ(json.to_json(), "{}");
}

}  // namespace
}  // namespace quarvel

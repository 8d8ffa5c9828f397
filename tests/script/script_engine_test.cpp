// The script engine object and the URL encoding built on it.
#include "toolkit/script/script_engine.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

// Mode 1 also escapes reserved characters such as ';', '/', '?', '&' and '='. Mode 0 keeps them.
// Both modes keep "~!*'()-_." and percent-encode each UTF-8 byte of non-ASCII text. Mode 7 behaves
// like the others for "é", and empty text stays empty.
TEST(ScriptUrlEncode, EncodesLikeTheScriptFunctions) {
    struct Case {
        const char* text;
        int mode;
        const char* encoded;
    };
    const Case cases[] = {
        {"a b/中", 1, "a%20b%2F%E4%B8%AD"},
        {"a b/中", 0, "a%20b/%E4%B8%AD"},
        {"~!*'()-_.", 1, "~!*'()-_."},
        {"~!*'()-_.", 0, "~!*'()-_."},
        {";,/?:@&=+$#", 1, "%3B%2C%2F%3F%3A%40%26%3D%2B%24%23"},
        {";,/?:@&=+$#", 0, ";,/?:@&=+$#"},
        {"MUSIC_U=abc; __csrf=x", 1, "MUSIC_U%3Dabc%3B%20__csrf%3Dx"},
        {"é", 7, "%C3%A9"},
        {"😀", 1, "%F0%9F%98%80"},
        {"", 1, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(script_url_encode(c.text, c.mode), c.encoded);
    }
    EXPECT_EQ(script_url_encode("a b"), "a%20b");  // no mode: encodeURI
}

// run passes arguments in order up to the first nullopt and at most six of them. A nullopt in
// second place cuts the list to one argument, and seven strings arrive as six.
TEST(ScriptEngine, RunPassesOnlyTheLeadingGivenArguments) {
    ScriptEngine engine;
    engine.add_code(
        "function count() { return arguments.length + ':' + "
        "Array.prototype.join.call(arguments, '|'); }");
    EXPECT_EQ(engine.run("count"), "0:");
    EXPECT_EQ(engine.run("count", {std::string("a"), std::nullopt, std::string("c")}), "1:a");
    EXPECT_EQ(engine.run("count", {std::string("a"), std::string("b")}), "2:a|b");
    EXPECT_EQ(engine.run("count", {"1", "2", "3", "4", "5", "6", "7"}), "6:1|2|3|4|5|6");
}

// eval returns "" both for a failure and for a null result, so last_error is what tells the two
// apart. A successful eval clears it again.
TEST(ScriptEngine, EvalStatementsAndTheLastError) {
    ScriptEngine engine;
    EXPECT_TRUE(engine.execute_statement("var x = 40"));
    EXPECT_EQ(engine.eval("x + 2"), "42");
    EXPECT_EQ(engine.last_error(), "");
    EXPECT_EQ(engine.eval("x.y.z"), "");
    EXPECT_NE(engine.last_error(), "");
    EXPECT_FALSE(engine.execute_statement("var = 1"));
    EXPECT_NE(engine.last_error(), "");
    EXPECT_EQ(engine.eval("null"), "");
    EXPECT_EQ(engine.last_error(), "");

    // copy shares the underlying engine. A write through the copy is seen by the original, and
    // both report the same com_object().
    ScriptEngine shared = engine.copy();
    shared.execute_statement("x = 1");
    EXPECT_EQ(engine.eval("x"), "1");
    EXPECT_EQ(shared.com_object(), engine.com_object());

    // reset drops the globals that were defined before it.
    engine.reset();
    EXPECT_EQ(engine.eval("typeof x"), "undefined");
}

// Each property call returns the value now in effect. language stays "JScript" whatever number is
// passed, timeout starts at -1 and then takes 3000, state keeps 1, allow_ui(false) returns false,
// and site_hwnd echoes 77.
TEST(ScriptEngine, Properties) {
    ScriptEngine engine;
    EXPECT_EQ(engine.language(), "JScript");
    EXPECT_EQ(engine.language(1), "JScript");  // VBScript does not run here
    EXPECT_EQ(engine.language(5), "JScript");
    EXPECT_EQ(engine.timeout(), -1);
    EXPECT_EQ(engine.timeout(3000), 3000);
    EXPECT_EQ(engine.state(1), 1);
    EXPECT_EQ(engine.state(), 1);
    EXPECT_FALSE(engine.allow_ui(false));
    EXPECT_EQ(engine.site_hwnd(77), 77);
    engine.no_op();
}

}  // namespace
}  // namespace quarvel

// The embedded engine: code, values, errors, and what scripts cannot reach.
#include "platform/script/script_host.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

TEST(ScriptHost, AddsCodeEvaluatesAndRuns) {
    ScriptHost host;
    ASSERT_TRUE(host.ok());
    EXPECT_TRUE(host.add_code("function twice(s) { return s + s; }\nvar n = 20;"));
    ScriptValue v;
    // One ScriptValue carries type, number and text together: with n at 20, n + 1 gives the number
    // 21 and the text "21".
    ASSERT_TRUE(host.eval("n + 1", v));
    EXPECT_EQ(v.type, ScriptValue::Type::kNumber);
    EXPECT_EQ(v.number, 21);
    EXPECT_EQ(v.text, "21");
    // run passes text arguments through unchanged, including non-ASCII text, and the result comes
    // back as text.
    ASSERT_TRUE(host.run("twice", {"中"}, v));
    EXPECT_EQ(v.text, "中中");
    EXPECT_TRUE(host.execute_statement("n = 5"));
    ASSERT_TRUE(host.eval("n", v));
    EXPECT_EQ(v.number, 5);
    EXPECT_EQ(host.error().number, 0);
}

TEST(ScriptHost, ValueTypesAndConversions) {
    ScriptHost host;
    struct Case {
        const char* expression;
        ScriptValue::Type type;
        bool boolean;
        const char* text;
    };
    // Each row fixes the type, the truth value and the text of a result. undefined and null have
    // their own names as text, 0 and '' are false, objects are true, and an array's text is its
    // elements joined by commas.
    const Case cases[] = {
        {"undefined", ScriptValue::Type::kUndefined, false, "undefined"},
        {"null", ScriptValue::Type::kNull, false, "null"},
        {"1 == 1", ScriptValue::Type::kBoolean, true, "true"},
        {"0", ScriptValue::Type::kNumber, false, "0"},
        {"''", ScriptValue::Type::kString, false, ""},
        {"'x'", ScriptValue::Type::kString, true, "x"},
        {"({})", ScriptValue::Type::kObject, true, "[object Object]"},
        {"[1, 2]", ScriptValue::Type::kObject, true, "1,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ScriptValue v;
        ASSERT_TRUE(host.eval(c.expression, v));
        EXPECT_EQ(v.type, c.type);
        EXPECT_EQ(v.boolean, c.boolean);
        EXPECT_EQ(v.text, c.text);
    }
}

TEST(ScriptHost, ReportsCompileAndRuntimeErrors) {
    ScriptHost host;
    ScriptValue v;
    EXPECT_FALSE(host.add_code("var ok = 1;\nvar = ;"));
    EXPECT_EQ(host.error().number, kScriptCompileError);
    EXPECT_EQ(host.error().source, "SyntaxError");
    EXPECT_EQ(host.error().line, 2);
    EXPECT_EQ(host.error().text, "var = ;");
    EXPECT_FALSE(host.error().description.empty());

    // Runtime errors use kScriptRuntimeError and name the error type as the source. A thrown plain
    // string becomes the description.
    EXPECT_FALSE(host.eval("nothing_here.x", v));
    EXPECT_EQ(host.error().number, kScriptRuntimeError);
    EXPECT_EQ(host.error().source, "ReferenceError");

    EXPECT_FALSE(host.eval("throw 'plain'", v));
    EXPECT_EQ(host.error().description, "plain");

    // A good call clears the record.
    EXPECT_TRUE(host.eval("1", v));
    EXPECT_EQ(host.error().number, 0);
    // Calling a name that is not a defined function fails and sets a nonzero error number.
    EXPECT_FALSE(host.run("no_such_function", {}, v));
    EXPECT_NE(host.error().number, 0);
}

TEST(ScriptHost, ThrowingConversionIsAnErrorNotACrash) {
    ScriptHost host;
    ScriptValue v;
    // Turning the result into text calls the object's toString. An exception there is reported
    // like any script error, with its message as the description.
    EXPECT_FALSE(host.eval("({ toString: function () { throw new Error('no'); } })", v));
    EXPECT_EQ(host.error().description, "no");
}

TEST(ScriptHost, JsonIsReadNotRun) {
    ScriptHost host;
    ScriptValue v;
    host.add_code("var ran = false;");
    // set_global_from_json reads its text as JSON. So the call expression below is a SyntaxError,
    // and ran, defined earlier, stays false, which shows that the function never ran.
    EXPECT_TRUE(host.set_global_from_json("x", R"({"a":[1,"two"]})"));
    ASSERT_TRUE(host.eval("x.a[1]", v));
    EXPECT_EQ(v.text, "two");
    EXPECT_FALSE(host.set_global_from_json("y", "(function(){ ran = true; return 1; })()"));
    EXPECT_EQ(host.error().source, "SyntaxError");
    ASSERT_TRUE(host.eval("ran", v));
    EXPECT_FALSE(v.boolean);
}

TEST(ScriptHost, ScriptsReachNoHost) {
    ScriptHost host;
    ScriptValue v;
    // Each of these host names is undefined inside the engine.
    for (const char* name :
         {"require", "print", "alert", "process", "ActiveXObject", "XMLHttpRequest", "WScript"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(host.eval(std::string("typeof ") + name, v));
        EXPECT_EQ(v.text, "undefined");
    }
}

TEST(ScriptHost, ResetForgetsEverything) {
    ScriptHost host;
    host.add_code("var kept = 1;");
    // reset drops the globals made by add_code.
    host.reset();
    ScriptValue v;
    ASSERT_TRUE(host.eval("typeof kept", v));
    EXPECT_EQ(v.text, "undefined");
}

TEST(ScriptHost, RunawayMemoryIsAScriptError) {
    // The host is built with 16 * 1024 * 1024. Doubling a string without end fails with a nonzero
    // error number, and the same host still evaluates afterwards.
    ScriptHost host(16 * 1024 * 1024);
    ScriptValue v;
    EXPECT_FALSE(host.eval("var s = 'x'; while (true) { s = s + s; }", v));
    EXPECT_NE(host.error().number, 0);
    ASSERT_TRUE(host.eval("1 + 1", v));  // still usable
    EXPECT_EQ(v.number, 2);
}

TEST(ScriptHost, DeepNestingIsAnErrorNotACrash) {
    ScriptHost host;
    // Both 100000 nested brackets given as JSON and recursion without end fail instead of
    // crashing. The recursion reports a RangeError.
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    EXPECT_FALSE(host.set_global_from_json("x", deep));
    ScriptValue v;
    EXPECT_FALSE(host.eval("function f(n) { return 1 + f(n + 1); } f(0)", v));
    EXPECT_EQ(host.error().source, "RangeError");
}

TEST(ScriptHost, TextLeavesAsValidUtf8) {
    struct Case {
        std::string in;
        std::string out;
    };
    // script_text_to_utf8 joins a high and a low surrogate, each written as its own 3-byte unit,
    // into one character. A lone surrogate of either kind, or an invalid byte, becomes the same
    // 3-byte sequence.
    const Case cases[] = {
        {"plain 中文", "plain 中文"},
        {"\xED\xA0\xBD\xED\xB8\x80", "😀"},  // a surrogate pair, one unit at a time
        {"a\xED\xA0\xBD"
         "b",
         "a\xEF\xBF\xBD"
         "b"},                             // a lone high surrogate
        {"\xED\xB8\x80", "\xEF\xBF\xBD"},  // a lone low surrogate
        {"\xFF", "\xEF\xBF\xBD"},
        {"😀", "😀"},
    };
    for (const Case& c : cases) EXPECT_EQ(script_text_to_utf8(c.in), c.out);

    ScriptHost host;
    ScriptValue v;
    // The pair reaches the engine as two JSON escapes, after both C++ and script string escaping.
    // eval returns it as one UTF-8 character.
    ASSERT_TRUE(host.eval("JSON.parse('\"\\\\ud83d\\\\ude00\"')", v));
    EXPECT_EQ(v.text, "😀");
}

}  // namespace
}  // namespace quarvel

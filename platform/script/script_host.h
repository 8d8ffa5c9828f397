#pragma once
// An embedded JavaScript engine (JScript-compatible subset of ECMAScript 5)
// for the script JSON object and the URL encoding: add code, evaluate
// expressions, call global functions, read the last error. Scripts see only
// the language itself: no files, no network, no process.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// A value handed out of the engine.
struct ScriptValue {
    enum class Type { kUndefined, kNull, kBoolean, kNumber, kString, kObject };
    Type type = Type::kUndefined;
    bool boolean = false;  // the value converted as JavaScript's Boolean() does
    double number = 0;     // as Number() does (NaN for objects and most texts)
    std::string text;      // as String() does, in UTF-8
};

// The engine's error record after a failed call; number 0 after a good one.
struct ScriptError {
    int number = 0;           // kScriptCompileError or kScriptRuntimeError
    std::string source;       // the error's name ("SyntaxError", "TypeError", ...)
    std::string description;  // its message
    std::string help_file;
    int help_context = 0;
    std::string text;  // the source line at fault, when known
    int line = 0;      // 1-based line of that code, when known
    int column = 0;
};

// Every engine lives inside this much memory, so no script or JSON text can
// take the whole process down with it; running out is a script error.
inline constexpr std::size_t kScriptMemoryLimit = 512u * 1024u * 1024u;

inline constexpr int kScriptCompileError = 1002;
inline constexpr int kScriptRuntimeError = 5000;

class ScriptHost {
  public:
    explicit ScriptHost(std::size_t memory_limit = kScriptMemoryLimit);
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // False when the engine could not be made; every call then fails.
    bool ok() const;

    // "JavaScript" and "JScript" (any case) are the one language we run;
    // anything else is refused and the language stays.
    bool set_language(std::string_view language);
    const std::string& language() const;

    // Runs program code at global scope (its functions and vars become globals).
    bool add_code(std::string_view code);
    // Runs one statement (or several) for their effect.
    bool execute_statement(std::string_view statement);
    // Evaluates an expression; false on a script error (value left undefined).
    bool eval(std::string_view expression, ScriptValue& value);
    // Calls the global function with text arguments.
    bool run(std::string_view procedure, const std::vector<std::string>& args, ScriptValue& value);
    // Stores JSON.parse of the text (never evaluated as code) in a global variable.
    bool set_global_from_json(std::string_view name, std::string_view json_text);
    // Drops every variable and function: a fresh global environment.
    void reset();

    const ScriptError& error() const;
    void clear_error();

    // Properties kept for callers that set them; they do not change how code runs.
    int timeout_ms() const { return timeout_ms_; }
    void set_timeout_ms(int ms) { timeout_ms_ = ms; }
    int state() const { return state_; }
    void set_state(int state) { state_ = state; }
    bool allow_ui() const { return allow_ui_; }
    void set_allow_ui(bool allow) { allow_ui_ = allow; }
    long long site_window() const { return site_window_; }
    void set_site_window(long long handle) { site_window_ = handle; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int timeout_ms_ = 10000;
    int state_ = 0;
    bool allow_ui_ = true;
    long long site_window_ = 0;
};

// Turns the engine's internal text (which may hold UTF-16 surrogates encoded
// one by one) into valid UTF-8: pairs are joined, a lone surrogate or an
// invalid byte becomes U+FFFD.
std::string script_text_to_utf8(std::string_view text);

}  // namespace quarvel

#pragma once
// A small JavaScript engine object (language JScript) and the URL encoding
// the music-service calls use for the account cookie.

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/script/script_host.h"

namespace quarvel {

class ScriptEngine {
  public:
    // A fresh engine with the language JScript.
    ScriptEngine();
    ~ScriptEngine();
    ScriptEngine(ScriptEngine&&) noexcept;
    ScriptEngine& operator=(ScriptEngine&&) noexcept;

    // A second object on the same engine.
    ScriptEngine copy() const;

    bool execute_statement(std::string_view statement);
    // The expression's value as text; empty for undefined, null or an error.
    std::string eval(std::string_view expression);
    void reset();
    // The message of the last failed call; empty when the last call succeeded.
    std::string last_error() const;
    std::shared_ptr<ScriptHost> com_object() const;
    // Calls a global function with the leading given arguments (at most six;
    // the first missing one ends the list); the result as text.
    std::string run(std::string_view procedure,
                    std::initializer_list<std::optional<std::string>> args = {});
    // 0 or none: JScript; 1: VBScript (not available here, so nothing
    // changes); other numbers change nothing. Returns the language read back.
    std::string language(std::optional<int> number = std::nullopt);
    // Writes the given value, or -1 (none) when none is given; returns it read back.
    int timeout(std::optional<int> milliseconds = std::nullopt);
    int state(std::optional<int> value = std::nullopt);
    bool allow_ui(std::optional<bool> flag = std::nullopt);
    long long site_hwnd(std::optional<long long> handle = std::nullopt);
    bool add_code(std::string_view code);
    void no_op() {}

  private:
    explicit ScriptEngine(std::shared_ptr<ScriptHost> host);
    std::shared_ptr<ScriptHost> host_;
    std::string last_error_;
};

// Percent-encodes text (UTF-8) with the script's encodeURIComponent (mode 1)
// or encodeURI (mode 0 and any other): upper-case hex of the UTF-8 bytes; a
// space becomes %20; A-Z a-z 0-9 - _ . ! ~ * ' ( ) stay, and with encodeURI
// also ; , / ? : @ & = + $ #. Empty on failure.
std::string script_url_encode(std::string_view text, int mode = 0);

}  // namespace quarvel

#pragma once
// One JSON value held in a JavaScript engine, read and changed by member
// paths such as "data[0].url" or "songs[0].al.picUrl" (with or without the
// leading variable name "da"). Texts are UTF-8. Failures give false, the
// empty text or 0.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/script_host.h"

namespace quarvel {

// The engine's error record after a parse.
struct ScriptErrorInfo {
    int number = 0;
    std::string source;
    std::string description;
    std::string help_file;
    int help_context = 0;
    std::string text;
    int line = 0;
    int column = 0;
};

class ScriptJson {
  public:
    // Value types of value_type().
    static constexpr int kNull = 0;
    static constexpr int kBoolean = 1;
    static constexpr int kNumber = 2;
    static constexpr int kObject = 4;
    static constexpr int kArray = 5;
    static constexpr int kString = 6;
    static constexpr int kOther = -1;

    // Holds {} in a fresh engine.
    ScriptJson();
    ~ScriptJson();
    ScriptJson(ScriptJson&&) noexcept;
    ScriptJson& operator=(ScriptJson&&) noexcept;

    // A second object on the same engine: a change through one shows in the other.
    ScriptJson copy() const;
    // Makes a fresh engine holding {}; false when none could be made.
    bool start();

    // Replaces everything held with the text's value. The plain form reads the
    // text as JSON and never runs it; as_code evaluates it as a script
    // expression. True when the value is neither null nor undefined. The error
    // record, when given, receives the engine's error (number 0 when none).
    bool parse(std::string_view text, bool as_code = false, ScriptErrorInfo* error = nullptr);
    // Sets the value to {}.
    bool reset();
    // The whole value as JSON text.
    std::string to_json();

    // Stores the value text as a string at the path (backslashes kept), or,
    // as_json, the JSON text's value (merged into an object already there).
    bool set_value(std::string_view path, std::string_view value, bool as_json = false);
    // Stores the result of evaluating the expression at the path.
    bool set_eval(std::string_view path, std::string_view expression);
    // Completes a path with the variable name (written back); true when a
    // value other than null/undefined is there.
    bool full_path(std::string& path);
    bool exists(std::string_view path);
    // kNull, kBoolean, kNumber, kObject, kArray, kString or kOther.
    int value_type(std::string_view path);
    // The value's toString(), or with as_json its JSON text.
    std::string get_value_text(std::string_view path = {}, bool as_json = false);
    // Names of the members of an object (none for other values); returns the count.
    int member_names(std::vector<std::string>& names, std::string_view path = {});
    // The length of an array, 0 for anything else.
    int get_count(std::string_view path = {});
    // A new object in its own engine holding a copy of the value at the path.
    ScriptJson get_object(std::string_view path = {});
    // Appends (or with at_front, prepends) a string, or with is_code the
    // value of a script expression, to the array at the path (made when missing).
    bool add_element(std::string_view value, std::string_view path = {}, bool is_code = false,
                     bool at_front = false);
    ScriptJson element_object(int index, std::string_view path = {});
    // A string element as text, or with as_json any element as JSON text.
    std::string element_text(int index, std::string_view path = {}, bool as_json = false);
    bool set_element(int index, std::string_view path, std::string_view value,
                     bool is_code = false);
    bool remove_element(int index, std::string_view path = {});
    bool delete_member(std::string_view path);
    bool set_number(std::string_view path, double number);
    double get_number(std::string_view path);
    std::string json_at(std::string_view path);
    std::shared_ptr<ScriptHost> engine_object() const;
    // The string, number and boolean members (with recursive, also those of
    // nested objects and arrays) as texts; returns the count.
    int node_values(std::vector<std::string>& values, std::string_view path = {},
                    bool recursive = false);

    const std::string& variable_name() const { return variable_name_; }

  private:
    ScriptJson(std::string name, std::shared_ptr<ScriptHost> engine);
    std::string complete(std::string_view path);
    bool eval_ok(const std::string& code);
    bool eval_bool(const std::string& code);
    double eval_number(const std::string& code);
    std::string eval_text(const std::string& code);
    ScriptJson object_from_json(const std::string& json_text);

    std::string variable_name_;
    std::shared_ptr<ScriptHost> engine_;
};

}  // namespace quarvel

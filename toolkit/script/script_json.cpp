/*
 * Keeps one JSON value as a global variable, named by variable_name_, inside a ScriptHost, and
 * reads or changes it by generating script text. Each method completes its path with complete()
 * and then evaluates one expression through eval_ok, eval_bool, eval_number or eval_text. These
 * helpers turn a missing engine or a failed evaluation into false, 0 or empty text. start() loads
 * the support functions (get__extend, get__count, get__name_All, get__nodeValue) and the str_Code
 * and str_reg globals that the backslash marks depend on.
 */
#include "toolkit/script/script_json.h"

#include <charconv>
#include <cmath>

#include "toolkit/script/script_support.h"

namespace quarvel {

namespace {

// U+2400 marks a stored backslash inside the engine.
constexpr std::string_view kBackslashMark = "\xE2\x90\x80";
// Appended to an expression of text: the marks become backslashes again.
constexpr std::string_view kMarksToBackslash = ".replace(str_reg, '\\\\')";
// Appended to JSON text: the marks become escaped backslashes, so the JSON stays valid.
constexpr std::string_view kMarksToJsonBackslash = ".replace(str_reg, '\\\\\\\\')";
// The script's join places this text between node values, and split_pieces cuts them apart on the
// same text, so both sides must use it unchanged.
constexpr std::string_view kNodeSeparator = "[2020年7月20日20时0分0秒]";

// Copies the text between marks and writes one backslash for each mark: "a", mark, "b" becomes
// "a\b".
std::string restore_backslashes(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    for (;;) {
        std::size_t hit = text.find(kBackslashMark, at);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(at, hit - at)).push_back('\\');
        at = hit + kBackslashMark.size();
    }
    out.append(text.substr(at));
    return out;
}

// Empty text gives no pieces, and a trailing separator adds no empty last piece, but two
// separators in a row keep an empty one: with "|", "a|b|" gives two pieces and "a||b" gives three.
std::vector<std::string> split_pieces(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t hit = text.find(separator, at);
        if (hit == std::string_view::npos) {
            pieces.emplace_back(text.substr(at));
            break;
        }
        pieces.emplace_back(text.substr(at, hit - at));
        at = hit + separator.size();
    }
    return pieces;
}

// The text as a single-quoted script string literal that evaluates to exactly it.
std::string string_literal(std::string_view text) {
    // Quotes and backslashes are escaped so the text cannot end the literal early: it's becomes
    // 'it\'s'.
    std::string out = "'";
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "\\'";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\0':
                out += "\\x00";
                break;
            default:
                // U+2028 and U+2029 end a line inside a literal; write them escaped.
                if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") {
                    // All three bytes matched, so text[i + 2] is in range, and skipping two more
                    // bytes moves past the whole character.
                    out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
                    i += 2;
                } else {
                    out += c;
                }
        }
    }
    out += "'";
    return out;
}

std::string number_text(double number) {
    // NaN and the infinities are written as the script's own names, because to_chars would give
    // "nan" or "inf", which the script does not read as numbers.
    if (std::isnan(number)) return "NaN";
    if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    // to_chars writes the shortest text that reads back as the same double, such as 0.1 or 1e+21,
    // and the script accepts both forms.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

std::string index_text(int index) {
    // Appended piece by piece: GCC's -Wrestrict misreads "[" + std::string.
    std::string text = "[";
    text += std::to_string(index);
    text += ']';
    return text;
}

}  // namespace

ScriptJson::ScriptJson() : variable_name_("da") {
    start();
}

ScriptJson::ScriptJson(std::string name, std::shared_ptr<ScriptHost> engine)
    : variable_name_(std::move(name)), engine_(std::move(engine)) {}

ScriptJson::~ScriptJson() = default;
ScriptJson::ScriptJson(ScriptJson&&) noexcept = default;
ScriptJson& ScriptJson::operator=(ScriptJson&&) noexcept = default;

ScriptJson ScriptJson::copy() const {
    return ScriptJson(variable_name_, engine_);
}

bool ScriptJson::start() {
    // A new host replaces the old one, and parse() calls start(), so copies made earlier keep the
    // old engine and stop seeing this object's changes.
    engine_ = std::make_shared<ScriptHost>();
    if (!engine_->ok()) {
        engine_.reset();
        return false;
    }
    engine_->set_language("JavaScript");
    engine_->add_code(kScriptJsonSupport);
    // Only this last evaluation decides the result; str_Code holds the U+2400 mark and str_reg
    // matches every occurrence of it.
    return eval_ok("var " + variable_name_ +
                   " = {}, str_Code = String.fromCharCode(9216), str_reg = new RegExp(str_Code, "
                   "'g')");
}

bool ScriptJson::parse(std::string_view text, bool as_code, ScriptErrorInfo* error) {
    // Every parse starts from a fresh engine: nothing of the previous value stays.
    start();
    if (!engine_) {
        if (error) *error = ScriptErrorInfo{};
        return false;
    }
    // The variable is set to null first, so text that cannot be read leaves null behind and parse
    // returns false, instead of keeping the {} that start() stored.
    eval_ok("var " + variable_name_ + " = null");
    if (as_code) {
        std::string code = "var " + variable_name_ + " = ";
        code.append(text);
        engine_->add_code(code);
    } else {
        // Answers from web services are data: read as JSON, never run.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        // A leading UTF-8 byte order mark has been dropped, so the JSON reader sees the value
        // itself first.
        engine_->set_global_from_json(variable_name_, text);
    }
    if (error) {
        const ScriptError& e = engine_->error();
        *error = ScriptErrorInfo{e.number,       e.source, e.description, e.help_file,
                                 e.help_context, e.text,   e.line,        e.column};
    }
    return eval_bool(variable_name_ + " != null");
}

bool ScriptJson::reset() {
    // The assignment happens in the same engine, so copies that share it see the empty object too.
    return eval_ok(variable_name_ + " = {}");
}

std::string ScriptJson::to_json() {
    // Marks become escaped backslashes: a stored a, mark, b comes out as the JSON string "a\\b",
    // which reads back as a\b.
    return eval_text("JSON.stringify(" + variable_name_ + ")" + std::string(kMarksToJsonBackslash));
}

bool ScriptJson::set_value(std::string_view path, std::string_view value, bool as_json) {
    std::string p = complete(path);
    if (!engine_) return false;
    if (!as_json) {
        // Stored with U+2400 where the text has a backslash; reads turn it back.
        return eval_ok(p + " = " + string_literal(value) + ".replace(/\\\\/g, str_Code)");
    }
    // Merging happens only into a plain object already at the path; an array, a string or a
    // missing value is replaced instead.
    bool merge = eval_bool(p + " != null") &&
                 eval_text("Object.prototype.toString.call(" + p + ")") == "[object Object]";
    // An empty value with nothing to merge into leaves the path undefined; with an object already
    // there, {} is merged and nothing changes.
    if (value.empty() && !merge) return eval_ok(p + " = undefined");
    // The value is JSON data: read by the JSON reader, never run as code.
    if (!engine_->set_global_from_json("str_value__", value.empty() ? "{}" : value)) return false;
    bool ok = merge ? eval_ok(p + " = get__extend(" + p + ", str_value__)")
                    : eval_ok(p + " = str_value__");
    // The temporary global is cleared so that it no longer holds the parsed value.
    engine_->execute_statement("str_value__ = undefined");
    return ok;
}

bool ScriptJson::set_eval(std::string_view path, std::string_view expression) {
    std::string p = complete(path);
    // The expression goes into the code unchanged and is run by the script's eval.
    std::string code = p + " = eval(";
    code.append(expression);
    code += ")";
    return eval_ok(code);
}

bool ScriptJson::full_path(std::string& path) {
    if (!engine_) return false;
    // A path that already starts with the variable name is kept when it leads to a value; "data.x"
    // also starts with da, but the check fails, so it becomes "da.data.x".
    if (path.rfind(variable_name_, 0) == 0 && eval_bool(path + " != null")) return true;
    if (path.empty()) {
        path = variable_name_;
    } else if (path[0] == '[') {
        // An index path is joined without a dot: "[2]" becomes "da[2]".
        path = variable_name_ + path;
    } else {
        path = variable_name_ + "." + path;
    }
    // The path is rewritten even when no value is there, so complete() can still build an
    // assignment to a new member.
    return eval_bool(path + " != null");
}

bool ScriptJson::exists(std::string_view path) {
    std::string p(path);
    return full_path(p);
}

int ScriptJson::value_type(std::string_view path) {
    std::string p = complete(path);
    if (!engine_) return kNull;
    ScriptValue is_null;
    // A path that leads nowhere (an error on the way) counts as null.
    if (!engine_->eval(p + " == null", is_null) || is_null.boolean) return kNull;
    // Object.prototype.toString names the built-in kind of the value, which tells a string or
    // number from an object; other kinds, such as a function, give kOther.
    std::string type = eval_text("Object.prototype.toString.call(" + p + ")");
    if (type == "[object String]") return kString;
    if (type == "[object Array]") return kArray;
    if (type == "[object Object]") return kObject;
    if (type == "[object Number]") return kNumber;
    if (type == "[object Boolean]") return kBoolean;
    return kOther;
}

std::string ScriptJson::get_value_text(std::string_view path, bool as_json) {
    std::string p = complete(path);
    if (as_json) return eval_text("JSON.stringify(" + p + ")" + std::string(kMarksToJsonBackslash));
    // Without as_json the value's toString() is used, so an object gives "[object Object]" and an
    // array gives its elements joined by commas.
    return eval_text(p + ".toString()" + std::string(kMarksToBackslash));
}

int ScriptJson::member_names(std::vector<std::string>& names, std::string_view path) {
    std::string p = complete(path);
    names.clear();
    // get__name_All returns the names as one text separated by CRLF, and an empty result gives no
    // names.
    for (const std::string& name : split_pieces(eval_text("get__name_All(" + p + ")"), "\r\n"))
        names.push_back(restore_backslashes(name));
    return static_cast<int>(names.size());
}

int ScriptJson::get_count(std::string_view path) {
    std::string p = complete(path);
    double n = eval_number("get__count(" + p + ")");
    // Only a count between 0 and the largest int is kept: 3 gives 3, while -1, NaN or a failed
    // call give 0.
    return n > 0 && n < 2147483647.0 ? static_cast<int>(n) : 0;
}

ScriptJson ScriptJson::object_from_json(const std::string& json_text) {
    // The new object runs in its own engine; this object's engine plays no part in it.
    ScriptJson object;
    object.parse(json_text);
    return object;
}

ScriptJson ScriptJson::get_object(std::string_view path) {
    std::string p = complete(path);
    // The value travels as JSON text, so the new object is an independent copy whose strings hold
    // real backslashes rather than marks.
    return object_from_json(
        eval_text("JSON.stringify(" + p + ")" + std::string(kMarksToJsonBackslash)));
}

bool ScriptJson::add_element(std::string_view value, std::string_view path, bool is_code,
                             bool at_front) {
    std::string p = complete(path);
    std::string v = is_code ? std::string(value) : string_literal(value);
    // Any value at the path that is not an array, an object included, is replaced by a new empty
    // array before the push or unshift.
    return eval_ok("if (Object.prototype.toString.call(" + p + ") != '[object Array]') { " + p +
                   " = new Array() } " + p + (at_front ? ".unshift(" : ".push(") + v + ")");
}

ScriptJson ScriptJson::element_object(int index, std::string_view path) {
    std::string p = complete(path);
    return object_from_json(eval_text("JSON.stringify(" + p + index_text(index) + ")" +
                                      std::string(kMarksToJsonBackslash)));
}

std::string ScriptJson::element_text(int index, std::string_view path, bool as_json) {
    std::string p = complete(path);
    if (as_json)
        return eval_text("JSON.stringify(" + p + index_text(index) + ")" +
                         std::string(kMarksToJsonBackslash));
    // Without as_json the element must be a string, because replace is a string method; a number
    // there makes the evaluation fail and gives empty text.
    return eval_text(p + index_text(index) + std::string(kMarksToBackslash));
}

bool ScriptJson::set_element(int index, std::string_view path, std::string_view value,
                             bool is_code) {
    std::string p = complete(path);
    std::string v = is_code ? std::string(value) : string_literal(value);
    // An index past the end lengthens the array and leaves holes between the old end and the new
    // element.
    return eval_ok(p + index_text(index) + " = " + v);
}

bool ScriptJson::remove_element(int index, std::string_view path) {
    std::string p = complete(path);
    // splice removes one element and moves the later ones down; an index past the end removes
    // nothing, and a negative index counts from the end.
    return eval_ok(p + ".splice(" + std::to_string(index) + ", 1)");
}

bool ScriptJson::delete_member(std::string_view path) {
    std::string p = complete(path);
    // The script's delete also answers true for a member that was not there.
    return eval_bool("delete " + p);
}

bool ScriptJson::set_number(std::string_view path, double number) {
    std::string p = complete(path);
    return eval_ok(p + " = " + number_text(number));
}

double ScriptJson::get_number(std::string_view path) {
    std::string p = complete(path);
    return eval_number(p);
}

std::string ScriptJson::json_at(std::string_view path) {
    std::string p = complete(path);
    return eval_text("JSON.stringify(" + p + ")" + std::string(kMarksToJsonBackslash));
}

std::shared_ptr<ScriptHost> ScriptJson::engine_object() const {
    return engine_;
}

int ScriptJson::node_values(std::vector<std::string>& values, std::string_view path,
                            bool recursive) {
    std::string p = complete(path);
    values.clear();
    // str_all is emptied first so that values gathered by an earlier call are not returned again.
    eval_ok("var str_all = new Array()");
    eval_ok("get__nodeValue(" + p + ", " + (recursive ? "true" : "false") + ")");
    // The values leave the engine as one text and are cut apart again on the same separator.
    std::string joined = eval_text("str_all.join('" + std::string(kNodeSeparator) + "')");
    for (const std::string& value : split_pieces(joined, kNodeSeparator))
        values.push_back(restore_backslashes(value));
    return static_cast<int>(values.size());
}

std::string ScriptJson::complete(std::string_view path) {
    std::string p(path);
    full_path(p);
    // With no engine the path becomes empty, and each eval helper then returns before running
    // anything.
    if (!engine_) p.clear();
    return p;
}

bool ScriptJson::eval_ok(const std::string& code) {
    if (!engine_) return false;
    ScriptValue v;
    return engine_->eval(code, v);
}

bool ScriptJson::eval_bool(const std::string& code) {
    if (!engine_) return false;
    ScriptValue v;
    return engine_->eval(code, v) && v.boolean;
}

double ScriptJson::eval_number(const std::string& code) {
    if (!engine_) return 0;
    ScriptValue v;
    // A failed evaluation and NaN both become 0, so a result of 0 cannot be told apart from a
    // stored zero.
    if (!engine_->eval(code, v) || std::isnan(v.number)) return 0;
    return v.number;
}

std::string ScriptJson::eval_text(const std::string& code) {
    if (!engine_) return {};
    ScriptValue v;
    if (!engine_->eval(code, v)) return {};
    if (v.type == ScriptValue::Type::kUndefined || v.type == ScriptValue::Type::kNull) return {};
    return v.text;
}

}  // namespace quarvel

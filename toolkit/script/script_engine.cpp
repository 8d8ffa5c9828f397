/*
 * Wraps a shared ScriptHost in a small object. Every call is forwarded to the host, and calls that
 * run code record the host's error message. When the host cannot start, host_ stays null and each
 * method returns its empty result: false, 0 or empty text. copy() and the private constructor
 * share one host, so state set through one object shows in the other, while each object keeps its
 * own last_error_.
 */
#include "toolkit/script/script_engine.h"

#include <vector>

namespace quarvel {

namespace {

std::string value_text(const ScriptValue& v) {
    // Undefined and null have no text, so a result that is missing reads the same as a failure.
    if (v.type == ScriptValue::Type::kUndefined || v.type == ScriptValue::Type::kNull) return {};
    return v.text;
}

std::string error_text(const ScriptHost& host) {
    const ScriptError& e = host.error();
    // Error number 0 means the host raised nothing; otherwise the description is preferred, and
    // the source stands in when the description is empty.
    if (e.number == 0) return {};
    return e.description.empty() ? e.source : e.description;
}

}  // namespace

ScriptEngine::ScriptEngine() : host_(std::make_shared<ScriptHost>()) {
    if (!host_->ok()) host_.reset();
    if (host_) host_->set_language("JScript");
}

ScriptEngine::ScriptEngine(std::shared_ptr<ScriptHost> host) : host_(std::move(host)) {}
ScriptEngine::~ScriptEngine() = default;
ScriptEngine::ScriptEngine(ScriptEngine&&) noexcept = default;
ScriptEngine& ScriptEngine::operator=(ScriptEngine&&) noexcept = default;

ScriptEngine ScriptEngine::copy() const {
    return ScriptEngine(host_);
}

bool ScriptEngine::execute_statement(std::string_view statement) {
    if (!host_) return false;
    bool ok = host_->execute_statement(statement);
    last_error_ = error_text(*host_);
    // A true result needs both the host's success and an empty error record.
    return ok && last_error_.empty();
}

std::string ScriptEngine::eval(std::string_view expression) {
    if (!host_) return {};
    ScriptValue v;
    bool ok = host_->eval(expression, v);
    last_error_ = error_text(*host_);
    return ok ? value_text(v) : std::string();
}

void ScriptEngine::reset() {
    if (host_) host_->reset();
    last_error_.clear();
}

std::string ScriptEngine::last_error() const {
    return last_error_;
}

std::shared_ptr<ScriptHost> ScriptEngine::com_object() const {
    return host_;
}

std::string ScriptEngine::run(std::string_view procedure,
                              std::initializer_list<std::optional<std::string>> args) {
    if (!host_) return {};
    std::vector<std::string> given;
    for (const auto& arg : args) {
        // Collection stops at the first missing argument or after six arguments: {"a",
        // std::nullopt, "b"} passes only "a".
        if (!arg || given.size() == 6) break;
        given.push_back(*arg);
    }
    ScriptValue v;
    bool ok = host_->run(procedure, given, v);
    last_error_ = error_text(*host_);
    return ok ? value_text(v) : std::string();
}

std::string ScriptEngine::language(std::optional<int> number) {
    if (!host_) return {};
    // With no argument the number counts as 0, so language() sets JScript again before reading it
    // back.
    int n = number.value_or(0);
    if (n == 0) host_->set_language("JScript");
    if (n == 1) host_->set_language("vbs");  // refused: only JavaScript runs here
    return host_->language();
}

int ScriptEngine::timeout(std::optional<int> milliseconds) {
    if (!host_) return 0;
    host_->set_timeout_ms(milliseconds.value_or(-1));
    return host_->timeout_ms();
}

int ScriptEngine::state(std::optional<int> value) {
    if (!host_) return 0;
    if (value) host_->set_state(*value);
    return host_->state();
}

bool ScriptEngine::allow_ui(std::optional<bool> flag) {
    if (!host_) return false;
    if (flag) host_->set_allow_ui(*flag);
    return host_->allow_ui();
}

long long ScriptEngine::site_hwnd(std::optional<long long> handle) {
    if (!host_) return 0;
    if (handle) host_->set_site_window(*handle);
    return host_->site_window();
}

bool ScriptEngine::add_code(std::string_view code) {
    if (!host_) return false;
    bool ok = host_->add_code(code);
    last_error_ = error_text(*host_);
    return ok;
}

std::string script_url_encode(std::string_view text, int mode) {
    // Each call builds a fresh engine, so every encoding pays for a host start and gives empty
    // text when no host can be made.
    ScriptEngine engine;
    return engine.run(mode == 1 ? "encodeURIComponent" : "encodeURI", {std::string(text)});
}

}  // namespace quarvel

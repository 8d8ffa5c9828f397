#include "platform/script/script_host.h"

#include <duktape.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quarvel {

namespace {

struct Budget {
    std::size_t limit = kScriptMemoryLimit;
    std::size_t used = 0;
};

constexpr std::size_t kHeader = alignof(std::max_align_t);

void* budget_alloc(void* udata, duk_size_t size) {
    auto* budget = static_cast<Budget*>(udata);
    if (size > budget->limit - budget->used) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    budget->used += size;
    return block + kHeader;
}

void budget_free(void* udata, void* ptr) {
    if (!ptr) return;
    auto* budget = static_cast<Budget*>(udata);
    auto* block = static_cast<unsigned char*>(ptr) - kHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    budget->used -= size;
    std::free(block);
}

void* budget_realloc(void* udata, void* ptr, duk_size_t size) {
    if (!ptr) return budget_alloc(udata, size);
    if (size == 0) {
        budget_free(udata, ptr);
        return nullptr;
    }
    auto* budget = static_cast<Budget*>(udata);
    auto* block = static_cast<unsigned char*>(ptr) - kHeader;
    std::size_t old_size;
    std::memcpy(&old_size, block, sizeof old_size);
    if (size > old_size && size - old_size > budget->limit - budget->used) return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
    if (!grown) return nullptr;
    std::memcpy(grown, &size, sizeof size);
    budget->used = budget->used - old_size + size;
    return grown + kHeader;
}

[[noreturn]] void on_fatal(void*, const char* message) {
    // Only reached on an engine bug: every call we make is protected.
    std::fprintf(stderr, "script engine fatal error: %s\n", message ? message : "");
    std::abort();
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

void append_utf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one sequence at text[at]; returns its length (0 when invalid) and the code point.
std::size_t decode_one(std::string_view text, std::size_t at, unsigned long& cp) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    std::size_t len;
    unsigned long min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (at + len > text.size()) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        unsigned char d = static_cast<unsigned char>(text[at + i]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF) return 0;
    return len;
}

}  // namespace

std::string script_text_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        unsigned long cp = 0;
        std::size_t len = decode_one(text, at, cp);
        if (len == 0) {
            append_utf8(out, 0xFFFD);
            ++at;
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned long low = 0;
            std::size_t next = at + len < text.size() ? decode_one(text, at + len, low) : 0;
            if (next != 0 && low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
                at += len + next;
                continue;
            }
            append_utf8(out, 0xFFFD);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            append_utf8(out, 0xFFFD);
        } else {
            out.append(text.substr(at, len));
        }
        at += len;
    }
    return out;
}

struct ScriptHost::Impl {
    Budget budget;
    duk_context* ctx = nullptr;
    std::string language = "JScript";
    ScriptError error;

    std::size_t memory_limit = kScriptMemoryLimit;

    void create() {
        budget = Budget{memory_limit, 0};
        ctx = duk_create_heap(budget_alloc, budget_realloc, budget_free, &budget, on_fatal);
    }
    void destroy() {
        if (ctx) duk_destroy_heap(ctx);
        ctx = nullptr;
    }

    // Reads the thrown value on top of the stack into error (and pops it).
    void take_error(bool compiling, std::string_view code);
    // Reads the value on top of the stack into value (and pops it).
    bool take_value(ScriptValue& value);
    bool compile_and_run(std::string_view code, bool as_eval, ScriptValue* value);
};

void ScriptHost::Impl::take_error(bool compiling, std::string_view code) {
    error = ScriptError{};
    error.number = compiling ? kScriptCompileError : kScriptRuntimeError;
    if (duk_is_error(ctx, -1)) {
        duk_get_prop_string(ctx, -1, "name");
        error.source = script_text_to_utf8(duk_safe_to_string(ctx, -1));
        duk_pop(ctx);
        duk_get_prop_string(ctx, -1, "message");
        error.description = script_text_to_utf8(duk_safe_to_string(ctx, -1));
        duk_pop(ctx);
        duk_get_prop_string(ctx, -1, "lineNumber");
        if (duk_is_number(ctx, -1)) error.line = static_cast<int>(duk_get_int(ctx, -1));
        duk_pop(ctx);
        // Bad code is a compile error, also when a running script eval()s it.
        error.number = error.source == "SyntaxError" ? kScriptCompileError : kScriptRuntimeError;
    } else {
        error.source = "Error";
        error.description = script_text_to_utf8(duk_safe_to_string(ctx, -1));
    }
    if (compiling && error.line > 0) {
        // The offending line of the code we were given.
        std::size_t start = 0;
        for (int line = 1; line < error.line && start != std::string_view::npos; ++line) {
            start = code.find('\n', start);
            if (start != std::string_view::npos) ++start;
        }
        if (start != std::string_view::npos && start <= code.size()) {
            std::size_t end = code.find_first_of("\r\n", start);
            error.text = script_text_to_utf8(code.substr(start, end - start));
        }
    }
    duk_pop(ctx);
}

namespace {

struct Converted {
    ScriptValue* value;
};

duk_ret_t convert_top(duk_context* ctx, void* udata) {
    auto* v = static_cast<Converted*>(udata)->value;
    switch (duk_get_type(ctx, -1)) {
        case DUK_TYPE_UNDEFINED:
        case DUK_TYPE_NONE:
            v->type = ScriptValue::Type::kUndefined;
            break;
        case DUK_TYPE_NULL:
            v->type = ScriptValue::Type::kNull;
            break;
        case DUK_TYPE_BOOLEAN:
            v->type = ScriptValue::Type::kBoolean;
            break;
        case DUK_TYPE_NUMBER:
            v->type = ScriptValue::Type::kNumber;
            break;
        case DUK_TYPE_STRING:
            v->type = ScriptValue::Type::kString;
            break;
        default:
            v->type = ScriptValue::Type::kObject;
            break;
    }
    duk_dup(ctx, -1);
    v->boolean = duk_to_boolean(ctx, -1) != 0;  // never runs script code
    duk_pop(ctx);
    duk_dup(ctx, -1);
    v->number = duk_to_number(ctx, -1);  // may call valueOf(): protected here
    duk_pop(ctx);
    duk_size_t len = 0;
    const char* s = duk_to_lstring(ctx, -1, &len);  // may call toString()
    v->text = script_text_to_utf8(std::string_view(s, len));
    return 0;
}

struct JsonInput {
    std::string_view name;
    std::string_view text;
};

duk_ret_t decode_json_into_global(duk_context* ctx, void* udata) {
    auto* in = static_cast<JsonInput*>(udata);
    duk_push_lstring(ctx, in->text.data(), in->text.size());
    duk_json_decode(ctx, -1);
    duk_put_global_lstring(ctx, in->name.data(), in->name.size());
    return 0;
}

}  // namespace

bool ScriptHost::Impl::take_value(ScriptValue& value) {
    value = ScriptValue{};
    Converted c{&value};
    if (duk_safe_call(ctx, convert_top, &c, 1, 1) != DUK_EXEC_SUCCESS) {
        take_error(false, {});
        value = ScriptValue{};
        return false;
    }
    duk_pop(ctx);
    return true;
}

bool ScriptHost::Impl::compile_and_run(std::string_view code, bool as_eval, ScriptValue* value) {
    error = ScriptError{};
    if (!ctx) {
        error.number = kScriptRuntimeError;
        error.description = "no script engine";
        return false;
    }
    duk_push_string(ctx, "input");
    if (duk_pcompile_lstring_filename(ctx, as_eval ? DUK_COMPILE_EVAL : 0, code.data(),
                                      code.size()) != 0) {
        take_error(true, code);
        return false;
    }
    if (duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS) {
        take_error(false, code);
        return false;
    }
    if (value) return take_value(*value);
    duk_pop(ctx);
    return true;
}

ScriptHost::ScriptHost(std::size_t memory_limit) : impl_(std::make_unique<Impl>()) {
    impl_->memory_limit = memory_limit;
    impl_->create();
}

ScriptHost::~ScriptHost() {
    impl_->destroy();
}

bool ScriptHost::ok() const {
    return impl_->ctx != nullptr;
}

bool ScriptHost::set_language(std::string_view language) {
    if (iequals(language, "JavaScript") || iequals(language, "JScript")) {
        impl_->language = std::string(language);
        return true;
    }
    return false;
}

const std::string& ScriptHost::language() const {
    return impl_->language;
}

bool ScriptHost::add_code(std::string_view code) {
    return impl_->compile_and_run(code, false, nullptr);
}

bool ScriptHost::execute_statement(std::string_view statement) {
    return impl_->compile_and_run(statement, true, nullptr);
}

bool ScriptHost::eval(std::string_view expression, ScriptValue& value) {
    value = ScriptValue{};
    return impl_->compile_and_run(expression, true, &value);
}

bool ScriptHost::run(std::string_view procedure, const std::vector<std::string>& args,
                     ScriptValue& value) {
    value = ScriptValue{};
    impl_->error = ScriptError{};
    duk_context* ctx = impl_->ctx;
    if (!ctx) {
        impl_->error.number = kScriptRuntimeError;
        impl_->error.description = "no script engine";
        return false;
    }
    duk_get_global_lstring(ctx, procedure.data(), procedure.size());
    if (!duk_is_callable(ctx, -1)) {
        duk_pop(ctx);
        impl_->error.number = kScriptRuntimeError;
        impl_->error.source = "TypeError";
        impl_->error.description = "no procedure named " + std::string(procedure);
        return false;
    }
    for (const std::string& arg : args) duk_push_lstring(ctx, arg.data(), arg.size());
    if (duk_pcall(ctx, static_cast<duk_idx_t>(args.size())) != DUK_EXEC_SUCCESS) {
        impl_->take_error(false, {});
        return false;
    }
    return impl_->take_value(value);
}

bool ScriptHost::set_global_from_json(std::string_view name, std::string_view json_text) {
    impl_->error = ScriptError{};
    if (!impl_->ctx) {
        impl_->error.number = kScriptRuntimeError;
        impl_->error.description = "no script engine";
        return false;
    }
    JsonInput in{name, json_text};
    if (duk_safe_call(impl_->ctx, decode_json_into_global, &in, 0, 1) != DUK_EXEC_SUCCESS) {
        impl_->take_error(false, {});
        return false;
    }
    duk_pop(impl_->ctx);
    return true;
}

void ScriptHost::reset() {
    impl_->destroy();
    impl_->create();
    impl_->error = ScriptError{};
}

const ScriptError& ScriptHost::error() const {
    return impl_->error;
}

void ScriptHost::clear_error() {
    impl_->error = ScriptError{};
}

}  // namespace quarvel

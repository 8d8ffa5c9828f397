#include "toolkit/json/json_parser.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "toolkit/json/json_number.h"

namespace quarvel {
namespace {

constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';

enum EntryState : int { kExpectKey = 1, kExpectValue = 2, kAfterValue = 3 };

inline bool is_blank(char16_t c) {
    return c == u' ' || c == u'\t' || c == kLf || c == kCr;
}
inline bool is_quote(char16_t c) {
    return c == u'"' || c == u'\'';
}

int hex_value(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

class Parser {
  public:
    Parser(JsonNodeRecord* target, std::u16string_view text, int flags)
        : target_(target), t_(text), length_(text.size()), flags_(flags) {
        stack_.reserve(1024);
    }

    int run(std::size_t& i) {
        json_reset_node(target_);
        int code = kJsonParseOk;
        for (i = 0; i <= length_;) {
            const char16_t c = i < length_ ? t_[i] : u'\0';
            if (c == u'\0' || is_blank(c)) {
                ++i;
                continue;
            }
            if (c == u'{') {
                code = open_container(true);
            } else if (c == u'[') {
                code = open_container(false);
            } else {
                code = parse_token(i);
            }
            if (code != kJsonParseOk) break;
            ++i;
        }
        if (code == kJsonParseOk && !stack_.empty()) code = kJsonParseUnclosed;
        return code;
    }

  private:
    struct Entry {
        JsonNodeRecord* node;
        int state;
    };

    bool decode_u() const { return (flags_ & kJsonParseDecodeUnicode) != 0; }

    // Units a backslash takes together with what follows it.
    std::size_t escape_width(std::size_t i) const {
        return i + 1 < length_ && t_[i + 1] == u'u' ? 6 : 2;
    }

    std::u16string_view slice(std::size_t start, std::size_t count) const {
        if (start >= length_) return {};
        return t_.substr(start, std::min(count, length_ - start));
    }

    void pop() {
        stack_.pop_back();
        if (!stack_.empty()) stack_.back().state = kAfterValue;
    }

    int open_container(bool object) {
        const int state = object ? kExpectKey : kExpectValue;
        if (stack_.empty()) {
            // A container after a finished top-level one of the same kind continues it.
            if (object && target_->type != kJsonObject) json_make_object(target_);
            if (!object && target_->type != kJsonArray) json_make_array(target_);
            stack_.push_back({target_, state});
            return kJsonParseOk;
        }
        const Entry top = stack_.back();
        if (top.state != kExpectValue) return kJsonParseUnexpected;
        JsonNodeRecord* child = object ? json_new_object_node() : json_new_array_node();
        if (top.node->type == kJsonArray) {
            json_append_element(top.node, child);
        } else {
            if (pending_start_ < 0 || (!object && pending_length_ == 0)) {
                json_free_node(child);
                return kJsonParseUnexpected;
            }
            const std::u16string key = json_unescape(
                slice(static_cast<std::size_t>(pending_start_), pending_length_), decode_u());
            json_put_member(top.node, key, child);
        }
        stack_.push_back({child, state});
        return kJsonParseOk;
    }

    // Makes the value of `token`; attaches it to `array`, or under `key` to `object`, or sets it
    // into the target when neither is given.
    int make_value(std::u16string_view token, JsonNodeRecord* array, JsonNodeRecord* object,
                   std::u16string_view key) {
        JsonNodeRecord* node = nullptr;
        const bool in_place = array == nullptr && object == nullptr;
        if (!token.empty() && is_quote(token[0])) {
            if (token.size() < 2 || token.back() != token[0]) return kJsonParseBadValue;
            std::u16string text;
            if (token.find(u'\\') == std::u16string_view::npos) {
                text.assign(token.substr(1, token.size() - 2));
            } else {
                text = json_unescape(token, decode_u());
                text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::u16string();
            }
            if (in_place) return json_set_string(target_, text) ? 0 : kJsonParseOutOfMemory;
            node = new JsonNodeRecord;
            node->type = kJsonString;
            node->text = std::move(text);
        } else {
            switch (json_classify_token(token)) {
                case 0:
                    if (in_place) return json_set_null(target_) ? 0 : kJsonParseOutOfMemory;
                    node = json_new_null_node();
                    break;
                case 3:
                    if (in_place) return json_set_bool(target_, token[0] == u't') ? 0 : -3;
                    node = json_new_bool_node(token[0] == u't');
                    break;
                case 1:
                    if (in_place) {
                        return json_set_double(target_, json_token_to_double(token), token) ? 0
                                                                                            : -3;
                    }
                    node = json_new_double_node(json_token_to_double(token), token);
                    break;
                case 2:
                    if (in_place) {
                        return json_set_int64(target_, json_token_to_int64(token), token) ? 0 : -3;
                    }
                    node = json_new_int64_node(json_token_to_int64(token), token);
                    break;
                default:
                    return kJsonParseBadValue;
            }
        }
        const bool attached =
            array ? json_append_element(array, node) : json_put_member(object, key, node);
        if (!attached) {
            json_free_node(node);
            return kJsonParseOutOfMemory;
        }
        return kJsonParseOk;
    }

    int parse_token(std::size_t& i) {
        if (stack_.empty()) {
            if (flags_ & kJsonParseIgnoreOutside) return kJsonParseOk;
            // A top-level scalar: the whole text is its token.
            const int code = make_value(t_.substr(0, length_), nullptr, nullptr, {});
            i = code == kJsonParseOk ? length_ : 0;
            return code;
        }
        if (stack_.back().node->type == kJsonArray) return parse_in_array(i);
        return parse_in_object(i);
    }

    int parse_in_array(std::size_t& i) {
        Entry& top = stack_.back();
        JsonNodeRecord* const array = top.node;
        if (top.state == kAfterValue) {
            top.state = kExpectValue;
            if (t_[i] == u',') return kJsonParseOk;
        }
        if (top.state != kExpectValue) return kJsonParseBadValue;
        std::size_t g = i, n = 0;
        char16_t quote = 0;
        while (i < length_) {
            const char16_t c = t_[i];
            if (c == u'\\') {
                const std::size_t w = escape_width(i);
                n += w;
                i += w;
                continue;
            }
            if (quote != 0) {
                if (c == quote) quote = 0;
                ++n;
                ++i;
                continue;
            }
            if (is_blank(c)) {
                if (n == 0) g = i + 1;
                ++i;
                continue;
            }
            if (is_quote(c)) {
                quote = c;
                ++n;
                ++i;
                continue;
            }
            if (c == u'{' || c == u'[') {
                if (n == 0) return open_container(c == u'{');
                i = g;
                return kJsonParseBadValue;
            }
            if (c == u']') {
                pop();
                if (n == 0) return kJsonParseOk;
                break;
            }
            if (c == u',') break;
            ++n;
            ++i;
        }
        i = std::min(i, length_);
        if (quote != 0) {
            i = g;
            return kJsonParseOpenQuote;
        }
        if (n == 0) return kJsonParseOk;
        const int code = make_value(slice(g, n), array, nullptr, {});
        if (code != kJsonParseOk) i = g;
        return code;
    }

    int parse_in_object(std::size_t& i) {
        Entry& top = stack_.back();
        JsonNodeRecord* const object = top.node;
        if (top.state == kAfterValue) {
            top.state = kExpectKey;
            if (t_[i] == u',') return kJsonParseOk;
        }
        if (top.state != kExpectKey) return kJsonParseUnexpected;
        std::size_t key_start = i, m = 0, g = 0, n = 0;
        bool key_phase = true, key_quoted = false, popped = false;
        char16_t quote = 0;
        pending_start_ = static_cast<std::ptrdiff_t>(i);
        pending_length_ = 0;
        while (i < length_) {
            const char16_t c = t_[i];
            if (c == u'\\') {
                const std::size_t w = escape_width(i);
                (key_phase ? m : n) += w;
                i += w;
                continue;
            }
            if (quote != 0) {
                if (c == quote) {
                    quote = 0;
                    if (key_phase) {
                        key_quoted = true;
                    } else {
                        ++n;
                    }
                } else {
                    ++(key_phase ? m : n);
                }
                ++i;
                continue;
            }
            if (is_blank(c)) {
                if (key_phase && m == 0) key_start = i + 1;
                if (!key_phase && n == 0) g = i + 1;
                ++i;
                continue;
            }
            if (is_quote(c)) {
                if (key_phase) {
                    if (m > 0) return kJsonParseUnexpected;
                    key_start = i + 1;
                } else {
                    ++n;
                }
                quote = c;
                ++i;
                continue;
            }
            if (c == u':' && key_phase) {
                if (m == 0 && !key_quoted) return kJsonParseUnexpected;
                key_phase = false;
                top.state = kExpectValue;
                g = i + 1;
                n = 0;
                ++i;
                continue;
            }
            if (c == u'{' || c == u'[') {
                if (n == 0) {
                    pending_start_ = static_cast<std::ptrdiff_t>(key_start);
                    pending_length_ = m;
                    return open_container(c == u'{');
                }
                i = g;
                return kJsonParseBadValue;
            }
            if (c == u'}') {
                pop();
                popped = true;
                if (m == 0 && !key_quoted) return kJsonParseOk;
                break;
            }
            if (c == u',') break;
            if (key_phase && key_quoted) return kJsonParseUnexpected;
            ++(key_phase ? m : n);
            ++i;
        }
        i = std::min(i, length_);
        if (m > 0 && n == 0) {
            i = g;
            return kJsonParseBadValue;
        }
        if (quote != 0) {
            i = m > 0 ? key_start : g;
            return kJsonParseOpenQuote;
        }
        if (!popped) stack_.back().state = kExpectKey;
        const std::u16string key = json_unescape(slice(key_start, m), decode_u());
        const int code = make_value(slice(g, n), nullptr, object, key);
        pending_start_ = -1;
        pending_length_ = 0;
        if (code != kJsonParseOk) i = g;
        return code;
    }

    JsonNodeRecord* target_;
    std::u16string_view t_;
    std::size_t length_;
    int flags_;
    std::vector<Entry> stack_;
    std::ptrdiff_t pending_start_ = -1;
    std::size_t pending_length_ = 0;
};

}  // namespace

std::u16string json_unescape(std::u16string_view text, bool decode_u) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char16_t c = text[i];
        if (c != u'\\' || i + 1 >= text.size()) {
            out.push_back(c);
            ++i;
            continue;
        }
        const char16_t next = text[i + 1];
        switch (next) {
            case u'\\':
            case u'/':
            case u'"':
                out.push_back(next);
                i += 2;
                continue;
            case u'b':
                out.push_back(u'\b');
                i += 2;
                continue;
            case u't':
                out.push_back(u'\t');
                i += 2;
                continue;
            case u'r':
                out.push_back(kCr);
                i += 2;
                continue;
            case u'f':
                out.push_back(u'\f');
                i += 2;
                continue;
            case u'n':
                // Windows line ends, but an escaped CR LF pair stays one pair.
                if (!out.empty() && out.back() != kCr) out.push_back(kCr);
                out.push_back(kLf);
                i += 2;
                continue;
            case u'u':
                if (decode_u && i + 5 < text.size()) {
                    int value = 0;
                    bool hex = true;
                    for (std::size_t k = i + 2; k < i + 6; ++k) {
                        const int d = hex_value(text[k]);
                        if (d < 0) {
                            hex = false;
                            break;
                        }
                        value = value * 16 + d;
                    }
                    if (hex) {
                        if (value != 0) out.push_back(static_cast<char16_t>(value));
                        i += 6;
                        continue;
                    }
                }
                break;
            default:
                break;
        }
        // Unknown escapes stay as written; the search goes on after the backslash.
        out.push_back(c);
        ++i;
    }
    return out;
}

int json_parse(JsonNodeRecord* target, std::u16string_view text, int flags, int* position) {
    if (position) *position = 0;
    const std::size_t nul = text.find(u'\0');
    if (nul != std::u16string_view::npos) text = text.substr(0, nul);
    if (!target || text.empty()) return kJsonParseNoInput;
    std::size_t i = 0;
    int code = kJsonParseOk;
    try {
        Parser parser(target, text, flags);
        code = parser.run(i);
    } catch (const std::bad_alloc&) {
        code = kJsonParseOutOfMemory;
    }
    if (code != kJsonParseOk) {
        json_reset_node(target);
        if (position) *position = static_cast<int>(std::min<std::size_t>(i, 0x7FFFFFFF));
    }
    return code;
}

int json_parse_utf16_bytes(JsonNodeRecord* target, std::string_view utf16, int flags,
                           int* position) {
    if (position) *position = 0;
    if (!target || utf16.size() < 2 || utf16[utf16.size() - 1] != '\0' ||
        utf16[utf16.size() - 2] != '\0' || (utf16[0] == '\0' && utf16[1] == '\0')) {
        return kJsonParseNoInput;
    }
    std::u16string units(utf16.size() / 2, u'\0');
    for (std::size_t k = 0; k < units.size(); ++k) {
        units[k] = static_cast<char16_t>(static_cast<unsigned char>(utf16[2 * k]) |
                                         (static_cast<unsigned char>(utf16[2 * k + 1]) << 8));
    }
    return json_parse(target, units, flags, position);
}

}  // namespace quarvel

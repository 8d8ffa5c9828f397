/*
 * Builds an expected RefNode tree from UTF-16 JSON text with its own scanner for the same dialect,
 * and compares such a tree with a JsonNodeRecord tree. ReferenceParser::run walks the text:
 * brackets open containers on stack_, and any other character goes to token, which scans one value
 * (in objects a key and a value) and leaves i on the character that ended it. A container opened
 * inside an object takes its key from pending_start_ and pending_length_, which in_object fills
 * just before calling open. reference_difference reports the first mismatch by path.
 */
#include "json_reference_parser.h"

#include <algorithm>
#include <cstring>

#include "json_test_support.h"
#include "toolkit/json/json_number.h"

namespace quarvel::json_test {
namespace {

constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';

// Stage of an open container: kExpectKey is used only by objects, a scalar leaves an array in
// kExpectValue and returns an object to kExpectKey, and pop sets kAfterValue on the parent so that
// one following comma is absorbed.
enum State : int { kExpectKey = 1, kExpectValue = 2, kAfterValue = 3 };

bool is_blank(char16_t c) {
    return c == u' ' || c == u'\t' || c == kLf || c == kCr;
}
bool is_quote(char16_t c) {
    return c == u'"' || c == u'\'';
}

int hex_digit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Decodes backslash escapes; an unrecognised escape or a backslash at the very end keeps the
// backslash, and the next character is then copied as ordinary text, so "\q" stays "\q".
std::u16string unescape(std::u16string_view text, bool decode_u) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const char16_t c = text[i];
        if (c != u'\\' || i + 1 >= text.size()) {
            out.push_back(c);
            ++i;
            continue;
        }
        const char16_t next = text[i + 1];
        if (next == u'\\' || next == u'/' || next == u'"') {
            out.push_back(next);
            i += 2;
            continue;
        }
        if (next == u'b' || next == u't' || next == u'r' || next == u'f') {
            out.push_back(next == u'b' ? u'\b' : next == u't' ? u'\t' : next == u'r' ? kCr : u'\f');
            i += 2;
            continue;
        }
        if (next == u'n') {
            // A CR is added unless nothing precedes or a CR already does: "a\n" gives "a\r\n",
            // "\r\n" stays as it is and a lone "\n" gives LF. String tokens arrive with their
            // opening quote, so in a string value \n always becomes CR LF.
            if (!out.empty() && out.back() != kCr) out.push_back(kCr);
            out.push_back(kLf);
            i += 2;
            continue;
        }
        if (next == u'u' && decode_u && i + 5 < text.size()) {
            int value = 0;
            bool hex = true;
            for (std::size_t k = i + 2; k < i + 6 && hex; ++k) {
                const int d = hex_digit(text[k]);
                hex = d >= 0;
                value = value * 16 + d;
            }
            if (hex) {
                if (value != 0) out.push_back(static_cast<char16_t>(value));
                i += 6;
                continue;
            }
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

// 0 null, 3 true or false, 1 real number, 2 integer, -1 none of these.
int classify(std::u16string_view token) {
    if (token == u"null") return 0;
    if (token == u"true" || token == u"false") return 3;
    if (token.empty()) return -1;
    // Counts of '.', of 'e' or 'E', and of signs after the first character; each may appear once,
    // and any of them makes the token real.
    int points = 0, exponents = 0, signs = 0;
    bool real = false;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char16_t c = token[i];
        if (c <= u' ') continue;
        const bool digit = c >= u'0' && c <= u'9';
        // The first character may only be a sign, a digit or '.', so "+.5" is real and "x1" is
        // rejected.
        if (i == 0) {
            if (c == u'.') {
                ++points;
                real = true;
            } else if (!(c == u'+' || c == u'-' || digit)) {
                return -1;
            }
            continue;
        }
        if (digit) continue;
        if (c == u'.') {
            if (++points > 1) return -1;
            real = true;
        } else if (c == u'e' || c == u'E') {
            if (++exponents > 1) return -1;
            real = true;
        } else if (c == u'+' || c == u'-') {
            if (++signs > 1) return -1;
            real = true;
        } else {
            return -1;
        }
    }
    // For example "-5" gives 2, "1e3" gives 1 and "01x" gives -1 at the 'x'.
    return real ? 1 : 2;
}

void reset(RefNode& node) {
    node.type = kJsonNull;
    node.text.clear();
    node.has_text = false;
    node.real = 0;
    node.integer = 0;
    node.members.clear();
    node.elements.clear();
}

// A repeated key overwrites the value in its first slot, so members keep first-insertion order:
// {"a":1,"b":2,"a":3} ends as a:3, b:2.
void put_member(RefNode& object, std::u16string key, std::unique_ptr<RefNode> value) {
    for (auto& member : object.members) {
        if (member.first == key) {
            member.second = std::move(value);
            return;
        }
    }
    object.members.emplace_back(std::move(key), std::move(value));
}

class ReferenceParser {
  public:
    ReferenceParser(RefNode& target, std::u16string_view text, int flags)
        : target_(target), t_(text), length_(text.size()), flags_(flags) {}

    // Scans to length_ inclusive, reading a NUL there, and leaves in i the index where scanning
    // stopped; if containers are still open the result is -5 at one past the end, as "[1" leaves i
    // at 3.
    int run(std::size_t& i) {
        int code = 0;
        for (i = 0; i <= length_;) {
            const char16_t c = i < length_ ? t_[i] : u'\0';
            if (c == u'\0' || is_blank(c)) {
                ++i;
                continue;
            }
            if (c == u'{') {
                code = open(true);
            } else if (c == u'[') {
                code = open(false);
            } else {
                code = token(i);
            }
            if (code != 0) break;
            // Steps over the bracket just opened or the separator a token left i on.
            ++i;
        }
        if (code == 0 && !stack_.empty()) code = -5;
        return code;
    }

  private:
    // node points at target_ or at a child owned through unique_ptr, so it stays valid while the
    // vectors holding children grow.
    struct Entry {
        RefNode* node;
        int state;
    };

    bool decode_u() const { return (flags_ & 1) != 0; }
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

    // At the root, a container of the same type is reused, so "[1][2]" parses as [1,2], while
    // another type resets the root, so "[1]{}" gives {}. Below the root the parent must expect a
    // value, an object parent needs a pending key, and an array value needs a non-empty key, so
    // {"":[]} fails with -4.
    int open(bool object) {
        const int state = object ? kExpectKey : kExpectValue;
        const int type = object ? kJsonObject : kJsonArray;
        if (stack_.empty()) {
            if (target_.type != type) {
                reset(target_);
                target_.type = type;
            }
            stack_.push_back({&target_, state});
            return 0;
        }
        const Entry top = stack_.back();
        if (top.state != kExpectValue) return -4;
        auto child = std::make_unique<RefNode>();
        child->type = type;
        RefNode* raw = child.get();
        if (top.node->type == kJsonArray) {
            top.node->elements.push_back(std::move(child));
        } else {
            if (pending_start_ < 0 || (!object && pending_length_ == 0)) return -4;
            put_member(*top.node,
                       unescape(slice(static_cast<std::size_t>(pending_start_), pending_length_),
                                decode_u()),
                       std::move(child));
        }
        stack_.push_back({raw, state});
        return 0;
    }

    // Makes the value of `token`; false when it is malformed.
    bool make(std::u16string_view token, RefNode& node) {
        if (!token.empty() && is_quote(token[0])) {
            if (token.size() < 2 || token.back() != token[0]) return false;
            // The whole token, quotes included, is unescaped before the two quote characters are
            // stripped.
            std::u16string text = unescape(token, decode_u());
            node.type = kJsonString;
            node.text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::u16string();
            node.has_text = true;
            return true;
        }
        switch (classify(token)) {
            case 0:
                node.type = kJsonNull;
                return true;
            case 3:
                node.type = kJsonBool;
                node.integer = token[0] == u't' ? 1 : 0;
                node.text = token[0] == u't' ? u"true" : u"false";
                node.has_text = true;
                return true;
            case 1:
                node.type = kJsonDouble;
                node.real = json_token_to_double(token);
                // The raw token is kept beside the value, so "1.50" keeps its trailing zero.
                node.text = token;
                node.has_text = true;
                return true;
            case 2:
                node.type = kJsonInt64;
                node.integer = json_token_to_int64(token);
                node.text = token;
                node.has_text = true;
                return true;
            default:
                return false;
        }
    }

    int token(std::size_t& i) {
        if (stack_.empty()) {
            // With flag bit 2, text after a closed root is ignored.
            if (flags_ & 2) return 0;
            RefNode value;
            // A bare root scalar must be the whole text, not the part from i; on success i becomes
            // length_, which ends run.
            if (!make(t_.substr(0, length_), value)) {
                i = 0;
                return -6;
            }
            target_ = std::move(value);
            i = length_;
            return 0;
        }
        if (stack_.back().node->type == kJsonArray) return in_array(i);
        return in_object(i);
    }

    // Scans one array element: g is its start after leading blanks and n its counted length, up to
    // ',' or ']'.
    int in_array(std::size_t& i) {
        Entry& top = stack_.back();
        RefNode* const array = top.node;
        if (top.state == kAfterValue) {
            top.state = kExpectValue;
            // After a nested container one comma is absorbed; any other character starts the next
            // value, so "[[1] 2]" is accepted.
            if (t_[i] == u',') return 0;
        }
        if (top.state != kExpectValue) return -6;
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
                // A bracket starts a container only at the start of a value; after other text it
                // fails with -6 at g.
                if (n == 0) return open(c == u'{');
                i = g;
                return -6;
            }
            if (c == u']') {
                pop();
                // The element before ']' still goes into array, captured before pop; a bare ']'
                // adds nothing, so "[1,]" gives [1].
                if (n == 0) return 0;
                break;
            }
            if (c == u',') break;
            ++n;
            ++i;
        }
        i = std::min(i, length_);
        if (quote != 0) {
            // An unclosed quote fails with -7 at the value start, so ["abc] reports 1.
            i = g;
            return -7;
        }
        // Empty slots, as in "[,1]" or "[1,,2]", add nothing.
        if (n == 0) return 0;
        auto value = std::make_unique<RefNode>();
        if (!make(slice(g, n), *value)) {
            i = g;
            return -6;
        }
        array->elements.push_back(std::move(value));
        return 0;
    }

    // Scans one member: key_start and m give the key, g and n the value, and the key phase ends at
    // ':'.
    int in_object(std::size_t& i) {
        Entry& top = stack_.back();
        RefNode* const object = top.node;
        if (top.state == kAfterValue) {
            top.state = kExpectKey;
            if (t_[i] == u',') return 0;
        }
        if (top.state != kExpectKey) return -4;
        std::size_t key_start = i, m = 0, g = 0, n = 0;
        bool key_phase = true, key_quoted = false, popped = false;
        char16_t quote = 0;
        // Provisional key start; it is set to key_start just before open is called for a nested
        // container.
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
                    // The key's closing quote is not counted and key_start sits after its opening
                    // quote, so the key slice has no quotes, while a value keeps both for make.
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
                    // A quote after key text fails, as does any other character after a closed
                    // quoted key: {"a" "b":1} fails with -4 at 5 and {"a"x:1} at 4.
                    if (m > 0) return -4;
                    key_start = i + 1;
                } else {
                    ++n;
                }
                quote = c;
                ++i;
                continue;
            }
            if (c == u':' && key_phase) {
                // A colon needs a key, though a quoted empty one is allowed: {:1} fails with -4 at
                // 1 while {"":1} passes.
                if (m == 0 && !key_quoted) return -4;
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
                    return open(c == u'{');
                }
                i = g;
                return -6;
            }
            if (c == u'}') {
                // '}' closes the object; with no key scanned it returns at once, which covers "{}"
                // and a trailing comma.
                pop();
                popped = true;
                if (m == 0 && !key_quoted) return 0;
                break;
            }
            if (c == u',') break;
            if (key_phase && key_quoted) return -4;
            ++(key_phase ? m : n);
            ++i;
        }
        i = std::min(i, length_);
        // A key without value text fails with -6 at g: {"a":} reports 5, and {"a"}, which never
        // reaches ':', reports 0.
        if (m > 0 && n == 0) {
            i = g;
            return -6;
        }
        if (quote != 0) {
            // An unclosed quote reports the key start when a key was scanned, so {"a":"abc} gives
            // -7 at 2.
            i = m > 0 ? key_start : g;
            return -7;
        }
        // Unless '}' closed the object, the next member starts with a key; after '}' pop has
        // already set the parent's state.
        if (!popped) stack_.back().state = kExpectKey;
        std::u16string key = unescape(slice(key_start, m), decode_u());
        auto value = std::make_unique<RefNode>();
        const bool ok = make(slice(g, n), *value);
        pending_start_ = -1;
        pending_length_ = 0;
        if (!ok) {
            i = g;
            return -6;
        }
        put_member(*object, std::move(key), std::move(value));
        return 0;
    }

    RefNode& target_;
    // Not owned; the text must outlive the parser.
    std::u16string_view t_;
    std::size_t length_;
    int flags_;
    std::vector<Entry> stack_;
    // -1 means no key is recorded for a nested container.
    std::ptrdiff_t pending_start_ = -1;
    std::size_t pending_length_ = 0;
};

std::string where(const std::string& path) {
    return path.empty() ? "(root)" : path;
}

}  // namespace

// Stops at the first NUL, rejects empty text with -2, and on failure resets the root to null and
// stores the stop index as the position.
RefResult reference_parse(std::u16string_view text, int flags) {
    RefResult result;
    const std::size_t nul = text.find(u'\0');
    if (nul != std::u16string_view::npos) text = text.substr(0, nul);
    if (text.empty()) {
        result.code = -2;
        return result;
    }
    std::size_t i = 0;
    ReferenceParser parser(result.root, text, flags);
    result.code = parser.run(i);
    if (result.code != 0) {
        reset(result.root);
        result.position = static_cast<int>(i);
    }
    return result;
}

// Walks both trees with an explicit stack and returns "<path>: <reason>" for the first mismatch
// found, or an empty string when they agree. Paths look like "[0].a", with "(root)" for the top;
// children are pushed in order and popped last first, so later siblings are checked first.
std::string reference_difference(const RefNode& expected, const JsonNodeRecord* actual) {
    struct Pending {
        const RefNode* expected;
        const JsonNodeRecord* actual;
        std::string path;
    };
    std::vector<Pending> pending{{&expected, actual, ""}};
    while (!pending.empty()) {
        // Copied because pop_back destroys the element.
        const Pending p = pending.back();
        pending.pop_back();
        if (!p.actual) return where(p.path) + ": no node";
        if (p.expected->type != p.actual->type) {
            return where(p.path) + ": type " + std::to_string(p.actual->type) + ", expected " +
                   std::to_string(p.expected->type);
        }
        JsonNumberText scratch;
        switch (p.expected->type) {
            case kJsonString:
                if (p.actual->text().view() != p.expected->text) {
                    return where(p.path) + ": text \"" + json_utf8_of(p.actual->text().view()) +
                           "\", expected \"" + json_utf8_of(p.expected->text) + "\"";
                }
                break;
            case kJsonInt64:
            case kJsonBool:
            case kJsonDouble: {
                const double real = p.actual->real();
                const bool same_value =
                    p.expected->type == kJsonDouble
                        ? std::memcmp(&p.expected->real, &real, sizeof(double)) == 0
                        : p.expected->integer == p.actual->integer();
                if (!same_value) return where(p.path) + ": value differs";
                // Besides the value, the kept number or bool text must match.
                if (json_number_text(p.actual, scratch) != p.expected->text) {
                    return where(p.path) + ": number text \"" +
                           json_utf8_of(json_number_text(p.actual, scratch)) + "\", expected \"" +
                           json_utf8_of(p.expected->text) + "\"";
                }
                break;
            }
            case kJsonArray: {
                const auto children = json_children(p.actual);
                if (children.size() != p.expected->elements.size()) {
                    return where(p.path) + ": " + std::to_string(children.size()) +
                           " elements, expected " + std::to_string(p.expected->elements.size());
                }
                for (std::size_t k = 0; k < children.size(); ++k) {
                    // Each child must point back at this node.
                    if (children[k]->parent != p.actual) return where(p.path) + ": parent link";
                    pending.push_back({p.expected->elements[k].get(), children[k],
                                       p.path + "[" + std::to_string(k) + "]"});
                }
                break;
            }
            case kJsonObject: {
                const auto children = json_children(p.actual);
                if (children.size() != p.expected->members.size()) {
                    return where(p.path) + ": " + std::to_string(children.size()) +
                           " members, expected " + std::to_string(p.expected->members.size());
                }
                for (std::size_t k = 0; k < children.size(); ++k) {
                    const auto& [key, value] = p.expected->members[k];
                    if (children[k]->key.view() != key) {
                        return where(p.path) + ": key \"" + json_utf8_of(children[k]->key.view()) +
                               "\", expected \"" + json_utf8_of(key) + "\"";
                    }
                    if (children[k]->parent != p.actual) return where(p.path) + ": parent link";
                    // Lookup by key must return this same child.
                    if (json_member(p.actual, key) != children[k]) {
                        return where(p.path) + ": lookup of \"" + json_utf8_of(key) + "\"";
                    }
                    pending.push_back({value.get(), children[k], p.path + "." + json_utf8_of(key)});
                }
                break;
            }
            default:
                break;
        }
    }
    return {};
}

}  // namespace quarvel::json_test

/*
 * Turns a node and everything under it into JSON text, written through a JsonTextBuilder that caps
 * the length. json_serialize_node walks containers with an explicit stack of frames (node, next
 * child, depth). It writes scalars through write_scalar and escapes strings and keys with
 * escape_into; keys also get their solidus escaped. Once the builder is full, every later write
 * fails, the walk stops, and the text written up to then is what remains.
 */
#include "toolkit/json/json_serializer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quarvel {
namespace {

// The escape of a control unit both escapers share; 0 when the unit has none.
inline char16_t control_escape(char16_t c) {
    // Only these five get a letter escape; any other unit below 0x20 is written as it stands.
    switch (c) {
        case u'\b':
            return u'b';
        case u'\t':
            return u't';
        case u'\n':
            return u'n';
        case u'\f':
            return u'f';
        case u'\r':
            return u'r';
        default:
            return 0;
    }
}

// Writes the escaped text at `out` (room for twice its length); gives the units written.
template <bool kKey>
std::size_t escape_into(std::u16string_view text, char16_t* out) {
    char16_t* const start = out;
    for (const char16_t c : text) {
        // Every unit above the backslash needs no escape, which covers lower-case letters and all
        // non-ASCII units.
        if (c > u'\\') {
            *out++ = c;
            continue;
        }
        if (const char16_t e = control_escape(c)) {
            *out++ = u'\\';
            *out++ = e;
        } else if (c == u'"' || c == u'\\' || (kKey && c == u'/')) {
            *out++ = u'\\';
            *out++ = c;
        } else {
            *out++ = c;
        }
    }
    return static_cast<std::size_t>(out - start);
}

template <bool kKey>
bool append_escaped(JsonTextBuilder& builder, std::u16string_view text) {
    // Room for the worst case of two units each; commit then keeps what was written: "a\"b"
    // reserves 6 and keeps 4.
    char16_t* out = builder.reserve(text.size() * 2);
    if (!out) return false;
    builder.commit(escape_into<kKey>(text, out));
    // A commit past the limit keeps nothing and marks the builder full, which this reports as
    // failure.
    return !builder.full();
}

bool write_scalar(const JsonNodeRecord* node, JsonTextBuilder& out, bool escape) {
    switch (node->type) {
        case kJsonNull:
            return out.append(u"null");
        case kJsonDouble:
        case kJsonInt64: {
            // The scratch holds the digits of an unboxed integer, so it must live until the append
            // has copied them.
            JsonNumberText scratch;
            return out.append(json_number_text(node, scratch));
        }
        case kJsonBool:
            // Only the low 32 bits decide between true and false.
            return out.append((node->number_int & 0xFFFFFFFF) != 0 ? u"true" : u"false");
        case kJsonString:
            if (!out.append(u'"')) return false;
            if (escape) {
                if (!append_escaped<false>(out, node->text().view())) return false;
            } else if (!out.append(node->text().view())) {
                return false;
            }
            return out.append(u'"');
        default:
            // Container types never reach here from json_serialize_node; any other type writes
            // nothing.
            return true;
    }
}

}  // namespace

JsonTextBuilder::JsonTextBuilder(int initial_characters, std::size_t max_characters)
    : max_(max_characters) {
    // A non-positive size asks for the default room of 1024 units.
    text_.reserve(static_cast<std::size_t>(initial_characters > 0 ? initial_characters : 1024));
}

bool JsonTextBuilder::fits(std::size_t count) {
    // Once full, the builder refuses everything, so a smaller later piece cannot slip in after a
    // dropped one.
    if (full_) return false;
    // Written as a subtraction so that a huge count cannot overflow; the text never grows past
    // max_, so max_ - size cannot wrap.
    if (count > max_ - text_.size()) {
        full_ = true;
        return false;
    }
    return true;
}

char16_t* JsonTextBuilder::reserve(std::size_t count) {
    if (full_) return nullptr;
    // The room is added as zero units right away; the pointer stays good only until the next write
    // to the builder.
    reserved_from_ = text_.size();
    text_.resize(reserved_from_ + count);
    return text_.data() + reserved_from_;
}

void JsonTextBuilder::commit(std::size_t count) {
    // If the kept units would pass the limit, the whole reserved room is dropped and the builder
    // becomes full.
    if (count > max_ - reserved_from_) {
        full_ = true;
        count = 0;
    }
    text_.resize(reserved_from_ + count);
}

bool JsonTextBuilder::append(std::u16string_view text) {
    if (!fits(text.size())) return false;
    text_.append(text);
    return true;
}

bool JsonTextBuilder::append(char16_t unit) {
    if (!fits(1)) return false;
    text_.push_back(unit);
    return true;
}

bool JsonTextBuilder::append_repeated(char16_t unit, std::size_t count) {
    if (!fits(count)) return false;
    text_.append(count, unit);
    return true;
}

std::u16string JsonTextBuilder::take() {
    // Moves the text out; the builder should not be written to afterwards.
    return std::move(text_);
}

void json_escape_string(std::u16string_view text, std::u16string& out) {
    const std::size_t at = out.size();
    // Grows `out` by the worst case, escapes after its old content, then shrinks it to what was
    // written.
    out.resize(at + text.size() * 2);
    out.resize(at + escape_into<false>(text, out.data() + at));
}

void json_escape_key(std::u16string_view key, std::u16string& out) {
    const std::size_t at = out.size();
    out.resize(at + key.size() * 2);
    out.resize(at + escape_into<true>(key, out.data() + at));
}

void json_serialize_node(const JsonNodeRecord* node, JsonTextBuilder& out, bool pretty,
                         bool escape) {
    if (!node) return;
    struct Frame {
        const JsonNodeRecord* node;
        std::size_t next;
        int depth;
    };
    std::vector<Frame> stack;
    // Writes a value; containers are opened and left on the stack to be filled. An array or
    // object without its container writes nothing at all.
    auto begin_value = [&](const JsonNodeRecord* value, int depth) {
        if (value->type == kJsonObject || value->type == kJsonArray) {
            // An object without its map or an array without its element table writes nothing, not
            // even brackets.
            if (!json_child_table(value)) return true;
            const bool object = value->type == kJsonObject;
            if (!out.append(object ? u'{' : u'[')) return false;
            // Line breaks are written only inside objects in pretty output; arrays stay on one
            // line with bare commas between elements.
            if (object && pretty && !out.append(u"\r\n")) return false;
            stack.push_back({value, 0, depth});
            return true;
        }
        return write_scalar(value, out, escape);
    };
    if (!begin_value(node, 0)) return;
    while (!stack.empty()) {
        // The depth is copied below because begin_value may push a frame and move the stack.
        Frame& frame = stack.back();
        const auto children = json_children(frame.node);
        const bool object = frame.node->type == kJsonObject;
        const int depth = frame.depth;
        // With all children written, the frame closes. In pretty output an empty object at depth 0
        // gives "{\r\n}", and {"a":1} gives "{\r\n\t\"a\":1\r\n}".
        if (frame.next >= children.size()) {
            stack.pop_back();
            if (object) {
                if (pretty && !children.empty() && !out.append(u"\r\n")) return;
                // The closing brace is indented to the container's own depth, one TAB less than
                // its members.
                if (pretty && depth > 0 &&
                    !out.append_repeated(u'\t', static_cast<std::size_t>(depth))) {
                    return;
                }
                if (!out.append(u'}')) return;
            } else if (!out.append(u']')) {
                return;
            }
            continue;
        }
        const JsonNodeRecord* child = children[frame.next];
        const bool first = frame.next == 0;
        ++frame.next;  // `frame` may dangle once begin_value pushes
        if (!first) {
            if (!out.append(u',')) return;
            if (object && pretty && !out.append(u"\r\n")) return;
        }
        if (object) {
            // Members are indented one TAB deeper than their object.
            if (pretty && !out.append_repeated(u'\t', static_cast<std::size_t>(depth) + 1)) return;
            if (!out.append(u'"')) return;
            if (escape) {
                if (!append_escaped<true>(out, child->key.view())) return;
            } else if (!out.append(child->key.view())) {
                return;
            }
            if (!out.append(u"\":")) return;
        }
        if (!begin_value(child, depth + 1)) return;
    }
}

std::u16string json_serialize(const JsonNodeRecord* node, bool pretty, bool escape,
                              int initial_characters, std::size_t max_characters) {
    JsonTextBuilder builder(initial_characters, max_characters);
    // The limit reached midway leaves the text cut at the last piece that fit.
    json_serialize_node(node, builder, pretty, escape);
    return builder.take();
}

}  // namespace quarvel

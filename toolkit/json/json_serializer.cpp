#include "toolkit/json/json_serializer.h"

#include <vector>

#include "toolkit/json/json_strings.h"

namespace quarvel {
namespace {

// The escape of a control unit both escapers share; 0 when the unit has none.
char16_t control_escape(char16_t c) {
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

void write_scalar(const JsonNodeRecord* node, std::u16string& out, bool escape) {
    switch (node->type) {
        case kJsonNull:
            out += u"null";
            break;
        case kJsonDouble:
        case kJsonInt64:
            out += node->text;
            break;
        case kJsonBool:
            out += (node->number_int & 0xFFFFFFFF) != 0 ? u"true" : u"false";
            break;
        case kJsonString:
            out.push_back(u'"');
            if (escape) {
                json_escape_string(node->text, out);
            } else {
                out += node->text;
            }
            out.push_back(u'"');
            break;
        default:
            break;
    }
}

void write_tabs(std::u16string& out, int count) {
    out.append(static_cast<std::size_t>(count), u'\t');
}

}  // namespace

JsonTextBuilder::JsonTextBuilder(int initial_characters) {
    text_.reserve(static_cast<std::size_t>(initial_characters > 0 ? initial_characters : 1024));
}

void json_escape_string(std::u16string_view text, std::u16string& out) {
    out.reserve(out.size() + text.size() * 2);
    for (const char16_t c : text) {
        if (const char16_t e = control_escape(c)) {
            out.push_back(u'\\');
            out.push_back(e);
        } else if (c == u'"' || c == u'\\') {
            out.push_back(u'\\');
            out.push_back(c);
        } else {
            out.push_back(c);
        }
    }
}

void json_escape_key(std::u16string_view key, std::u16string& out) {
    for (const char16_t c : key) {
        if (const char16_t e = control_escape(c)) {
            out.push_back(u'\\');
            out.push_back(e);
        } else if (c == u'"' || c == u'\\' || c == u'/') {
            out.push_back(u'\\');
            out.push_back(c);
        } else {
            out.push_back(c);
        }
    }
}

void json_serialize_node(const JsonNodeRecord* node, JsonTextBuilder& builder, bool pretty,
                         bool escape) {
    if (!node) return;
    std::u16string& out = builder.buffer();
    struct Frame {
        const JsonNodeRecord* node;
        std::size_t next;
        int depth;
    };
    std::vector<Frame> stack;
    // Writes a value; containers are opened and left on the stack to be filled.
    auto begin_value = [&](const JsonNodeRecord* value, int depth) {
        if (value->type == kJsonObject) {
            if (!value->members) return;
            out.push_back(u'{');
            if (pretty) out += u"\r\n";
            stack.push_back({value, 0, depth});
        } else if (value->type == kJsonArray) {
            if (!value->elements) return;
            out.push_back(u'[');
            stack.push_back({value, 0, depth});
        } else {
            write_scalar(value, out, escape);
        }
    };
    begin_value(node, 0);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const JsonNodeList& children = *json_children(frame.node);
        const bool object = frame.node->type == kJsonObject;
        const int depth = frame.depth;
        if (frame.next >= children.size()) {
            if (object) {
                if (pretty && !children.empty()) out += u"\r\n";
                if (pretty && depth > 0) write_tabs(out, depth);
                out.push_back(u'}');
            } else {
                out.push_back(u']');
            }
            stack.pop_back();
            continue;
        }
        const JsonNodeRecord* child = children[frame.next];
        if (frame.next > 0) {
            out.push_back(u',');
            if (object && pretty) out += u"\r\n";
        }
        ++frame.next;  // `frame` may dangle once begin_value pushes
        if (object) {
            if (pretty) write_tabs(out, depth + 1);
            out.push_back(u'"');
            if (escape) {
                json_escape_key(child->key, out);
            } else {
                out += child->key;
            }
            out += u"\":";
        }
        begin_value(child, depth + 1);
    }
}

std::u16string json_serialize(const JsonNodeRecord* node, bool pretty, bool escape,
                              int initial_characters) {
    JsonTextBuilder builder(initial_characters);
    json_serialize_node(node, builder, pretty, escape);
    return builder.take();
}

Bytes json_serialize_to_bytes(const JsonNodeRecord* node, bool pretty, bool escape,
                              int initial_characters) {
    return json_utf16_result(json_serialize(node, pretty, escape, initial_characters));
}

std::string json_serialize_to_text(const JsonNodeRecord* node, bool pretty, bool escape,
                                   int initial_characters) {
    return json_gbk_result(json_serialize(node, pretty, escape, initial_characters));
}

}  // namespace quarvel

#pragma once
// The JSON text serializer: any node with everything under it as compact or pretty JSON
// (pretty: CR LF line ends and one TAB a level), walking the tree without recursion.

#include <string>
#include <string_view>

#include "toolkit/json/json_tree.h"
#include "base/text/text_encoding.h"

namespace quarvel {

// A growable UTF-16 buffer the serializer writes into.
class JsonTextBuilder {
  public:
    explicit JsonTextBuilder(int initial_characters = 1024);
    void append(std::u16string_view text) { text_.append(text); }
    void append(char16_t unit) { text_.push_back(unit); }
    const std::u16string& text() const { return text_; }
    std::u16string& buffer() { return text_; }
    std::u16string take() { return std::move(text_); }

  private:
    std::u16string text_;
};

// Appends the text of `node` (nothing for no node).
void json_serialize_node(const JsonNodeRecord* node, JsonTextBuilder& builder, bool pretty,
                         bool escape);

// The text as UTF-16 units, as UTF-16LE bytes with a NUL pair (a lone NUL pair for no node),
// and as GBK text.
std::u16string json_serialize(const JsonNodeRecord* node, bool pretty, bool escape,
                              int initial_characters = 1024);
Bytes json_serialize_to_bytes(const JsonNodeRecord* node, bool pretty, bool escape,
                              int initial_characters = 1024);
std::string json_serialize_to_text(const JsonNodeRecord* node, bool pretty, bool escape,
                                   int initial_characters = 1024);

// Escapes of string values (the solidus stays bare) and of member keys (it gets a backslash).
void json_escape_string(std::u16string_view text, std::u16string& out);
void json_escape_key(std::u16string_view key, std::u16string& out);

}  // namespace quarvel

#pragma once
// The JSON text serializer: any node with everything under it as compact or pretty JSON
// (pretty: CR LF line ends and one TAB a level), walking the tree without recursion.

#include <cstddef>
#include <string>
#include <string_view>

#include "toolkit/json/json_tree.h"

namespace quarvel {

// The longest text the serializer makes, in UTF-16 units. Pretty text of a deep tree grows
// with the square of its depth; when the next piece does not fit, it and everything after it
// are left out and the text written so far is the result.
inline constexpr std::size_t kJsonMaxTextCharacters = std::size_t{32} << 20;

// A growable UTF-16 buffer the serializer writes into, up to a limit.
class JsonTextBuilder {
  public:
    explicit JsonTextBuilder(int initial_characters = 1024,
                             std::size_t max_characters = kJsonMaxTextCharacters);

    // Each append writes the whole piece or, when it would pass the limit, nothing; from then
    // on the builder is full and takes nothing more.
    bool append(std::u16string_view text);
    bool append(char16_t unit);
    bool append_repeated(char16_t unit, std::size_t count);
    // Room for `count` units at the end (nullptr when full); commit() keeps the `count` units
    // written there (or, when they pass the limit, none of them).
    char16_t* reserve(std::size_t count);
    void commit(std::size_t count);

    bool full() const { return full_; }
    std::u16string_view text() const { return text_; }
    std::u16string take();

  private:
    bool fits(std::size_t count);

    std::u16string text_;
    std::size_t reserved_from_ = 0;  // where the room of the last reserve() begins
    std::size_t max_;
    bool full_ = false;
};

// Appends the text of `node` (nothing for no node).
void json_serialize_node(const JsonNodeRecord* node, JsonTextBuilder& builder, bool pretty,
                         bool escape);

// The text as UTF-16 units (none for no node).
std::u16string json_serialize(const JsonNodeRecord* node, bool pretty, bool escape,
                              int initial_characters = 1024,
                              std::size_t max_characters = kJsonMaxTextCharacters);

// Escapes of string values (the solidus stays bare) and of member keys (it gets a backslash).
void json_escape_string(std::u16string_view text, std::u16string& out);
void json_escape_key(std::u16string_view key, std::u16string& out);

}  // namespace quarvel

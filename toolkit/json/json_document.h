#pragma once
// The JSON library: JsonDocument owns a tree parsed from JSON text (GBK, UTF-8 or UTF-16LE)
// and offers every JsonNode operation on its root. Parsing is lenient in the ways the music
// service's answers need and reports a code with the position where it stopped:
//   0 success, -2 no text (empty, or UTF-16 without its NUL pair), -3 out of memory,
//   -4 a key or bracket where none may stand, -5 a container left open, -6 a malformed value,
//   -7 a quote never closed.
// Copies of a document share its tree, which lives until the last copy goes or one of them
// clears it. No locking: one thread at a time.

#include <optional>
#include <string>
#include <string_view>

#include "base/text/text_encoding.h"
#include "toolkit/json/json_node.h"

namespace quarvel {

class JsonDocument : public JsonNode {
  public:
    JsonDocument();
    JsonDocument(const JsonDocument&) = default;
    JsonDocument& operator=(const JsonDocument&) = default;
    JsonDocument(JsonDocument&&) noexcept = default;
    JsonDocument& operator=(JsonDocument&&) noexcept = default;
    ~JsonDocument() = default;

    // Frees the tree (for every copy of this document).
    void destroy() { clear(); }
    // A second document on the same tree.
    JsonDocument copy() const { return *this; }
    // A document's handle is its root; it cannot be aimed elsewhere.
    void set_handle(JsonNodeRecord* node) = delete;

    // Replace the tree by a new empty object root and, when a text is given, parse it into the
    // root. Without a text neither code nor position is written and the result is *code == 0
    // (true when no code is asked for).
    bool load_gbk(std::optional<std::string_view> text = std::nullopt, int flags = 1,
                  int* code = nullptr, int* position = nullptr) {
        return load(kGbk, text, flags, code, position);
    }
    bool load_utf16(std::optional<std::string_view> text = std::nullopt, int flags = 1,
                    int* code = nullptr, int* position = nullptr) {
        return load(kUtf16, text, flags, code, position);
    }
    // Frees the whole tree; the document then has no root.
    void clear();
    // Parse into the existing root (made when there is none). A text rejected before parsing
    // starts (-2) leaves the previous tree as it was; any later failure leaves the root null.
    bool parse_utf16(std::string_view utf16, int flags = 1, int* code = nullptr,
                     int* position = nullptr) {
        return parse(kUtf16, utf16, flags, code, position);
    }
    bool parse_gbk(std::string_view text, int flags = 1, int* code = nullptr,
                   int* position = nullptr) {
        return parse(kGbk, text, flags, code, position);
    }
    // UTF-8 is parsed as it stands: no UTF-16 copy of the whole text is made.
    bool parse_utf8(std::string_view text, int flags = 1, int* code = nullptr,
                    int* position = nullptr) {
        return parse(kUtf8, text, flags, code, position);
    }

  private:
    bool load(JsonTextForm form, std::optional<std::string_view> text, int flags, int* code,
              int* position);
    bool parse(JsonTextForm form, std::string_view text, int flags, int* code, int* position);
    // The root to parse into, made when the document has none (nullptr without memory).
    JsonNodeRecord* root_for_parse();
};

// For the programs' exit routines: gives back the memory blocks the library keeps for the
// next trees (it holds no module-wide texts).
void free_json_module_globals();

}  // namespace quarvel

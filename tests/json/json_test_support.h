#pragma once
// Helpers for the JSON tests: texts are written in UTF-8 and handed over as UTF-16 bytes.

#include <string>
#include <string_view>

#include "base/text/text_encoding.h"
#include "toolkit/json/json_document.h"

namespace quarvel::json_test {

// UTF-16LE bytes with a NUL pair (empty for the empty text), as the _utf16 operations take.
inline Bytes U(std::string_view utf8) {
    return utf8_to_utf16(utf8);
}
// A UTF-16 result read back as UTF-8.
inline std::string S(std::string_view utf16) {
    return utf16_to_utf8(utf16);
}

// UTF-16 units as UTF-8.
inline std::string json_utf8_of(std::u16string_view units) {
    return utf16_to_utf8(u16_to_utf16_bytes(units));
}
inline std::u16string json_units_from_utf8(std::string_view utf8) {
    return utf16_bytes_to_u16(utf8_to_utf16(utf8));
}

// The compact JSON text of the node at `path` (UTF-8).
inline std::string json_of(const JsonNode& node, std::string_view path = {}) {
    return node.to_json_utf8(path);
}

inline JsonDocument parsed(std::string_view utf8, int flags = 1) {
    JsonDocument doc;
    doc.parse_utf8(utf8, flags);
    return doc;
}

}  // namespace quarvel::json_test

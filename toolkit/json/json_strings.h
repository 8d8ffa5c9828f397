#pragma once
// The JSON library's conversions at its interfaces: paths, keys and texts arrive as GBK, UTF-8
// or UTF-16LE bytes and leave the same way; inside the tree everything is UTF-16 units.

#include <string>
#include <string_view>

#include "base/text/text_encoding.h"
#include "toolkit/json/json_types.h"

namespace quarvel {

// Units of the text up to its first zero (byte or unit).
std::u16string json_units_from_utf16(std::string_view utf16);
std::u16string json_units_from_gbk(std::string_view gbk);
std::u16string json_units_from_utf8(std::string_view utf8);
std::u16string json_units_from(JsonTextForm form, std::string_view text);

// Results: UTF-16LE bytes followed by a NUL pair (the NUL pair alone for the empty text);
// GBK text ("?" for characters GBK cannot hold); UTF-8 text.
Bytes json_utf16_result(std::u16string_view units);
std::string json_gbk_result(std::u16string_view units);
std::string json_utf8_result(std::u16string_view units);
Bytes json_result(JsonTextForm form, std::u16string_view units);

}  // namespace quarvel

#pragma once
// Conversions between the programs' GBK text, the web services' UTF-8 and the
// UTF-16LE held by the JSON library and the lists; percent-encoding and Base64.
//
// Text and byte strings are both held in std::string: a byte string may hold
// zero bytes, a text ends at its first zero byte. "UTF-16 bytes" are UTF-16LE
// code units, two bytes a unit. Every function is pure and reports nothing:
// empty input gives an empty result.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace quarvel {

// Code pages handed to the converters.
enum CodePage : unsigned {
    kCodePageSystem = 0,  // the system ANSI code page; GBK here, as on the programs' home machines
    kCodePageGbk = 936,
    kCodePageUtf8 = 65001,
};

// Conversions. Results "with a NUL pair" end with one zero unit.
Bytes codepage_to_utf16(std::string_view bytes, unsigned code_page);
Bytes utf16_to_codepage(std::string_view utf16, unsigned code_page);
Bytes gbk_to_utf16(std::string_view text, bool trim = false);
Bytes gbk_to_utf8(std::string_view text);
Bytes utf8_to_utf16(std::string_view utf8);
std::string utf8_to_gbk(std::string_view utf8);
Bytes utf16_to_utf8(std::string_view utf16);
std::string utf16_to_gbk(std::string_view utf16);
std::string utf16_to_text(std::string_view utf16, unsigned code_page = kCodePageSystem);

// Conveniences for code that holds UTF-16 as std::u16string (no NUL pair): the units before
// the first zero unit, and the plain little-endian bytes of the units (no NUL pair added).
std::u16string utf16_bytes_to_u16(std::string_view utf16);
Bytes u16_to_utf16_bytes(std::u16string_view text);

// Encodings. percent_encode_bytes writes a space as "+", drops zero bytes and, with keep_set,
// leaves A-Z a-z 0-9 - _ . ' ( ) * as they are; every other byte becomes %XX (upper case).
// percent_encode_text takes GBK text (with utf8 set it is first converted to UTF-8); text
// already held as UTF-8 goes straight to percent_encode_bytes(text, true).
// base64_decode reads the text up to its first zero byte, skips spaces and CR LF pairs,
// tolerates a missing "=" padding and stray characters after it; with trim
// it drops trailing zero bytes.
std::string percent_encode_bytes(std::string_view bytes, bool keep_set = false);
std::string percent_encode_text(std::string_view text, bool keep_set = false, bool utf8 = false);
std::string base64_encode(std::string_view bytes);
Bytes base64_decode(std::string_view text, bool trim = false);

// Trimming.
Bytes trim_utf16_at_nul(std::string_view utf16, bool append_nul);
Bytes trim_trailing_zero_bytes(std::string_view bytes);

}  // namespace quarvel

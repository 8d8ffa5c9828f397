#pragma once
// Conversions between a legacy code page (GBK for the programs' own text) and UTF-16LE bytes,
// over glibc iconv. Used only by the text-encoding functions.

#include <string>
#include <string_view>

namespace quarvel::text_detail {

// Appends the UTF-16LE form of `bytes` (no zero byte) in `code_page` to `out`. Each byte that
// starts no valid character becomes U+FFFD. Returns false when the code page is unknown.
bool append_codepage_as_utf16le(std::string_view bytes, unsigned code_page, std::string& out);

// Appends `units` (UTF-16LE bytes of even length, no zero unit) in `code_page` to `out`. A
// character the code page cannot hold, or an unpaired surrogate, becomes "?". Returns false
// when the code page is unknown.
bool append_utf16le_as_codepage(std::string_view units, unsigned code_page, std::string& out);

}  // namespace quarvel::text_detail

#pragma once
// UTF-8 <-> UTF-16LE byte conversion used by the text-encoding functions. Written by hand rather
// than over iconv because it sits on the hot path of every web answer the programs parse.

#include <string>
#include <string_view>

namespace quarvel::text_detail {

// Appends the UTF-16LE units of `utf8` (which holds no zero byte) to `out`. Each maximal
// ill-formed subsequence becomes one U+FFFD, as the platform converters do.
void append_utf8_as_utf16le(std::string_view utf8, std::string& out);

// Appends the UTF-8 form of `units` (UTF-16LE bytes of even length, no zero unit) to `out`.
// An unpaired surrogate becomes U+FFFD.
void append_utf16le_as_utf8(std::string_view units, std::string& out);

}  // namespace quarvel::text_detail

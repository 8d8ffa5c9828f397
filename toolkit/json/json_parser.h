#pragma once
// The JSON text parser: text into a target node, in one pass without recursion (open
// containers sit on an explicit stack). Lenient as the music service's answers need: strings
// and keys in apostrophes, unquoted keys, a comma after the last member or element, and no
// comma needed after a nested container.
//
// The grammar is defined on UTF-16 units; UTF-8 text is parsed as it stands, its strings
// converted as they are copied into the tree, and gives exactly what its UTF-16 form gives
// (codes and positions, which count UTF-16 units, included). A document root's tree keeps its
// texts as slices of one copy of the input (UTF-16 text is copied once and its escapes decoded
// in place); any other target gets texts of its own.

#include <cstddef>
#include <string>
#include <string_view>

#include "toolkit/json/json_tree.h"

namespace quarvel {

// Parse flags: bit 0 decodes backslash-u escapes; bit 1 ignores everything that lies outside
// all containers.
enum JsonParseFlags : int {
    kJsonParseDecodeUnicode = 1,
    kJsonParseIgnoreOutside = 2,
};

// What one parse may hold, far beyond any answer either program reads, so that no text can
// make it take much more memory than its own size:
// - the deepest it nests containers, the outermost counted as 1 (what the open containers hold
//   stays some 15 MB at most); a container opened deeper fails the parse at its bracket;
// - the most values it makes below the target, containers included (some 80 MB of nodes at
//   most; a real answer of 5 MB holds under half a million); the value one too many fails the
//   parse where it stands.
// Either failure is kJsonParseOutOfMemory.
inline constexpr std::size_t kJsonNestingMax = 100000;
inline constexpr std::size_t kJsonValuesMax = 1000000;

// Result codes.
enum JsonParseCode : int {
    kJsonParseOk = 0,
    kJsonParseNoInput = -2,      // no target, or an empty text / one without its NUL pair
    kJsonParseOutOfMemory = -3,  // no memory, or beyond kJsonNestingMax or kJsonValuesMax
    kJsonParseUnexpected = -4,   // a key or an opening bracket where none may stand
    kJsonParseUnclosed = -5,     // the text ended inside a container
    kJsonParseBadValue = -6,     // a malformed value, or a key without a value
    kJsonParseOpenQuote = -7,    // a quote that is never closed
};

// Parses `text` (UTF-16 units, read up to the first zero unit) into `target`, which is emptied
// first and left null on failure. On failure `position` (when given) receives the index of the
// unit where parsing stopped; on success it is 0.
int json_parse(JsonNodeRecord* target, std::u16string_view text, int flags, int* position);

// The same for UTF-16LE bytes, which must end with a NUL pair (-2 otherwise).
int json_parse_utf16_bytes(JsonNodeRecord* target, std::string_view utf16, int flags,
                           int* position);

// The same for UTF-8 text, read up to its first zero byte; positions count the units of its
// UTF-16 form. Ill-formed bytes read as U+FFFD, as the text conversions do.
int json_parse_utf8(JsonNodeRecord* target, std::string_view utf8, int flags, int* position);

// Collapses the escapes of a string or key. "\n" gives CR LF, except at the start of the text
// or right after a CR, where it gives LF; "\u0000" vanishes; unknown escapes stay as written.
std::u16string json_unescape(std::u16string_view text, bool decode_u);

}  // namespace quarvel

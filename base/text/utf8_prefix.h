#pragma once
// Cutting UTF-8 text to a number of characters: the server's bounds on what a listener sends,
// its log lines and the client's lyric lines all count characters, never bytes, and never cut
// one in half.

#include <cstddef>
#include <string_view>

namespace quarvel {

// The bytes of the first `max_chars` characters of `utf8`: the place of the first character
// past them, or the whole size when there are no more. A character starts at every byte that
// is no continuation byte (10xxxxxx), so continuation bytes at the very start go with the
// first character. Reads no further than that place.
inline std::size_t utf8_prefix_bytes(std::string_view utf8, std::size_t max_chars) {
    // Fewer bytes than that are fewer characters too.
    if (utf8.size() <= max_chars) return utf8.size();
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
        if (chars == max_chars) return i;
        ++chars;
    }
    return utf8.size();
}

}  // namespace quarvel

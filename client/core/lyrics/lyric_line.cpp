#include "client/core/lyrics/lyric_line.h"

namespace quarvel {

std::string cut_lyric_line(std::string_view utf8) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Each character starts with a byte that is no continuation byte.
        if ((static_cast<unsigned char>(utf8[i]) & 0xc0) == 0x80) continue;
        if (chars == kMaxLyricLineChars) return std::string(utf8.substr(0, i));
        ++chars;
    }
    return std::string(utf8);
}

}  // namespace quarvel

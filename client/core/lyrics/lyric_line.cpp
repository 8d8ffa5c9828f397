#include "client/core/lyrics/lyric_line.h"

#include "base/text/utf8_prefix.h"

namespace quarvel {

std::string cut_lyric_line(std::string_view utf8) {
    return std::string(utf8.substr(0, utf8_prefix_bytes(utf8, kMaxLyricLineChars)));
}

}  // namespace quarvel

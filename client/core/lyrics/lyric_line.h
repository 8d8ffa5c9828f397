#pragma once
// A lyric line as the client shows it. A line from the server (or a song title from the music
// service) is cut to a length no screen shows in one line before anything measures or lays it
// out; each window then keeps only what its own width shows.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarvel {

// The most characters of a line kept: more than the widest screen shows at the smallest lyrics
// size, far more than any lyric line has.
inline constexpr std::size_t kMaxLyricLineChars = 2048;

// The first kMaxLyricLineChars characters of a UTF-8 line, never half of one.
std::string cut_lyric_line(std::string_view utf8);

}  // namespace quarvel

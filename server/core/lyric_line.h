#pragma once
// The lyric line of a moment: lyric texts hold time stamps such as "[01:05.20]" before each
// line, lines end with the escaped line break (backslash and n) as the service sends them.

#include <string>
#include <string_view>

namespace quarvel {

// The text of the last stamp that holds `time` ("MM:SS"): after that stamp's "]" and before
// the next escaped line break. Empty when no stamp holds the time (or its line has no break).
std::string find_lyric_line(std::string_view lyrics, std::string_view time);

// The text after an occurrence of `marker`. A start of 0 or more searches backwards so that
// the occurrence begins at most at character length - start + 1 (start 0: the last one); a
// negative start searches forwards from character -start (-1: the first). Characters count
// from 1. Empty when the marker does not occur there.
std::string text_after_marker(std::string_view text, std::string_view marker, int start = 0,
                              bool ignore_case = false);

}  // namespace quarvel

#pragma once
// How the client turns settings and payload texts into values, as its form runtime always did:
// "真" is true and every other text false; a number is the leading decimal digits. Also how long
// a text from the server or a web service may be before anything measures or lays it out.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarvel {

inline constexpr std::string_view kTrueText = "真";
inline constexpr std::string_view kFalseText = "假";

// True exactly when the text is "真".
bool text_to_bool(std::string_view text);
std::string bool_to_text(bool value);

// The leading decimal digits after blanks and an optional sign; 0 when there are none. Values
// beyond the range of int stop at its ends.
int text_to_int(std::string_view text);
// The same for 64-bit values (byte positions of long songs); beyond the range, +-LLONG_MAX.
long long text_to_int64(std::string_view text);

// The most characters of a one-line text kept for showing (a lyric line, a song title, the
// group's name): more than the widest screen shows at the smallest lyrics size, far more than
// any real one has. A longer text would only cost the window thread its layout.
inline constexpr std::size_t kMaxShownLineChars = 2048;

// The first kMaxShownLineChars characters of a UTF-8 text, never half of one.
std::string cut_shown_line(std::string_view utf8);

}  // namespace quarvel

#pragma once
// Text from peers and services as the windows show it. Names, addresses and one-line notices
// never break a line, whatever control characters they carry: a nickname holding a line feed
// must not draw a second, forged line under it. UTF-8 in, UTF-8 out; every other character
// (invalid bytes among them) passes as it came.

#include <string>
#include <string_view>

namespace quarvel {

// What a line break in a one-line text shows as: a visible mark, so one name stays one name.
inline constexpr std::string_view kLineBreakMark = "\u21b5";  // ↵

// For one-line places (list rows, names, notices, system lines): a line break (LF, CR, CR LF,
// and NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR, which text layout also breaks at) becomes
// kLineBreakMark; every other C0 control and DEL becomes a blank.
std::string display_safe(std::string_view text);

// For texts that may hold several lines (a chat message): line breaks stay, each as one LF (CR
// LF and a lone CR among them); every other C0 control and DEL becomes a blank.
std::string display_safe_lines(std::string_view text);

// For one-line texts that go on to other programs, which show them as they like (the server's
// online-user list, its log on standard error): every line break and control becomes a blank.
std::string display_safe_blanks(std::string_view text);

}  // namespace quarvel

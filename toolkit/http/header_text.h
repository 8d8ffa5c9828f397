#pragma once
// Text functions for HTTP header lines and cookie texts: names and values of
// header lines, their normalised form, searches between delimiters, and the
// merge of cookie texts ("a=1; b=2").
//
// Positions are 1-based byte positions of the text; a search that ignores
// case folds ASCII letters only.

#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// The text before the first ":", trimmed; empty when the line has no ":".
std::string header_name(std::string_view line);
// The text after the first ":", trimmed; empty when the line has no ":".
std::string header_value(std::string_view line);
// Drops lines without ":", capitalises each "-"-separated word of every name
// ("content-type" -> "Content-Type") and joins the lines with CR LF.
std::string normalise_header_lines(std::string_view text);
// The first character upper-cased when it is an ASCII letter.
std::string capitalise_first_char(std::string_view text);

// The text between the first start delimiter at or after position from and
// the first end delimiter behind it; empty when either is missing. "#引号" in
// a delimiter stands for a double quote.
std::string text_between(std::string_view text, std::string_view start, std::string_view end,
                         int from = 1, bool ignore_case = false);
// The text before the delimiter. Position 0 or 1 searches from the start, a
// larger one from there; -1 searches backwards from the end, -n from
// position length - n + 1. Empty when the delimiter is not found.
std::string text_before(std::string_view text, std::string_view delimiter, int from = 0,
                        bool ignore_case = false);

// Merges two cookie texts: new values win and keep their place, old cookies
// not in the new text follow, "name=deleted" entries and exact repeats go.
// Both inputs are written back trimmed; old_cookies receives the result too.
std::string merge_cookies(std::string& old_cookies, std::string& new_cookies);
// The text before the first "=", trimmed (the whole entry trimmed without "=").
std::string cookie_name(std::string_view entry);
// True when an entry's cookie_name equals name exactly.
bool has_cookie_named(const std::vector<std::string>& entries, std::string_view name);

// The items of text without repeats, in first-seen order, joined by the
// separator. With split set the items are the pieces between separators,
// otherwise the characters (split_into_characters).
std::string remove_duplicate_items(std::string_view text, std::string_view separator,
                                   bool split = true);
// One item per character: a UTF-8 multi-byte character as one item and a
// CR LF pair as one item. Returns the count.
int split_into_characters(std::string_view text, std::vector<std::string>& items);
// 1-based index of the first item equal to text (case-sensitive), -1 when none.
int find_text_in_array(const std::vector<std::string>& items, std::string_view text);

// Splits at a separator the way the programs split every list: pieces in
// order, an empty piece before the first or between two separators kept, an
// empty piece after a trailing separator dropped; an empty text has no piece.
std::vector<std::string> split_text(std::string_view text, std::string_view separator);

}  // namespace quarvel

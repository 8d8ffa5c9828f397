#pragma once
// The seven emoticon sets of the chat's emoticon panel. Their picture addresses live in a data
// file beside the program ("emoticons.txt"), one list per set: a line "== <number> <name>"
// starts a set, and each address of it is written as "[表情前面]" + address + "[表情后面]".
// Lines starting with "#" are comments. Addresses that are not http or https are dropped.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

inline constexpr int kEmoticonSetCount = 7;
inline constexpr std::string_view kEmoticonFile = "emoticons.txt";
inline constexpr std::string_view kEmoticonStart = "[表情前面]";
inline constexpr std::string_view kEmoticonEnd = "[表情后面]";

// The text of each set (its lines joined by CR LF); sets the file does not name are empty.
using EmoticonSetTexts = std::array<std::string, kEmoticonSetCount>;

EmoticonSetTexts parse_emoticon_sets(std::string_view file_text);
// Reads the file; every set empty when it cannot be read.
EmoticonSetTexts read_emoticon_sets(const std::filesystem::path& file);

// The picture addresses of one set's text, in order; empty lines give none.
std::vector<std::string> emoticon_urls(std::string_view set_text);

}  // namespace quarvel

#pragma once
// Text helpers of the update check both programs run: cutting values out of the update file,
// comparing versions, and the checks a version and an address pass before they are used.

#include <string>
#include <string_view>

namespace quarvel {

// The text after the first `start`, up to (not including) the first `end` after it.
// Case-sensitive. "" when `start` does not occur, when no `end` follows it, or when `end`
// follows it directly.
std::string section_between(std::string_view text, std::string_view start, std::string_view end);

// The update address without leading and trailing blanks (ASCII spaces and the full-width
// blank U+3000); line breaks stay.
std::string trim_update_address(std::string_view address);

// The leading decimal number of a version text ("5.10" -> 5.1); 0 when there is none.
double version_number(std::string_view version);

// 1 when `version` is newer than `own`, -1 when older, 0 when equal; numbers closer than
// 0.0000001 are equal, so 5.10 equals 5.1.
int compare_versions(std::string_view version, std::string_view own);

// The most a version text may hold before it becomes part of a file name.
inline constexpr std::size_t kMaxVersionTextLength = 16;

// True for 1 to 16 characters that are all digits or dots: only such a text may become part
// of the downloaded file's name.
bool is_safe_version_text(std::string_view version);

// The downloaded file's name: program name + "V" + version + ".exe" (QuarvelServerV5.2.exe).
std::string update_file_name(std::string_view program_name, std::string_view version);

}  // namespace quarvel

#pragma once
// Number texts of the JSON library: formatting set values, reading parsed tokens and reading
// strings as numbers. Always locale-independent.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarvel {

// "%.13g" of the value (13 significant digits, trailing zeros dropped).
std::u16string json_format_double(double value);
std::u16string json_format_int64(std::int64_t value);

// Token classification of the parser: 0 null, 3 true or false, 1 real number, 2 integer,
// -1 none of these.
int json_classify_token(std::u16string_view token);
bool json_is_number_token(std::u16string_view token, bool* real);

// The leading decimal floating-point number of the text (blanks before it skipped; 0 when
// there is none). Out-of-range values give an infinity or zero as the C library does.
double json_token_to_double(std::u16string_view token);
// Optional blanks, an optional sign and the decimal digits that follow; saturates at the
// int64 range; 0 when there are no digits.
std::int64_t json_token_to_int64(std::u16string_view token);
// An optional sign and the decimal digits that follow (no blanks skipped), saturating at the
// 32-bit range; 0 when there are no digits.
std::int32_t json_text_to_int(std::u16string_view text);
// A string read as a number: full-width forms of ASCII characters count as ASCII, then the
// leading number as json_token_to_double reads it.
double json_text_to_double(std::u16string_view text);

// The same readings on a token's raw units, for the parser: UTF-16 units, or the bytes of UTF-8
// text (a token that is a number is ASCII in both).
bool json_is_number_units(const char16_t* units, std::size_t count, bool* real);
bool json_is_number_units(const char* units, std::size_t count, bool* real);
double json_units_to_double(const char16_t* units, std::size_t count);
double json_units_to_double(const char* units, std::size_t count);
std::int64_t json_units_to_int64(const char16_t* units, std::size_t count);
std::int64_t json_units_to_int64(const char* units, std::size_t count);

// Truncation toward zero with a defined result everywhere: NaN gives 0, values beyond the
// int64 range (infinities included) give the nearest end of the range.
std::int64_t json_double_to_int64(double value);

}  // namespace quarvel

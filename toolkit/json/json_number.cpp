/*
 * Locale-independent number conversions for the JSON library. Formatting uses to_chars. Reading
 * narrows the units to ASCII, scans them by hand and leaves only the final decimal-to-double step
 * to from_chars. Every reader is a template on the unit type, so the char16_t tokens, the parser's
 * UTF-16 units and UTF-8 bytes share one path and the public overloads only forward.
 * Classification checks which characters appear and how often, while the readers take the longest
 * leading number, so a token that classifies as a number may still be read only in part.
 */
#include "toolkit/json/json_number.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

namespace quarvel {
namespace {

std::u16string widen(const char* first, const char* last) {
    return std::u16string(first, last);
}

bool is_blank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The longest prefix of `text` (already ASCII) that reads as a decimal floating-point number
// in the form strtod accepts, converted with from_chars.
double read_leading_double(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    // The sign is taken here and applied at the end, so from_chars, which rejects a leading plus,
    // only ever sees unsigned digits.
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    std::size_t digits = 0;
    long long int_digits = 0;
    long long first_nonzero = -1;  // place of the first non-zero digit among all digits
    bool seen_point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (c != '0' && first_nonzero < 0) first_nonzero = static_cast<long long>(digits);
            ++digits;
            if (!seen_point) ++int_digits;
        } else if (c == '.' && !seen_point) {
            seen_point = true;
        } else {
            break;
        }
    }
    // No digits at all, as in "-", "." or "e5", gives positive zero.
    if (digits == 0) return 0.0;
    long long exponent = 0;
    // An exponent is consumed only when a digit follows its letter and optional sign: "2e" and
    // "2e+" read as 2, because i stays before the letter.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool exp_negative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            exp_negative = text[j] == '-';
            ++j;
        }
        if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
                // Digits past the cap are still skipped but no longer added, so the exponent
                // cannot overflow; it feeds only the range test below, while from_chars reads the
                // full text.
                if (exponent < 100000000) exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            if (exp_negative) exponent = -exponent;
            i = j;
        }
    }
    double value = 0.0;
    const auto result =
        std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::general);
    // For "123e400" the leading digit's decimal exponent is 3 - 0 - 1 + 400 = 402, giving
    // infinity; for "0.001e-400" it is 1 - 3 - 1 - 400 = -403, giving zero.
    if (result.ec == std::errc::result_out_of_range) {
        // Only magnitudes far beyond the double range get here, so the sign of the decimal
        // exponent of the leading digit tells overflow from underflow.
        value = (first_nonzero >= 0 && int_digits - first_nonzero - 1 + exponent > 0)
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

// The token as ASCII (other characters become DEL, which no number holds), read with
// read_leading_double; short tokens stay on the stack.
template <typename Unit>
double leading_double_of(const Unit* units, std::size_t count) {
    char small[128];
    std::string large;
    char* ascii = small;
    if (count > sizeof small) {
        large.resize(count);
        ascii = large.data();
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto c =
            static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(units[i]));
        // Units at or above 0x80 become DEL, which ends the scan; plain truncation would turn a
        // unit such as 0x0131 into '1'.
        ascii[i] = c < 0x80 ? static_cast<char>(c) : '\x7F';
    }
    return read_leading_double(std::string_view(ascii, count));
}

template <typename Unit>
std::uint32_t unit_value(Unit c) {
    return static_cast<std::make_unsigned_t<Unit>>(c);
}

template <typename Unit>
bool is_number_units(const Unit* token, std::size_t count, bool* real) {
    if (real) *real = false;
    if (count == 0) return false;
    int points = 0, exponents = 0, signs = 0;
    bool is_real = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t c = unit_value(token[i]);
        // Units at or below the space, control characters and NUL included, are skipped wherever
        // they appear.
        if (c <= ' ') continue;
        const bool digit = c >= '0' && c <= '9';
        if (i == 0) {
            if (c == '.') {
                ++points;
                is_real = true;
            } else if (!(c == '+' || c == '-' || digit)) {
                return false;
            }
            continue;
        }
        if (digit) continue;
        if (c == '.') {
            if (++points > 1) return false;
            is_real = true;
        } else if (c == 'e' || c == 'E') {
            if (++exponents > 1) return false;
            is_real = true;
        } else if (c == '+' || c == '-') {
            // Only counts are checked, not order: one sign may appear after the first unit and it
            // marks the token real as an exponent sign does, so "1e-5" is real.
            if (++signs > 1) return false;
            is_real = true;
        } else {
            return false;
        }
    }
    if (real) *real = is_real;
    return true;
}

template <typename Unit>
std::int64_t units_to_int64(const Unit* token, std::size_t count) {
    std::size_t i = 0;
    auto blank = [](std::uint32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < count && blank(unit_value(token[i]))) ++i;
    bool negative = false;
    if (i < count && (unit_value(token[i]) == '+' || unit_value(token[i]) == '-')) {
        negative = unit_value(token[i]) == '-';
        ++i;
    }
    // Accumulate toward the sign so that INT64_MIN itself is reachable.
    std::int64_t value = 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (; i < count; ++i) {
        const std::uint32_t c = unit_value(token[i]);
        // Reading stops at the first non-digit, so "12.9" gives 12, and a token with no digits
        // gives 0.
        if (c < '0' || c > '9') break;
        const int digit = static_cast<int>(c - '0');
        if (negative) {
            // Truncating division rounds the negative bound up, which is exactly the limit: from
            // -922337203685477580 a digit 8 still fits and lands on INT64_MIN, while for a digit 9
            // (kMin + 9) / 10 is -922337203685477579 and the result saturates.
            if (value < (kMin + digit) / 10) return kMin;
            value = value * 10 - digit;
        } else {
            // Mirror of the test above: from 922337203685477580 a digit 7 gives INT64_MAX and a
            // digit 8 saturates, with no further digits read.
            if (value > (kMax - digit) / 10) return kMax;
            value = value * 10 + digit;
        }
    }
    return value;
}

}  // namespace

std::u16string json_format_double(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    return widen(buffer, result.ptr);
}

std::u16string json_format_int64(std::int64_t value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return widen(buffer, result.ptr);
}

bool json_is_number_token(std::u16string_view token, bool* real) {
    return is_number_units(token.data(), token.size(), real);
}

bool json_is_number_units(const char16_t* units, std::size_t count, bool* real) {
    return is_number_units(units, count, real);
}
bool json_is_number_units(const char* units, std::size_t count, bool* real) {
    return is_number_units(units, count, real);
}
double json_units_to_double(const char16_t* units, std::size_t count) {
    return leading_double_of(units, count);
}
double json_units_to_double(const char* units, std::size_t count) {
    return leading_double_of(units, count);
}
std::int64_t json_units_to_int64(const char16_t* units, std::size_t count) {
    return units_to_int64(units, count);
}
std::int64_t json_units_to_int64(const char* units, std::size_t count) {
    return units_to_int64(units, count);
}

int json_classify_token(std::u16string_view token) {
    if (token == u"null") return 0;
    if (token == u"true" || token == u"false") return 3;
    bool real = false;
    if (!json_is_number_token(token, &real)) return -1;
    return real ? 1 : 2;
}

double json_token_to_double(std::u16string_view token) {
    return leading_double_of(token.data(), token.size());
}

std::int64_t json_token_to_int64(std::u16string_view token) {
    return units_to_int64(token.data(), token.size());
}

std::int32_t json_text_to_int(std::u16string_view text) {
    // json_token_to_int64 would skip leading blanks, so a blank first unit is answered with 0 here
    // instead.
    if (!text.empty() && is_blank(text[0])) return 0;
    const std::int64_t wide = json_token_to_int64(text);
    if (wide > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (wide < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(wide);
}

double json_text_to_double(std::u16string_view text) {
    std::u16string ascii(text);
    for (char16_t& c : ascii) {
        // Full-width forms U+FF01 to U+FF5E shift down by 0xFEE0 onto ASCII 0x21 to 0x7E, so
        // U+FF11 becomes '1'; the ideographic space is not mapped and so is not a blank.
        if (c >= 0xFF01 && c <= 0xFF5E) c = static_cast<char16_t>(c - 0xFEE0);
    }
    return leading_double_of(ascii.data(), ascii.size());
}

std::int64_t json_double_to_int64(double value) {
    // NaN compares false with everything, so it has to be caught before the range tests.
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    // -2^63 is INT64_MIN itself, so including it here is exact; the cast below sees only values
    // strictly inside the range and truncates toward zero, so -2.9 gives -2.
    if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

}  // namespace quarvel

#include "client/core/text_values.h"

#include <climits>

#include "base/text/utf8_prefix.h"

namespace quarvel {

bool text_to_bool(std::string_view text) {
    return text == kTrueText;
}

std::string bool_to_text(bool value) {
    return std::string(value ? kTrueText : kFalseText);
}

long long text_to_int64(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Stops at the ends instead of wrapping round.
        if (value > (LLONG_MAX - digit) / 10) {
            value = LLONG_MAX;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

int text_to_int(std::string_view text) {
    const long long value = text_to_int64(text);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::string cut_shown_line(std::string_view utf8) {
    return std::string(utf8.substr(0, utf8_prefix_bytes(utf8, kMaxShownLineChars)));
}

}  // namespace quarvel

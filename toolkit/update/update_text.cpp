#include "toolkit/update/update_text.h"

#include <charconv>
#include <cmath>

namespace quarvel {

namespace {

constexpr std::string_view kFullWidthBlank = "\xE3\x80\x80";  // U+3000 in UTF-8
constexpr double kVersionEpsilon = 0.0000001;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string section_between(std::string_view text, std::string_view start, std::string_view end) {
    if (start.empty() || end.empty()) return {};
    std::size_t from = text.find(start);
    if (from == std::string_view::npos) return {};
    from += start.size();
    std::size_t to = text.find(end, from);
    if (to == std::string_view::npos) return {};
    return std::string(text.substr(from, to - from));
}

std::string trim_update_address(std::string_view address) {
    for (;;) {
        if (!address.empty() && address.front() == ' ') {
            address.remove_prefix(1);
        } else if (address.substr(0, kFullWidthBlank.size()) == kFullWidthBlank) {
            address.remove_prefix(kFullWidthBlank.size());
        } else {
            break;
        }
    }
    for (;;) {
        if (!address.empty() && address.back() == ' ') {
            address.remove_suffix(1);
        } else if (address.size() >= kFullWidthBlank.size() &&
                   address.substr(address.size() - kFullWidthBlank.size()) == kFullWidthBlank) {
            address.remove_suffix(kFullWidthBlank.size());
        } else {
            break;
        }
    }
    return std::string(address);
}

double version_number(std::string_view version) {
    std::size_t at = 0;
    while (at < version.size() && (version[at] == ' ' || version[at] == '\t')) ++at;
    std::size_t begin = at;
    if (at < version.size() && (version[at] == '+' || version[at] == '-')) ++at;
    std::size_t digits = at;
    while (at < version.size() && is_digit(version[at])) ++at;
    std::size_t whole = at - digits;
    std::size_t fraction = 0;
    if (at < version.size() && version[at] == '.') {
        std::size_t after = at + 1;
        while (after < version.size() && is_digit(version[after])) ++after;
        fraction = after - at - 1;
        if (whole > 0 || fraction > 0) at = after;
    }
    if (whole == 0 && fraction == 0) return 0;
    // from_chars takes no "+", and reads the number the same whatever the locale says.
    std::string_view number = version.substr(begin, at - begin);
    bool negative = false;
    if (number.front() == '+' || number.front() == '-') {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    std::string text(number);
    if (text.front() == '.') text.insert(text.begin(), '0');
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || !std::isfinite(value)) return 0;
    return negative ? -value : value;
}

int compare_versions(std::string_view version, std::string_view own) {
    double difference = version_number(version) - version_number(own);
    if (difference > kVersionEpsilon) return 1;
    if (difference < -kVersionEpsilon) return -1;
    return 0;
}

bool is_safe_version_text(std::string_view version) {
    if (version.empty() || version.size() > kMaxVersionTextLength) return false;
    for (char c : version) {
        if (!is_digit(c) && c != '.') return false;
    }
    return true;
}

std::string update_file_name(std::string_view program_name, std::string_view version) {
    std::string name(program_name);
    name += "V";
    name += version;
    name += ".exe";
    return name;
}

}  // namespace quarvel

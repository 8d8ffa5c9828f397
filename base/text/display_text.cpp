#include "base/text/display_text.h"

namespace quarvel {

namespace {

// The length of the line break at `i` (CR LF counts as one), 0 when there is none there.
std::size_t line_break_at(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    if (c == '\n') return 1;
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("\xc2\x85")) return 2;                                          // NEL
    if (rest.starts_with("\xe2\x80\xa8") || rest.starts_with("\xe2\x80\xa9")) return 3;  // LS, PS
    return 0;
}

std::string make_safe(std::string_view text, std::string_view line_break) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (const std::size_t n = line_break_at(text, i)) {
            out += line_break;
            i += n;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        out += c < 0x20 || c == 0x7f ? ' ' : static_cast<char>(c);
        ++i;
    }
    return out;
}

}  // namespace

std::string display_safe(std::string_view text) {
    return make_safe(text, kLineBreakMark);
}

std::string display_safe_lines(std::string_view text) {
    return make_safe(text, "\n");
}

std::string display_safe_blanks(std::string_view text) {
    return make_safe(text, " ");
}

}  // namespace quarvel

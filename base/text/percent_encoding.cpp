#include "base/text/text_encoding.h"

namespace quarvel {
namespace {

bool in_keep_set(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-':
        case '_':
        case '.':
        case '\'':
        case '(':
        case ')':
        case '*':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string percent_encode_bytes(std::string_view bytes, bool keep_set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0) continue;
        if (keep_set && in_keep_set(c)) {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string percent_encode_text(std::string_view text, bool keep_set, bool utf8) {
    const std::size_t end = text.find('\0');
    if (end != std::string_view::npos) text = text.substr(0, end);
    if (utf8) return percent_encode_bytes(gbk_to_utf8(text), keep_set);
    return percent_encode_bytes(text, keep_set);
}

}  // namespace quarvel

#include "base/text/text_encoding.h"

#include <cstddef>
#include <cstdint>

#include "base/text/iconv_codec.h"
#include "base/text/utf8_codec.h"

namespace quarvel {
namespace {

// The content of a zero-terminated 8-bit text: everything before its first zero byte.
std::string_view before_zero_byte(std::string_view bytes) {
    const std::size_t end = bytes.find('\0');
    return end == std::string_view::npos ? bytes : bytes.substr(0, end);
}

// The whole units of UTF-16 bytes read as a zero-terminated string: the units before the first
// zero unit. A lone last byte is read together with the terminator the converters append, so it
// stands for the unit with that byte low and zero high.
std::string_view units_before_zero(std::string_view utf16, std::string& odd_tail) {
    const std::size_t whole = utf16.size() / 2 * 2;
    for (std::size_t i = 0; i < whole; i += 2) {
        if (utf16[i] == '\0' && utf16[i + 1] == '\0') return utf16.substr(0, i);
    }
    if (utf16.size() % 2 != 0 && utf16.back() != '\0') {
        odd_tail.assign(utf16.substr(0, whole));
        odd_tail.push_back(utf16.back());
        odd_tail.push_back('\0');
        return odd_tail;
    }
    return utf16.substr(0, whole);
}

}  // namespace

Bytes codepage_to_utf16(std::string_view bytes, unsigned code_page) {
    const std::string_view content = before_zero_byte(bytes);
    Bytes out;
    if (content.empty()) return out;
    bool known = true;
    if (code_page == kCodePageUtf8) {
        text_detail::append_utf8_as_utf16le(content, out);
    } else {
        known = text_detail::append_codepage_as_utf16le(content, code_page, out);
    }
    if (!known) return Bytes();
    out.append(2, '\0');
    return out;
}

Bytes utf16_to_codepage(std::string_view utf16, unsigned code_page) {
    std::string odd_tail;
    const std::string_view units = units_before_zero(utf16, odd_tail);
    Bytes out;
    if (units.empty()) return out;
    if (code_page == kCodePageUtf8) {
        text_detail::append_utf16le_as_utf8(units, out);
    } else if (!text_detail::append_utf16le_as_codepage(units, code_page, out)) {
        return Bytes();
    }
    // The result never carries a terminator.
    const std::size_t end = out.find('\0');
    if (end != Bytes::npos) out.resize(end);
    return out;
}

Bytes gbk_to_utf16(std::string_view text, bool trim) {
    Bytes out = codepage_to_utf16(text, kCodePageGbk);
    return trim ? trim_utf16_at_nul(out, false) : out;
}

Bytes gbk_to_utf8(std::string_view text) {
    return utf16_to_codepage(gbk_to_utf16(text), kCodePageUtf8);
}

Bytes utf8_to_utf16(std::string_view utf8) {
    return codepage_to_utf16(utf8, kCodePageUtf8);
}

std::string utf8_to_gbk(std::string_view utf8) {
    return utf16_to_gbk(codepage_to_utf16(utf8, kCodePageUtf8));
}

Bytes utf16_to_utf8(std::string_view utf16) {
    return utf16_to_codepage(utf16, kCodePageUtf8);
}

std::string utf16_to_gbk(std::string_view utf16) {
    return utf16_to_text(utf16, kCodePageGbk);
}

std::string utf16_to_text(std::string_view utf16, unsigned code_page) {
    return std::string(before_zero_byte(utf16_to_codepage(utf16, code_page)));
}

std::u16string utf16_bytes_to_u16(std::string_view utf16) {
    std::u16string out;
    const std::size_t whole = utf16.size() / 2 * 2;
    out.reserve(whole / 2);
    for (std::size_t i = 0; i < whole; i += 2) {
        const char16_t unit = static_cast<char16_t>(static_cast<std::uint8_t>(utf16[i]) |
                                                    (static_cast<std::uint8_t>(utf16[i + 1]) << 8));
        if (unit == 0) break;
        out.push_back(unit);
    }
    return out;
}

Bytes u16_to_utf16_bytes(std::u16string_view text) {
    Bytes out;
    out.reserve(text.size() * 2);
    for (const char16_t unit : text) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    return out;
}

Bytes trim_utf16_at_nul(std::string_view utf16, bool append_nul) {
    if (utf16.size() < 2) return Bytes();
    std::size_t cut = 0;
    while (cut + 2 <= utf16.size() && !(utf16[cut] == '\0' && utf16[cut + 1] == '\0')) cut += 2;
    if (cut == 0) return Bytes();
    Bytes out(utf16.substr(0, cut));
    if (append_nul) out.append(2, '\0');
    return out;
}

Bytes trim_trailing_zero_bytes(std::string_view bytes) {
    std::size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == '\0') --end;
    return Bytes(bytes.substr(0, end));
}

}  // namespace quarvel

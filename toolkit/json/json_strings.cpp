/*
 * Converts texts between the byte forms used at the library's edges (GBK, UTF-8, UTF-16LE) and the
 * UTF-16 unit strings inside the tree. Incoming GBK and UTF-8 are first converted to UTF-16LE
 * bytes and then cut at the first zero unit. Outgoing text reads the units' memory as UTF-16LE
 * bytes through bytes_of, which the little-endian assertion makes exact. The json_units_from and
 * json_result switches pick the converter for a JsonTextForm.
 */
#include "toolkit/json/json_strings.h"

#include <bit>
#include <cstring>

namespace quarvel {
namespace {

// Units lie in memory as UTF-16LE bytes here, so texts pass between the two forms by copying.
static_assert(std::endian::native == std::endian::little);

std::string_view bytes_of(std::u16string_view units) {
    return {reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t)};
}

}  // namespace

std::u16string json_units_from_utf16(std::string_view utf16) {
    std::size_t count = 0;
    const std::size_t whole = utf16.size() / 2;
    while (count < whole && (utf16[2 * count] != '\0' || utf16[2 * count + 1] != '\0')) ++count;
    std::u16string out(count, u'\0');
    if (count > 0) std::memcpy(out.data(), utf16.data(), count * sizeof(char16_t));
    return out;
}

std::u16string json_units_from_gbk(std::string_view gbk) {
    return json_units_from_utf16(codepage_to_utf16(gbk, kCodePageGbk));
}

std::u16string json_units_from_utf8(std::string_view utf8) {
    return json_units_from_utf16(codepage_to_utf16(utf8, kCodePageUtf8));
}

std::u16string json_units_from(JsonTextForm form, std::string_view text) {
    switch (form) {
        case JsonTextForm::kGbk:
            return json_units_from_gbk(text);
        case JsonTextForm::kUtf16:
            return json_units_from_utf16(text);
        case JsonTextForm::kUtf8:
            return json_units_from_utf8(text);
    }
    // A form outside the enum gives an empty text.
    return {};
}

Bytes json_utf16_result(std::u16string_view units) {
    // The two extra bytes stay zero from the constructor and form the closing NUL pair; empty
    // units give just that pair.
    Bytes out(units.size() * sizeof(char16_t) + 2, '\0');
    if (!units.empty()) std::memcpy(out.data(), units.data(), units.size() * sizeof(char16_t));
    return out;
}

std::string json_gbk_result(std::u16string_view units) {
    return utf16_to_gbk(bytes_of(units));
}

std::string json_utf8_result(std::u16string_view units) {
    return utf16_to_utf8(bytes_of(units));
}

Bytes json_result(JsonTextForm form, std::u16string_view units) {
    switch (form) {
        case JsonTextForm::kGbk:
            return json_gbk_result(units);
        case JsonTextForm::kUtf16:
            return json_utf16_result(units);
        case JsonTextForm::kUtf8:
            return json_utf8_result(units);
    }
    // A form outside the enum gives an empty result.
    return {};
}

}  // namespace quarvel

#include "toolkit/json/json_strings.h"

namespace quarvel {

std::u16string json_units_from_utf16(std::string_view utf16) {
    return utf16_bytes_to_u16(utf16);
}

std::u16string json_units_from_gbk(std::string_view gbk) {
    return utf16_bytes_to_u16(codepage_to_utf16(gbk, kCodePageGbk));
}

std::u16string json_units_from_utf8(std::string_view utf8) {
    return utf16_bytes_to_u16(codepage_to_utf16(utf8, kCodePageUtf8));
}

Bytes json_utf16_result(std::u16string_view units) {
    Bytes out = u16_to_utf16_bytes(units);
    out.append(2, '\0');
    return out;
}

std::string json_gbk_result(std::u16string_view units) {
    return utf16_to_gbk(u16_to_utf16_bytes(units));
}

std::string json_utf8_result(std::u16string_view units) {
    return utf16_to_utf8(u16_to_utf16_bytes(units));
}

}  // namespace quarvel

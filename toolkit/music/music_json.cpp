/*
 * Wraps JsonDocument lookups for the answer readers: paths are converted from GBK to UTF-16 for
 * the document, and texts come back as UTF-8.
 */
#include "toolkit/music/music_json.h"

#include "base/text/text_encoding.h"
#include "toolkit/json/json_document.h"

namespace quarvel {

std::string music_text_at(const JsonDocument& document, std::string_view path) {
    return utf16_to_utf8(document.get_text_utf16(gbk_to_utf16(path)));
}

int music_count_at(const JsonDocument& document, std::string_view path) {
    return document.get_count_utf16(gbk_to_utf16(path));
}

std::string music_artists_at(const JsonDocument& document, std::string_view artists_path) {
    const std::string path(artists_path);
    const int count = music_count_at(document, path);
    // Zero or one artist reads index 0 directly; two artists "A" and "B" give "A  B  ", with two
    // trailing blanks.
    if (count <= 1) return music_text_at(document, path + "[0].name");
    std::string gbk;
    for (int i = 0; i < count; ++i) {
        const std::string name = path + "[" + std::to_string(i) + "].name";
        // Each name passes through GBK before the joined text is converted to UTF-8.
        gbk += utf16_to_gbk(document.get_text_utf16(gbk_to_utf16(name)));
        gbk += "  ";
    }
    return utf16_to_utf8(gbk_to_utf16(gbk));
}

}  // namespace quarvel

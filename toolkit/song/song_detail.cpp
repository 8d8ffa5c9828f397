#include "toolkit/song/song_detail.h"

#include <string>

#include "base/text/text_encoding.h"
#include "toolkit/http/music_answer.h"
#include "toolkit/json/json_document.h"

namespace quarvel {
namespace {

// A text value at a path of the answer, as UTF-8; empty when it is missing.
std::string text_at(const JsonDocument& document, std::string_view path) {
    return utf16_to_utf8(document.get_text_utf16(gbk_to_utf16(path)));
}

// Several artists are shown one after the other, each followed by two blanks. Names
// travel to the listeners as GBK, so they are held here in the form GBK can carry.
std::string joined_artists(const JsonDocument& document, int count) {
    std::string gbk;
    for (int i = 0; i < count; ++i) {
        const std::string path = "songs[0].ar[" + std::to_string(i) + "].name";
        gbk += utf16_to_gbk(document.get_text_utf16(gbk_to_utf16(path)));
        gbk += "  ";
    }
    return utf16_to_utf8(gbk_to_utf16(gbk));
}

}  // namespace

std::string song_detail_url(std::string_view base_url, std::string_view song_id) {
    return std::string(base_url) + "/song/detail?ids=" + percent_encode_bytes(song_id, true);
}

bool read_song_detail(SongDetail& detail, JsonDocument& document, std::string_view answer) {
    if (answer.empty()) {
        return false;
    }
    if (!document.parse_utf16(utf8_to_utf16(answer))) {
        return false;
    }
    SongDetail fresh;
    fresh.id = text_at(document, "songs[0].id");
    fresh.name = text_at(document, "songs[0].name");
    const int artist_count = document.get_count_utf16(gbk_to_utf16("songs[0].ar"));
    fresh.artists = artist_count <= 1 ? text_at(document, "songs[0].ar[0].name")
                                      : joined_artists(document, artist_count);
    fresh.album_name = text_at(document, "songs[0].al.name");
    fresh.picture_url = text_at(document, "songs[0].al.picUrl");
    detail = std::move(fresh);
    return true;
}

bool fetch_song_detail(SongDetail& detail, JsonDocument& document, std::string_view base_url,
                       std::string_view song_id) {
    return read_song_detail(detail, document,
                            music_service_body(song_detail_url(base_url, song_id)));
}

}  // namespace quarvel

#include "client/core/music/song_rows.h"

#include "base/text/text_encoding.h"
#include "toolkit/json/json_document.h"

namespace quarvel {

namespace {

// Paths go to the library as UTF-16 and texts come back as UTF-16; the rows hold UTF-8, so
// names outside GBK survive.
std::string text_at_utf16(const JsonNode& node, std::string_view utf16_path) {
    return utf16_to_utf8(node.get_text_utf16(utf16_path));
}

// The member paths of one kind of answer, converted once for all its rows.
struct MemberPaths {
    Bytes name = utf8_to_utf16("name");
    Bytes id = utf8_to_utf16("id");
    Bytes album;
    explicit MemberPaths(const SongAnswerShape& shape) : album(utf8_to_utf16(shape.album)) {}
};

}  // namespace

std::string song_row_cell(const SongRow& row, int column) {
    switch (column) {
        case kSongColumnNumber:
            return row.number;
        case kSongColumnName:
            return row.name;
        case kSongColumnArtists:
            return row.artists;
        case kSongColumnAlbum:
            return row.album;
        case kSongColumnId:
            return row.id;
        default:
            return {};
    }
}

std::string join_artists(const JsonNode& song, std::string_view artists_path) {
    const Bytes path = utf8_to_utf16(artists_path);
    const Bytes name = utf8_to_utf16("name");
    const int count = song.get_count_utf16(path);
    if (count < 2) return text_at_utf16(song.get_element_utf16(path, 0), name);
    std::string joined;
    for (int i = 0; i < count; ++i) {
        joined += text_at_utf16(song.get_element_utf16(path, i), name);
        joined += "  ";
    }
    return joined;
}

std::vector<SongRow> read_song_rows(const JsonNode& root, const SongAnswerShape& shape, int page,
                                    int page_size) {
    std::vector<SongRow> rows;
    const Bytes songs_path = utf8_to_utf16(shape.songs);
    const int count = root.get_count_utf16(songs_path);
    if (count <= 0) return rows;
    rows.reserve(static_cast<std::size_t>(count));
    const MemberPaths paths(shape);
    // Numbering runs on across pages: row 1 of page 1 is number size + 1.
    const long long first = static_cast<long long>(page) * page_size;
    for (int i = 0; i < count; ++i) {
        const JsonNode song = root.get_element_utf16(songs_path, i);
        SongRow row;
        row.number = std::to_string(first + i + 1);
        row.name = text_at_utf16(song, paths.name);
        row.artists = join_artists(song, shape.artists);
        row.album = text_at_utf16(song, paths.album);
        row.id = text_at_utf16(song, paths.id);
        rows.push_back(std::move(row));
    }
    return rows;
}

SongPage read_song_page(std::string_view body, const SongAnswerShape& shape, int page,
                        int page_size) {
    SongPage result;
    if (body.empty()) return result;
    JsonDocument document;
    if (!document.parse_utf16(utf8_to_utf16(body))) return result;
    result.parsed = true;
    result.rows = read_song_rows(document, shape, page, page_size);
    return result;
}

}  // namespace quarvel

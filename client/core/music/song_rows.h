#pragma once
// The rows of the two song lists (search results and a playlist's tracks): how an answer of
// the music web service becomes rows, and the lists' columns as data. Each row keeps the
// song's id, which the lists show in their hidden last column; every song action (the request,
// the download, the menus' searches) takes its row from the music core, not from the cells.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

class JsonNode;

// One row; every text is UTF-8 and a value the answer lacks gives "".
struct SongRow {
    std::string number;   // running number across pages, from 1
    std::string name;     // song name
    std::string artists;  // the one artist, or every artist followed by two blanks
    std::string album;    // album name
    std::string id;       // the song id as the answer wrote it (hidden column)
    bool operator==(const SongRow&) const = default;
};

// The cells of a row by column, as the lists hold them.
inline constexpr int kSongColumnNumber = 0;
inline constexpr int kSongColumnName = 1;
inline constexpr int kSongColumnArtists = 2;
inline constexpr int kSongColumnAlbum = 3;
inline constexpr int kSongColumnId = 4;
std::string song_row_cell(const SongRow& row, int column);

struct SongListColumn {
    std::string_view title;
    int width;
    std::uint32_t text_colour;  // ARGB
};
// The five columns of both song lists; the id column is hidden (width 0).
inline constexpr std::array<SongListColumn, 5> kSongListColumns = {{
    {"", 40, 0xFF525252},
    {"歌曲名称", 200, 0xFFCACACA},
    {"歌手名称", 200, 0xFF878787},
    {"专辑名称", 200, 0xFF878787},
    {"歌曲ID", 0, 0xFF878787},
}};
inline constexpr int kSongRowHeight = 30;

// Where a song's members stand in one kind of answer.
struct SongAnswerShape {
    std::string_view songs;    // the array of songs ("result.songs", "songs")
    std::string_view artists;  // the array of artists in a song ("artists", "ar")
    std::string_view album;    // the album name in a song ("album.name", "al.name")
};
inline constexpr SongAnswerShape kSearchAnswerShape{"result.songs", "artists", "album.name"};
inline constexpr SongAnswerShape kTrackAnswerShape{"songs", "ar", "al.name"};

// The artist cell: fewer than two artists give the name of the first (or ""), more give
// every name followed by two blanks.
std::string join_artists(const JsonNode& song, std::string_view artists_path);

// The rows of an answer already parsed into `root`, numbered on from page × size.
std::vector<SongRow> read_song_rows(const JsonNode& root, const SongAnswerShape& shape, int page,
                                    int page_size);

// One answer read into rows. `parsed` is false when the body was empty or not JSON; the list
// then stays empty and nothing else changes.
struct SongPage {
    bool parsed = false;
    std::vector<SongRow> rows;
};
// Parses the UTF-8 answer into a document of its own and reads its rows.
SongPage read_song_page(std::string_view body, const SongAnswerShape& shape, int page,
                        int page_size);

}  // namespace quarvel

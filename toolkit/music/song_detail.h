#pragma once
// The details of one song (title, artists, album, picture address), fetched from the
// music web service's song-detail call (its address is song_detail_url, music_paths.h).
// Both programs keep one record and read it right after a fetch: the server to fill a
// request row, the client to show the song that starts.

#include <cstdint>
#include <string>
#include <string_view>

namespace quarvel {

class JsonDocument;

// Every text field is UTF-8; a value the answer lacks is empty.
struct SongDetail {
    std::string id;           // the song id as decimal text
    std::string name;         // song title
    std::string artists;      // the one artist, or every artist followed by two blanks
    std::string album_name;   // album title
    std::string picture_url;  // address of the album picture
    // The song's length in milliseconds ("dt"); 0 when the answer gives none that can be used.
    std::int64_t length_ms = 0;
};

// Fills `detail` from a song-detail answer (UTF-8 JSON bytes), parsed into `document`.
// False when the answer is empty or does not parse; `detail` is then left as it was.
bool read_song_detail(SongDetail& detail, JsonDocument& document, std::string_view answer);

// Asks the music web service at `base_url` for the song and fills `detail`. Blocks for the
// whole exchange. False when no answer came back or it did not parse: `detail` is then left
// as it was, so the caller must not take it for the song it asked for.
bool fetch_song_detail(SongDetail& detail, JsonDocument& document, std::string_view base_url,
                       std::string_view song_id);
// The same, saying in `failure` why it gave nothing: no answer (the HTTP library's words), an
// error status, or an answer that is no song detail. Also when it returned true but the answer
// held no song (the id comes back empty). Empty otherwise.
bool fetch_song_detail(SongDetail& detail, JsonDocument& document, std::string_view base_url,
                       std::string_view song_id, std::string& failure);

}  // namespace quarvel

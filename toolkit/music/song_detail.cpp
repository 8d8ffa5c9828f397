/*
 * Turns a song-detail answer into a SongDetail by widening the UTF-8 bytes to UTF-16, parsing them
 * into the caller's JsonDocument and reading the first entry of "songs" field by field. Both fetch
 * overloads build the address with song_detail_url and pass the body to read_song_detail. The
 * overload with a failure text also checks whether the service was reached and what HTTP status
 * came back.
 */
#include "toolkit/music/song_detail.h"

#include <charconv>
#include <string>

#include "base/text/text_encoding.h"
#include "toolkit/json/json_document.h"
#include "toolkit/music/music_answer.h"
#include "toolkit/music/music_json.h"
#include "toolkit/music/music_paths.h"

namespace quarvel {

namespace {

// A whole number of milliseconds; anything else, or a negative one, is no length.
std::int64_t length_from_text(const std::string& text) {
    // from_chars accepts only decimal digits with an optional minus, and the text must be used up:
    // "215000" gives 215000, while "12.5", "" or "-3" give 0.
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return 0;
    return value;
}

}  // namespace

bool read_song_detail(SongDetail& detail, JsonDocument& document, std::string_view answer) {
    if (answer.empty()) {
        return false;
    }
    if (!document.parse_utf16(utf8_to_utf16(answer))) {
        return false;
    }
    // The fields go into a fresh record that is moved in only after the parse succeeded, so a
    // failed answer leaves the caller's detail untouched and no field of an earlier song is
    // carried over.
    SongDetail fresh;
    fresh.id = music_text_at(document, "songs[0].id");
    fresh.name = music_text_at(document, "songs[0].name");
    fresh.artists = music_artists_at(document, "songs[0].ar");
    fresh.album_name = music_text_at(document, "songs[0].al.name");
    fresh.picture_url = music_text_at(document, "songs[0].al.picUrl");
    fresh.length_ms = length_from_text(music_text_at(document, "songs[0].dt"));
    detail = std::move(fresh);
    return true;
}

bool fetch_song_detail(SongDetail& detail, JsonDocument& document, std::string_view base_url,
                       std::string_view song_id) {
    return read_song_detail(detail, document,
                            music_service_body(song_detail_url(base_url, song_id)));
}

bool fetch_song_detail(SongDetail& detail, JsonDocument& document, std::string_view base_url,
                       std::string_view song_id, std::string& failure) {
    const MusicReply reply = get_music_reply(song_detail_url(base_url, song_id));
    failure.clear();
    if (!reply.reached) {
        failure =
            "没有回答（" + (reply.error.empty() ? std::string("原因不明") : reply.error) + "）";
        return false;
    }
    // The body is read before the status is checked, so a non-200 answer that still parses fills
    // detail and returns true, with failure naming the status.
    const bool read = read_song_detail(detail, document, reply.body);
    if (reply.status != 200) {
        failure = "回答状态" + std::to_string(reply.status);
    } else if (!read) {
        failure = reply.body.empty() ? "回答为空" : "回答不是歌曲信息（JSON无法解析）";
    } else if (detail.id.empty()) {
        failure = "回答中没有这首歌";
    }
    return read;
}

}  // namespace quarvel

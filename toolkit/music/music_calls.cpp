#include "toolkit/music/music_calls.h"

#include "base/text/text_encoding.h"
#include "platform/http/http_get.h"
#include "toolkit/http/header_text.h"
#include "toolkit/json/json_document.h"
#include "toolkit/music/millisecond_timestamp.h"
#include "toolkit/music/music_answer.h"
#include "toolkit/music/music_json.h"
#include "toolkit/music/music_paths.h"
#include "toolkit/music/song_detail.h"

namespace quarvel {

namespace {

// Album pictures are small; anything far larger is not one.
constexpr std::size_t kPictureMaxBytes = 8u * 1024u * 1024u;
constexpr int kPictureTimeoutMs = 15000;

constexpr int kPost = 1;

// An answer parsed into a document of its own; false when it is empty or does not parse.
bool parse_answer(JsonDocument& document, std::string_view answer) {
    return !answer.empty() && document.parse_utf8(answer);
}

// Well-formed UTF-8 whatever the bytes were: every text we pass on must convert cleanly.
std::string clean_utf8(std::string_view bytes) {
    return utf16_to_utf8(utf8_to_utf16(bytes));
}

// The avatar, nickname and content of every comment in the array at `path`; with `ids`, each
// comment's id as its JSON text too.
void read_comments(const JsonDocument& document, const std::string& path, SongComments& out,
                   std::vector<std::string>* ids) {
    const int n = music_count_at(document, path);
    for (int i = 0; i < n; ++i) {
        const std::string p = path + "[" + std::to_string(i) + "]";
        out.nicknames.push_back(music_text_at(document, p + ".user.nickname"));
        out.avatar_urls.push_back(music_text_at(document, p + ".user.avatarUrl"));
        out.contents.push_back(music_text_at(document, p + ".content"));
        if (ids != nullptr) ids->push_back(document.to_json_utf8(p + ".commentId"));
    }
}

}  // namespace

// ---- The stream address --------------------------------------------------------------------

std::string read_song_url_answer(std::string_view body) {
    JsonDocument document;
    if (!parse_answer(document, body)) return {};
    return music_text_at(document, "data[0].url");
}

std::string get_song_url(std::string_view base_url, std::string_view song_id,
                         std::string_view bit_rate) {
    return read_song_url_answer(music_service_body(song_url_url(base_url, song_id, bit_rate)));
}

std::string get_song_stream_url(const MusicCallContext& context, std::string_view song_id,
                                std::string_view bit_rate) {
    // The cookie is a secret: it goes into this address and nowhere else, and the address
    // is never logged.
    return read_song_url_answer(
        music_service_body(song_url_url(context.base_url, song_id, bit_rate, context.cookie,
                                        make_millisecond_timestamp()),
                           kPost));
}

// ---- The album picture ---------------------------------------------------------------------

Bytes get_song_picture(const MusicCallContext& context, std::string_view song_id) {
    SongDetail detail;
    JsonDocument document;
    if (!fetch_song_detail(detail, document, context.base_url, song_id)) return {};
    if (detail.picture_url.empty()) return {};
    return http_get_bytes(detail.picture_url, kPictureTimeoutMs, kPictureMaxBytes);
}

// ---- The lyrics ----------------------------------------------------------------------------

std::string lyrics_from_answer(std::string_view answer) {
    // Cut out of the raw text, not parsed: the result keeps the answer's escapes.
    constexpr std::string_view kTranslated = R"(,"tlyric":)";
    constexpr std::string_view kCode = R"(},"code":)";
    constexpr std::string_view kLyric = R"(,"lyric":")";
    constexpr std::string_view kQuote = R"(")";
    constexpr std::string_view kKaraoke = R"("},"klyric":)";
    const std::string text = clean_utf8(answer);
    const std::string translated_part = text_between(text, kTranslated, kCode);
    std::string lyric = text_between(translated_part, kLyric, kQuote);
    if (!lyric.empty()) return lyric;
    return text_between(text, kLyric, kKaraoke);
}

std::string get_lyrics(const MusicCallContext& context, std::string_view song_id) {
    return lyrics_from_answer(music_service_body(lyric_url(context.base_url, song_id)));
}

// ---- Comments ------------------------------------------------------------------------------

HotComments hot_comments_from_answer(std::string_view answer) {
    HotComments comments;
    JsonDocument document;
    if (parse_answer(document, answer))
        read_comments(document, "hotComments", comments, &comments.comment_ids);
    return comments;
}

HotComments get_hot_comments(const MusicCallContext& context, std::string_view song_id) {
    return hot_comments_from_answer(
        music_service_body(hot_comments_url(context.base_url, song_id)));
}

FloorComments floor_comments_from_answer(std::string_view answer) {
    FloorComments comments;
    JsonDocument document;
    if (parse_answer(document, answer)) read_comments(document, "data.comments", comments, nullptr);
    return comments;
}

FloorComments get_floor_comments(const MusicCallContext& context,
                                 std::string_view parent_comment_id, std::string_view song_id) {
    return floor_comments_from_answer(
        music_service_body(floor_comments_url(context.base_url, parent_comment_id, song_id)));
}

// ---- The personal radio list ---------------------------------------------------------------

RandomPool personal_fm_from_answer(std::string_view answer) {
    RandomPool pool;
    JsonDocument document;
    if (!parse_answer(document, answer)) return pool;
    const int n = music_count_at(document, "data");
    for (int i = 0; i < n; ++i) {
        const std::string p = "data[" + std::to_string(i) + "]";
        pool.song_ids.push_back(music_text_at(document, p + ".id"));
        pool.names.push_back(music_text_at(document, p + ".name"));
        // Each song's own artists only.
        pool.artists.push_back(music_artists_at(document, p + ".artists"));
    }
    return pool;
}

RandomPool fetch_personal_fm(const MusicCallContext& context) {
    return personal_fm_from_answer(music_service_body(
        personal_fm_url(context.base_url, context.cookie, make_millisecond_timestamp()), kPost));
}

// ---- The copyright check and the default search word ---------------------------------------

std::string read_copyright_answer(std::string_view body) {
    return text_between(body, "\"success\":", ",\"message\":");
}

std::string read_default_search_word(std::string_view body) {
    return text_between(body, "realkeyword\":\"", "\",\"searchType");
}

std::string check_song_copyright(std::string_view base_url, std::string_view song_id) {
    return read_copyright_answer(music_service_body(copyright_check_url(base_url, song_id)));
}

std::string fetch_default_search_word(std::string_view base_url) {
    return read_default_search_word(music_service_body(default_search_word_url(base_url)));
}

}  // namespace quarvel

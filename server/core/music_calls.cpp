#include "server/core/music_calls.h"

#include "base/text/text_encoding.h"
#include "platform/http/http_get.h"
#include "server/core/millisecond_timestamp.h"
#include "toolkit/http/header_text.h"
#include "toolkit/http/music_answer.h"
#include "toolkit/json/json_document.h"
#include "toolkit/song/song_detail.h"

namespace quarvel {

namespace {

// Album pictures are small; anything far larger is not one.
constexpr std::size_t kPictureMaxBytes = 8u * 1024u * 1024u;
constexpr int kPictureTimeoutMs = 15000;

// A song id or comment id from a listener or the service goes into the query as data only.
std::string query_value(std::string_view text) {
    return percent_encode_bytes(text, true);
}

// One exchange with only the URL and the method given; the body as received, empty on failure
// (an answer beyond the music service's bound is a failure).
std::string call(const std::string& url, int method) {
    return music_service_body(url, method);
}

constexpr int kGet = 0;
constexpr int kPost = 1;

// An answer parsed into a document of its own; false when it is empty or does not parse.
bool parse_answer(JsonDocument& document, std::string_view answer) {
    return !answer.empty() && document.parse_utf8(answer);
}

std::string text_at(const JsonDocument& document, const std::string& path) {
    return utf16_to_utf8(document.get_text_utf16(gbk_to_utf16(path)));
}

int count_at(const JsonDocument& document, const std::string& path) {
    return document.get_count_utf16(gbk_to_utf16(path));
}

// Well-formed UTF-8 whatever the bytes were: every text we pass on must convert cleanly.
std::string clean_utf8(std::string_view bytes) {
    return utf16_to_utf8(utf8_to_utf16(bytes));
}

}  // namespace

void RandomPool::clear() {
    song_ids.clear();
    names.clear();
    artists.clear();
}

std::string encode_uri_component(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '!' ||
                          c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

Bytes get_song_picture(const MusicCallContext& context, std::string_view song_id) {
    JsonDocument document;
    if (!parse_answer(document, call(song_detail_url(context.base_url, song_id), kGet))) return {};
    const std::string picture_url = text_at(document, "songs[0].al.picUrl");
    if (picture_url.empty()) return {};
    return http_get_bytes(picture_url, kPictureTimeoutMs, kPictureMaxBytes);
}

std::string get_song_stream_url(const MusicCallContext& context, std::string_view song_id,
                                std::string_view bit_rate) {
    std::string url = context.base_url + "/song/url?";
    // The cookie is a secret: it goes into this address and nowhere else, and the address
    // is never logged.
    if (!context.cookie.empty()) url += "cookie=" + encode_uri_component(context.cookie) + "&";
    url += "id=" + query_value(song_id) + "&br=" + query_value(bit_rate) +
           "&timestamp=" + make_millisecond_timestamp();
    JsonDocument document;
    if (!parse_answer(document, call(url, kPost))) return {};
    return text_at(document, "data[0].url");
}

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
    return lyrics_from_answer(call(context.base_url + "/lyric?id=" + query_value(song_id), kGet));
}

HotComments hot_comments_from_answer(std::string_view answer) {
    HotComments comments;
    JsonDocument document;
    if (!parse_answer(document, answer)) return comments;
    const int n = count_at(document, "hotComments");
    for (int i = 0; i < n; ++i) {
        const std::string p = "hotComments[" + std::to_string(i) + "]";
        comments.nicknames.push_back(text_at(document, p + ".user.nickname"));
        comments.avatar_urls.push_back(text_at(document, p + ".user.avatarUrl"));
        comments.contents.push_back(text_at(document, p + ".content"));
        comments.comment_ids.push_back(document.to_json_utf8(p + ".commentId"));
    }
    return comments;
}

HotComments get_hot_comments(const MusicCallContext& context, std::string_view song_id) {
    return hot_comments_from_answer(
        call(context.base_url + "/comment/music?id=" + query_value(song_id), kGet));
}

FloorComments floor_comments_from_answer(std::string_view answer) {
    FloorComments comments;
    JsonDocument document;
    if (!parse_answer(document, answer)) return comments;
    const int n = count_at(document, "data.comments");
    for (int i = 0; i < n; ++i) {
        const std::string p = "data.comments[" + std::to_string(i) + "]";
        comments.nicknames.push_back(text_at(document, p + ".user.nickname"));
        comments.avatar_urls.push_back(text_at(document, p + ".user.avatarUrl"));
        comments.contents.push_back(text_at(document, p + ".content"));
    }
    return comments;
}

FloorComments get_floor_comments(const MusicCallContext& context,
                                 std::string_view parent_comment_id, std::string_view song_id) {
    return floor_comments_from_answer(
        call(context.base_url + "/comment/floor?parentCommentId=" + query_value(parent_comment_id) +
                 "&id=" + query_value(song_id) + "&type=0",
             kGet));
}

RandomPool personal_fm_from_answer(std::string_view answer) {
    RandomPool pool;
    JsonDocument document;
    if (!parse_answer(document, answer)) return pool;
    const int n = count_at(document, "data");
    for (int i = 0; i < n; ++i) {
        const std::string p = "data[" + std::to_string(i) + "]";
        pool.song_ids.push_back(text_at(document, p + ".id"));
        pool.names.push_back(text_at(document, p + ".name"));
        const int m = count_at(document, p + ".artists");
        if (m <= 1) {
            pool.artists.push_back(text_at(document, p + ".artists[0].name"));
            continue;
        }
        // Several artists, each followed by two blanks, in the form GBK can carry: that is
        // how the names travel to the listeners.
        std::string gbk;
        for (int j = 0; j < m; ++j) {
            gbk += utf16_to_gbk(document.get_text_utf16(
                gbk_to_utf16(p + ".artists[" + std::to_string(j) + "].name")));
            gbk += "  ";
        }
        pool.artists.push_back(utf16_to_utf8(gbk_to_utf16(gbk)));
    }
    return pool;
}

RandomPool fetch_personal_fm(const MusicCallContext& context) {
    std::string url = context.base_url + "/personal_fm?";
    if (!context.cookie.empty()) url += "cookie=" + encode_uri_component(context.cookie) + "&";
    url += "timestamp=" + make_millisecond_timestamp();
    return personal_fm_from_answer(call(url, kPost));
}

}  // namespace quarvel

/*
 * Builds the music service's request URLs by appending a path and a query to base_url. Ids,
 * keywords, categories and bit rates pass through query_value, and the cookie passes through
 * encode_uri_component. Page sizes, offsets and timestamps are appended as they are. A non-empty
 * cookie always comes first in the query, ending in '&' so that the next parameter follows
 * directly.
 */
#include "toolkit/music/music_paths.h"

#include "base/text/text_encoding.h"

namespace quarvel {

namespace {

// The account's cookie goes first in the query when there is one.
std::string cookie_parameter(std::string_view cookie) {
    // An empty cookie adds nothing, so the query starts straight at the next parameter, as in
    // "/song/url?id=...".
    return cookie.empty() ? std::string() : "cookie=" + encode_uri_component(cookie) + "&";
}

}  // namespace

std::string query_value(std::string_view utf8) {
    return percent_encode_bytes(utf8, true);
}

std::string encode_uri_component(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Every byte encodes to at most three characters, so the reserve covers the worst case.
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        // Letters, digits and -_.!~*'() are kept as they are; every other byte is escaped,
        // including each byte of a multi-byte UTF-8 character.
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '!' ||
                          c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high nibble, then the low, in uppercase hex: a space (0x20) becomes "%20" and
            // '=' (0x3D) becomes "%3D".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string song_detail_url(std::string_view base_url, std::string_view song_id) {
    return std::string(base_url) + "/song/detail?ids=" + query_value(song_id);
}

std::string song_url_url(std::string_view base_url, std::string_view song_id,
                         std::string_view bit_rate, std::string_view cookie,
                         std::string_view timestamp) {
    std::string url = std::string(base_url) + "/song/url?" + cookie_parameter(cookie) +
                      "id=" + query_value(song_id) + "&br=" + query_value(bit_rate);
    // The timestamp is appended unencoded and only when non-empty.
    if (!timestamp.empty()) url += "&timestamp=" + std::string(timestamp);
    return url;
}

std::string personal_fm_url(std::string_view base_url, std::string_view cookie,
                            std::string_view timestamp) {
    // Here the timestamp is always added, so an empty one leaves "timestamp=" with no value.
    return std::string(base_url) + "/personal_fm?" + cookie_parameter(cookie) +
           "timestamp=" + std::string(timestamp);
}

std::string lyric_url(std::string_view base_url, std::string_view song_id) {
    return std::string(base_url) + "/lyric?id=" + query_value(song_id);
}

std::string hot_comments_url(std::string_view base_url, std::string_view song_id) {
    return std::string(base_url) + "/comment/music?id=" + query_value(song_id);
}

std::string floor_comments_url(std::string_view base_url, std::string_view parent_comment_id,
                               std::string_view song_id) {
    return std::string(base_url) +
           "/comment/floor?parentCommentId=" + query_value(parent_comment_id) +
           "&id=" + query_value(song_id) + "&type=0";
}

std::string search_url(std::string_view base_url, std::string_view keyword, int page_size,
                       int page) {
    return std::string(base_url) + "/search?keywords=" + query_value(keyword) +
           "&limit=" + std::to_string(page_size) + "&offset=" + std::to_string(page);
}

std::string default_search_word_url(std::string_view base_url) {
    return std::string(base_url) + "/search/default";
}

std::string copyright_check_url(std::string_view base_url, std::string_view song_id) {
    return std::string(base_url) + "/check/music?id=" + query_value(song_id);
}

std::string playlist_square_url(std::string_view base_url, std::string_view category, int offset) {
    // The page size is fixed at 16 and the order at hot; offset is appended as given.
    return std::string(base_url) + "/top/playlist?limit=16&offset=" + std::to_string(offset) +
           "&order=hot&cat=" + query_value(category);
}

std::string top_lists_url(std::string_view base_url) {
    return std::string(base_url) + "/toplist";
}

std::string playlist_detail_url(std::string_view base_url, std::string_view playlist_id) {
    return std::string(base_url) + "/playlist/detail?id=" + query_value(playlist_id);
}

std::string playlist_tracks_url(std::string_view base_url, std::string_view playlist_id,
                                int page_size, int page) {
    // As with search_url, page is appended as the offset without scaling by page_size.
    return std::string(base_url) + "/playlist/track/all?id=" + query_value(playlist_id) +
           "&limit=" + std::to_string(page_size) + "&offset=" + std::to_string(page);
}

}  // namespace quarvel

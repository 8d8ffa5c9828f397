#pragma once
// The addresses of every call either program makes to the music web service, behind a base
// address "http://host:port". Every value that comes from a person, a list, a peer or the
// service is percent-encoded, so it cannot change the path or add parameters; a decimal id
// stays as it is.

#include <string>
#include <string_view>

namespace quarvel {

// A value as it goes into a query: UTF-8, percent-encoded with the unreserved set kept
// (A-Z a-z 0-9 - _ . ' ( ) *), a blank as "+".
std::string query_value(std::string_view utf8);

// encodeURIComponent of UTF-8 text: letters, digits and - _ . ! ~ * ' ( ) stay, every other
// byte becomes %XX. The account's cookie travels this way.
std::string encode_uri_component(std::string_view text);

// "/song/detail?ids=" + id.
std::string song_detail_url(std::string_view base_url, std::string_view song_id);

// "/song/url?" + ["cookie=" + cookie + "&"] + "id=" + id + "&br=" + bit rate +
// ["&timestamp=" + timestamp]: the cookie (when not empty) first, the timestamp (when not
// empty) last.
std::string song_url_url(std::string_view base_url, std::string_view song_id,
                         std::string_view bit_rate, std::string_view cookie = {},
                         std::string_view timestamp = {});
// "/personal_fm?" + ["cookie=" + cookie + "&"] + "timestamp=" + timestamp.
std::string personal_fm_url(std::string_view base_url, std::string_view cookie,
                            std::string_view timestamp);

std::string lyric_url(std::string_view base_url, std::string_view song_id);
std::string hot_comments_url(std::string_view base_url, std::string_view song_id);
// The replies to a comment: "/comment/floor?parentCommentId=" + parent + "&id=" + id +
// "&type=0".
std::string floor_comments_url(std::string_view base_url, std::string_view parent_comment_id,
                               std::string_view song_id);

// "/search?keywords=" + keyword + "&limit=" + size + "&offset=" + page. The offset is the
// page number, not the number of songs skipped.
std::string search_url(std::string_view base_url, std::string_view keyword, int page_size,
                       int page);
std::string default_search_word_url(std::string_view base_url);

std::string copyright_check_url(std::string_view base_url, std::string_view song_id);

// "/top/playlist?limit=16&offset=" + offset + "&order=hot&cat=" + category.
std::string playlist_square_url(std::string_view base_url, std::string_view category, int offset);
std::string top_lists_url(std::string_view base_url);

std::string playlist_detail_url(std::string_view base_url, std::string_view playlist_id);
// "/playlist/track/all?id=" + id + "&limit=" + size + "&offset=" + page (a page number).
std::string playlist_tracks_url(std::string_view base_url, std::string_view playlist_id,
                                int page_size, int page);

}  // namespace quarvel

#pragma once
// The addresses of the music web service's calls that the client's search, request checks,
// playlists and download make, behind a base address "http://host:port". Every value that
// comes from the listener, a list or the service is percent-encoded, so it cannot change the
// path or add parameters; a decimal id stays as it is.

#include <string>
#include <string_view>

namespace quarvel {

// A value as it goes into a query: UTF-8, percent-encoded with the unreserved set kept
// (A-Z a-z 0-9 - _ . ' ( ) *), a blank as "+".
std::string query_value(std::string_view utf8);

// "/search?keywords=" + keyword + "&limit=" + size + "&offset=" + page. The offset is the
// page number, not the number of songs skipped.
std::string search_url(std::string_view base_url, std::string_view keyword, int page_size,
                       int page);
std::string default_search_word_url(std::string_view base_url);

std::string copyright_check_url(std::string_view base_url, std::string_view song_id);
std::string song_url_url(std::string_view base_url, std::string_view song_id,
                         std::string_view bit_rate);

// "/top/playlist?limit=16&offset=" + offset + "&order=hot&cat=" + category.
std::string playlist_square_url(std::string_view base_url, std::string_view category, int offset);
std::string top_lists_url(std::string_view base_url);

std::string playlist_detail_url(std::string_view base_url, std::string_view playlist_id);
// "/playlist/track/all?id=" + id + "&limit=" + size + "&offset=" + page (a page number).
std::string playlist_tracks_url(std::string_view base_url, std::string_view playlist_id,
                                int page_size, int page);

}  // namespace quarvel

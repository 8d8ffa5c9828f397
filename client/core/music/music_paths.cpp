#include "client/core/music/music_paths.h"

#include "base/text/text_encoding.h"

namespace quarvel {

std::string query_value(std::string_view utf8) {
    return percent_encode_bytes(utf8, true);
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

std::string song_url_url(std::string_view base_url, std::string_view song_id,
                         std::string_view bit_rate) {
    return std::string(base_url) + "/song/url?id=" + query_value(song_id) +
           "&br=" + query_value(bit_rate);
}

std::string playlist_square_url(std::string_view base_url, std::string_view category, int offset) {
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
    return std::string(base_url) + "/playlist/track/all?id=" + query_value(playlist_id) +
           "&limit=" + std::to_string(page_size) + "&offset=" + std::to_string(page);
}

}  // namespace quarvel

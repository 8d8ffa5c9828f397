#include "client/core/music/music_calls.h"

#include "client/core/music/music_paths.h"
#include "toolkit/http/header_text.h"
#include "toolkit/http/music_answer.h"

namespace quarvel {

namespace {

std::string get_body(const std::string& url) {
    return music_service_body(url);
}

}  // namespace

std::string read_copyright_answer(std::string_view body) {
    return text_between(body, "\"success\":", ",\"message\":");
}

std::string read_song_url_answer(std::string_view body) {
    return text_between(body, ",\"url\":\"", "\",\"br\":");
}

std::string read_default_search_word(std::string_view body) {
    return text_between(body, "realkeyword\":\"", "\",\"searchType");
}

std::string check_song_copyright(std::string_view base_url, std::string_view song_id) {
    return read_copyright_answer(get_body(copyright_check_url(base_url, song_id)));
}

std::string get_song_url(std::string_view base_url, std::string_view song_id,
                         std::string_view bit_rate) {
    return read_song_url_answer(get_body(song_url_url(base_url, song_id, bit_rate)));
}

std::string fetch_default_search_word(std::string_view base_url) {
    return read_default_search_word(get_body(default_search_word_url(base_url)));
}

}  // namespace quarvel

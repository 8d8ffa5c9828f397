#include "client/core/music/music_calls.h"

#include <utility>

#include "client/core/music/music_paths.h"
#include "toolkit/http/header_text.h"
#include "toolkit/http/music_answer.h"

namespace quarvel {

namespace {

std::string get_body(const std::string& url, bool* reached = nullptr) {
    MusicReply reply = get_music_reply(url);
    if (reached != nullptr) *reached = reply.reached;
    return std::move(reply.body);
}

}  // namespace

MusicReply get_music_reply(const std::string& url) {
    HttpRequest request;
    request.url = url;
    HttpResponse response = music_service_request(request);
    // Status 0: no HTTP answer at all. Any status, even an error, means the service is there.
    return MusicReply{std::move(response.body), response.status != 0};
}

std::string read_copyright_answer(std::string_view body) {
    return text_between(body, "\"success\":", ",\"message\":");
}

std::string read_song_url_answer(std::string_view body) {
    return text_between(body, ",\"url\":\"", "\",\"br\":");
}

std::string read_default_search_word(std::string_view body) {
    return text_between(body, "realkeyword\":\"", "\",\"searchType");
}

std::string check_song_copyright(std::string_view base_url, std::string_view song_id,
                                 bool* reached) {
    return read_copyright_answer(get_body(copyright_check_url(base_url, song_id), reached));
}

std::string get_song_url(std::string_view base_url, std::string_view song_id,
                         std::string_view bit_rate) {
    return read_song_url_answer(get_body(song_url_url(base_url, song_id, bit_rate)));
}

std::string fetch_default_search_word(std::string_view base_url, bool* reached) {
    return read_default_search_word(get_body(default_search_word_url(base_url), reached));
}

}  // namespace quarvel

#include "toolkit/music/music_answer.h"

#include <utility>

namespace quarvel {

HttpResponse music_service_request(HttpRequest& request) {
    request.max_body_bytes = kMaxMusicAnswerBytes;
    return http_request(request);
}

MusicReply get_music_reply(const std::string& url, int method) {
    HttpRequest request;
    request.url = url;
    request.method = method;
    HttpResponse response = music_service_request(request);
    // Status 0: no HTTP answer at all. Any status, even an error, means the service is there.
    return MusicReply{std::move(response.body), response.status != 0, response.status,
                      std::move(response.error)};
}

std::string music_service_body(const std::string& url, int method) {
    return get_music_reply(url, method).body;
}

}  // namespace quarvel

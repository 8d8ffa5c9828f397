#include "toolkit/http/music_answer.h"

namespace quarvel {

HttpResponse music_service_request(HttpRequest& request) {
    request.max_body_bytes = kMaxMusicAnswerBytes;
    return http_request(request);
}

std::string music_service_body(const std::string& url, int method) {
    HttpRequest request;
    request.url = url;
    request.method = method;
    return music_service_request(request).body;
}

}  // namespace quarvel

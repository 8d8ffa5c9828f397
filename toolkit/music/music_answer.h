#pragma once
// Every call either program makes to the music web service goes through here, so no answer
// can cost more than a bounded body: one larger than any the service really gives is refused
// while it arrives, before anything of it is parsed, and the call fails as when no answer
// came. The JSON parser bounds the rest (how deep an answer may nest). Each call blocks for
// its whole exchange: make it on a worker, never on the window thread.

#include <cstddef>
#include <string>

#include "toolkit/http/http_request.h"

namespace quarvel {

// The largest answer taken from the music service. The longest real ones (a page of songs, a
// whole playlist with its tracks) are a fraction of it.
inline constexpr std::size_t kMaxMusicAnswerBytes = 4u * 1024u * 1024u;

// http_request with the body bounded by kMaxMusicAnswerBytes.
HttpResponse music_service_request(HttpRequest& request);

// One exchange with only the URL and the method given (0 GET, 1 POST): the body, and whether
// anything came back at all, so a service that cannot be reached is told apart from an answer
// that holds nothing.
struct MusicReply {
    std::string body;
    bool reached = false;
    int status = 0;
    std::string error;  // why it was not reached (the HTTP library's words)
};
MusicReply get_music_reply(const std::string& url, int method = 0);

// The body of such an exchange; empty on failure.
std::string music_service_body(const std::string& url, int method = 0);

}  // namespace quarvel

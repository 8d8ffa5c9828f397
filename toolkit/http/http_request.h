#pragma once
// The two synchronous HTTP functions both programs use for the music web
// service, the speech service and plain web resources. Failures come back as
// empty body bytes; an HTTP error status is an answer like any other.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/http/http_request_object.h"

namespace quarvel {

// The parameter set of http_request and http_request_wininet. A parameter the
// caller leaves alone counts as not given; the std::optional ones tell "not
// given" apart from an explicit value. Texts are UTF-8.
struct HttpRequest {
    std::string url;
    int method = 0;  // 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE, 7 CONNECT
    std::string body_text;
    // In and out: the cookie text sent as the Cookie header; after the call it
    // holds the cookies merged with those the response set.
    std::optional<std::string> cookies;
    std::string headers;  // header lines separated by CR LF
    bool no_redirect = false;
    // In (and out for http_request_wininet): the body; sent instead of body_text when not empty.
    std::string body_bytes;
    std::string proxy;  // host:port
    // -1 keeps the request object's time-outs; not given or below 1: 15 s.
    std::optional<int> timeout_seconds;
    std::string proxy_user;
    std::string proxy_password;
    std::optional<int> credential_flags;  // default 1: credentials for the proxy
    // Used instead of a new request object when given (its settings carry over).
    std::shared_ptr<HttpRequestObject> reuse_object;
    std::optional<bool> merge_response_cookies;  // default true
    std::optional<bool> default_headers;         // default true
    std::optional<bool> normalise_headers;       // default true
    bool socks_proxy = false;                    // http_request_wininet only
    // http_request only: the largest body taken; a larger answer fails the call (empty body,
    // status 0). 0: the request object's own bound.
    std::size_t max_body_bytes = 0;
};

struct HttpResponse {
    std::string body;              // exactly as received, not decoded
    std::string response_headers;  // CR LF separated
    std::string response_cookies;  // "a=1; b=2"
    int status = 0;                // 0 when nothing came back; http_request only
    std::string error;             // why nothing came back (curl's words); http_request only
};

// Through the request object (HttpRequestObject).
HttpResponse http_request(HttpRequest& request);
HttpResponse http_request(const std::string& url, int method = 0);

// Through the lower-level request (inet_request): no time-outs of its own
// beyond the defaults, no status.
HttpResponse http_request_wininet(HttpRequest& request);
HttpResponse http_request_wininet(const std::string& url, int method = 0);

// Parts of a URL as http_request_wininet takes it apart.
// The host in lower case; with keep_port, followed by ":" and the port when the URL has one.
std::string url_host(const std::string& url, bool keep_port = false);
// The port after the host; without one 443 for https, else 80.
int url_port(const std::string& url);
// From the first "/" after the host to the end (query included); "/" when none.
std::string url_path(const std::string& url);

// The cookies a response's Set-Cookie lines set, as "a=1; b=2" without attributes.
std::string response_cookies_from_headers(const std::string& response_headers);

}  // namespace quarvel

#pragma once
// One HTTP/1.1 exchange over libcurl, shared by the request objects and the
// plain GET: only http and https, certificate checks on, no content decoding,
// a bounded body and time-outs that always end the call.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quarvel {

// Bodies above this size fail the exchange: every body we fetch (JSON answers,
// pictures, speech audio, update files) is far below it.
constexpr std::size_t kMaxHttpResponseBytes = 64u * 1024u * 1024u;

enum class HttpProxyKind { kHttp, kSocks4 };

struct HttpTimeouts {
    // Each value bounds one phase; 0 or less takes the default of that phase.
    int resolve_ms = 0;  // folded into the connect phase
    int connect_ms = 0;  // default 60000
    int send_ms = 0;     // default 30000; longest stall while sending
    int receive_ms = 0;  // default 30000; longest stall while receiving
    int total_ms = 0;    // bound of the whole exchange; 0: the sum of the phases
};

struct HttpTransferSpec {
    std::string method = "GET";  // GET, POST, HEAD, PUT, OPTIONS, DELETE, TRACE, CONNECT
    std::string url;
    // "Name: value" pairs sent as they are; a later one of the same name wins.
    std::vector<std::pair<std::string, std::string>> headers;
    bool has_body = false;
    std::string body;
    bool follow_redirects = true;
    std::string user_agent;  // empty: no User-Agent unless a header gives one
    std::string proxy;       // host:port; empty: direct
    HttpProxyKind proxy_kind = HttpProxyKind::kHttp;
    // Credentials offered to the proxy only (Basic, sent with the first request).
    bool proxy_credentials = false;
    std::string proxy_user;
    std::string proxy_password;
    // Credentials offered to the origin server when it asks for them.
    bool server_credentials = false;
    std::string server_user;
    std::string server_password;
    HttpTimeouts timeouts;
    std::size_t max_body_bytes = kMaxHttpResponseBytes;
    // Set from another thread to end the exchange early (the program is closing); it then
    // fails like a time-out.
    std::shared_ptr<const std::atomic<bool>> cancel;
};

struct HttpTransferResult {
    bool ok = false;  // false: nothing usable came back (the rest is empty/0 but `error`)
    // Why nothing usable came back: curl's words for it (refused, timed out, a certificate
    // that does not check), or the bound a body went over. Empty when ok.
    std::string error;
    int status = 0;
    std::string status_line;  // "HTTP/1.1 200 OK", of the last response
    // Header lines of the last response, each ending in CR LF, then an empty
    // line; without the status line.
    std::string headers;
    std::string body;
};

// True when the URL starts with http:// or https:// (any case).
bool is_http_url(const std::string& url);

// Runs one exchange and blocks until it ends; thread-safe (one curl handle a call).
HttpTransferResult perform_http_transfer(const HttpTransferSpec& spec);

}  // namespace quarvel

/*
 * Gathers request settings in Impl, then runs them through perform_http_transfer and keeps the
 * result for the accessors. open resets the headers and the last response and records whether the
 * URL is http or https. Time-outs, proxy, credentials, redirects and the body bound outlive open
 * and carry into every later send. The calls go in order: open, then set_request_header, then
 * send, then the readers of the response.
 */
#include "platform/http/http_request_object.h"

#include <algorithm>
#include <cctype>

#include "platform/http/http_transfer.h"

namespace quarvel {

namespace {

// Byte-wise comparison that ignores case; strings of different length never match. The cast to
// unsigned char keeps tolower defined for bytes above 0x7f.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

struct HttpRequestObject::Impl {
    // Left empty, send_impl does not touch spec.timeouts, so the transfer's own phase defaults
    // apply.
    std::optional<Timeouts> timeouts;
    std::string proxy;
    bool proxy_credentials = false;
    std::string proxy_user, proxy_password;
    bool server_credentials = false;
    std::string server_user, server_password;
    bool follow_redirects = true;
    // 0 leaves spec.max_body_bytes at the transfer's default.
    std::size_t max_response_bytes = 0;

    // Gates send_impl: false until an open succeeds, and again after an open with an empty verb or
    // a non-http URL.
    bool opened = false;
    std::string verb;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;

    HttpTransferResult response;
};

HttpRequestObject::HttpRequestObject() : impl_(std::make_unique<Impl>()) {}
HttpRequestObject::~HttpRequestObject() = default;

void HttpRequestObject::set_timeouts(int resolve_ms, int connect_ms, int send_ms, int receive_ms) {
    impl_->timeouts = Timeouts{resolve_ms, connect_ms, send_ms, receive_ms};
}

std::optional<HttpRequestObject::Timeouts> HttpRequestObject::timeouts() const {
    return impl_->timeouts;
}

void HttpRequestObject::set_max_response_bytes(std::size_t bytes) {
    impl_->max_response_bytes = bytes;
}

void HttpRequestObject::set_proxy(int setting, std::string_view server) {
    // Any setting other than kProxyNamed clears the proxy and ignores server, so the request goes
    // direct.
    impl_->proxy = setting == kProxyNamed ? std::string(server) : std::string();
}

void HttpRequestObject::set_credentials(std::string_view user, std::string_view password,
                                        int flags) {
    // Flags matching neither constant change nothing. open does not reset credentials once set.
    if (flags == kCredentialsForProxy) {
        impl_->proxy_credentials = true;
        impl_->proxy_user = user;
        impl_->proxy_password = password;
    } else if (flags == kCredentialsForServer) {
        impl_->server_credentials = true;
        impl_->server_user = user;
        impl_->server_password = password;
    }
}

bool HttpRequestObject::open(std::string_view verb, std::string_view url) {
    impl_->verb = verb;
    impl_->url = url;
    impl_->headers.clear();
    impl_->response = HttpTransferResult{};
    // Headers and response are cleared even when the open fails, so a failed open leaves nothing
    // from the previous request.
    impl_->opened = !verb.empty() && is_http_url(impl_->url);
    return impl_->opened;
}

void HttpRequestObject::set_follow_redirects(bool follow) {
    impl_->follow_redirects = follow;
}

bool HttpRequestObject::follows_redirects() const {
    return impl_->follow_redirects;
}

void HttpRequestObject::set_request_header(std::string_view name, std::string_view value) {
    if (name.empty()) return;
    auto& headers = impl_->headers;
    // Every header of the same name, in any case, goes first. The new one is appended at the end,
    // so a replaced header moves to the back.
    headers.erase(std::remove_if(headers.begin(), headers.end(),
                                 [&](const auto& h) { return iequals(h.first, name); }),
                  headers.end());
    if (!value.empty()) headers.emplace_back(std::string(name), std::string(value));
}

const std::vector<std::pair<std::string, std::string>>& HttpRequestObject::request_headers() const {
    return impl_->headers;
}

bool HttpRequestObject::send() {
    return send_impl(false, {});
}

bool HttpRequestObject::send(std::string_view body) {
    // An empty body is sent as no body, exactly like send().
    return send_impl(!body.empty(), body);
}

bool HttpRequestObject::send_impl(bool has_body, std::string_view body) {
    // Cleared before the opened check, so a refused send reads back status 0, an empty body and
    // empty headers.
    impl_->response = HttpTransferResult{};
    if (!impl_->opened) return false;
    HttpTransferSpec spec;
    spec.method = impl_->verb;
    spec.url = impl_->url;
    spec.headers = impl_->headers;
    spec.has_body = has_body;
    spec.body = body;
    spec.follow_redirects = impl_->follow_redirects;
    spec.proxy = impl_->proxy;
    spec.proxy_credentials = impl_->proxy_credentials;
    spec.proxy_user = impl_->proxy_user;
    spec.proxy_password = impl_->proxy_password;
    spec.server_credentials = impl_->server_credentials;
    spec.server_user = impl_->server_user;
    spec.server_password = impl_->server_password;
    if (impl_->max_response_bytes > 0)
        spec.max_body_bytes = std::min(impl_->max_response_bytes, kMaxHttpResponseBytes);
    if (impl_->timeouts) {
        const Timeouts& t = *impl_->timeouts;
        // total_ms 0 makes the transfer bound the whole exchange by the sum of connect, send and
        // receive.
        spec.timeouts = HttpTimeouts{t.resolve_ms, t.connect_ms, t.send_ms, t.receive_ms, 0};
    }
    impl_->response = perform_http_transfer(spec);
    return impl_->response.ok;
}

const std::string& HttpRequestObject::response_body() const {
    return impl_->response.body;
}

const std::string& HttpRequestObject::all_response_headers() const {
    return impl_->response.headers;
}

int HttpRequestObject::status() const {
    return impl_->response.status;
}

std::string HttpRequestObject::error_text() const {
    // With no open or a refused open, the transfer recorded no error, so the reason comes from
    // here.
    if (!impl_->opened && impl_->response.error.empty()) return "not an http or https address";
    return impl_->response.error;
}

std::string HttpRequestObject::status_text() const {
    // "HTTP/1.1 200 OK" -> "OK"
    const std::string& line = impl_->response.status_line;
    // Takes everything after the second space: "HTTP/1.1 404 Not Found" gives "Not Found". A line
    // with one space or none gives an empty text.
    std::size_t first = line.find(' ');
    if (first == std::string::npos) return {};
    std::size_t second = line.find(' ', first + 1);
    return second == std::string::npos ? std::string() : line.substr(second + 1);
}

}  // namespace quarvel

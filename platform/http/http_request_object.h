#pragma once
// The request object the music-service calls drive: open a request, set
// time-outs, proxy, credentials, redirects and headers, send, then read the
// status, the headers and the body. Synchronous; one thread at a time.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel {

class HttpRequestObject {
  public:
    // Proxy settings of set_proxy.
    static constexpr int kProxyDirect = 1;
    static constexpr int kProxyNamed = 2;
    // Credential flags of set_credentials.
    static constexpr int kCredentialsForServer = 0;
    static constexpr int kCredentialsForProxy = 1;

    struct Timeouts {
        int resolve_ms = 0;
        int connect_ms = 0;
        int send_ms = 0;
        int receive_ms = 0;
    };

    HttpRequestObject();
    ~HttpRequestObject();
    HttpRequestObject(const HttpRequestObject&) = delete;
    HttpRequestObject& operator=(const HttpRequestObject&) = delete;

    // Per-phase bounds in milliseconds; they stay for later requests.
    void set_timeouts(int resolve_ms, int connect_ms, int send_ms, int receive_ms);
    // The values set_timeouts last received; empty when it was never called
    // (the object's own defaults then apply: connect 60 s, send and receive 30 s).
    std::optional<Timeouts> timeouts() const;

    // The largest response body a send accepts; a larger one fails the send as if nothing had
    // come back, and is not read further. 0 (the default) takes kMaxHttpResponseBytes, which
    // is also the most it can be. The bound stays for later requests.
    void set_max_response_bytes(std::size_t bytes);

    // kProxyNamed with "host:port" sends through that proxy; anything else goes direct.
    void set_proxy(int setting, std::string_view server = {});
    void set_credentials(std::string_view user, std::string_view password, int flags);

    // Starts a new request: forgets the headers and the previous response. False
    // (and every later send fails) unless the URL is http or https.
    bool open(std::string_view verb, std::string_view url);
    // Redirects are followed unless switched off here; the choice stays.
    void set_follow_redirects(bool follow);
    bool follows_redirects() const;
    // Sets a header of the open request, replacing one of the same name
    // (case-insensitive). An empty value leaves the header out.
    void set_request_header(std::string_view name, std::string_view value);
    // The headers set so far, in order.
    const std::vector<std::pair<std::string, std::string>>& request_headers() const;

    // Sends the request with no body, or with the given body bytes. False when
    // nothing came back (refused, timed out, bad URL, body over its bound).
    bool send();
    bool send(std::string_view body);

    // Of the last send: the body bytes as received, every header line of the
    // final response (CR LF after each, then an empty line), the status code
    // (0 when nothing came back) and its phrase.
    const std::string& response_body() const;
    const std::string& all_response_headers() const;
    int status() const;
    std::string status_text() const;
    // Why the last send had nothing back (HttpTransferResult::error); empty when it had.
    std::string error_text() const;

  private:
    bool send_impl(bool has_body, std::string_view body);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarvel

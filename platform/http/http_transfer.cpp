#include "platform/http/http_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/http/curl_perform.h"

namespace quarvel {

namespace {

constexpr int kDefaultConnectMs = 60000;
constexpr int kDefaultSendMs = 30000;
constexpr int kDefaultReceiveMs = 30000;
// Far more than any real answer has; guards memory against an endless header stream.
constexpr std::size_t kMaxHeaderBytes = 1024 * 1024;

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool istarts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

// A header goes out only when it cannot break the request apart.
bool safe_header(std::string_view name, std::string_view value) {
    if (name.empty()) return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || c == ':') return false;
    }
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

struct Receiver {
    HttpTransferResult* result;
    std::size_t max_body;
    bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<Receiver*>(user);
    size_t n = size * count;
    if (r->result->body.size() + n > r->max_body) {
        r->too_large = true;
        return 0;  // makes curl fail the transfer
    }
    r->result->body.append(data, n);
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<Receiver*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response (redirect hop, interim 100, proxy tunnel): only the last one counts.
        r->result->headers.clear();
        std::string_view status = line;
        while (!status.empty() && (status.back() == '\r' || status.back() == '\n'))
            status.remove_suffix(1);
        r->result->status_line.assign(status);
        return n;
    }
    // A server may end its lines with a bare LF; they are kept with CR LF like the rest.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (r->result->headers.size() + line.size() + 2 > kMaxHeaderBytes) return 0;
    r->result->headers.append(line);
    r->result->headers.append("\r\n");
    return n;
}

struct CurlHandle {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    ~CurlHandle() {
        if (curl) curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
    }
};

}  // namespace

bool is_http_url(const std::string& url) {
    return istarts_with(url, "http://") || istarts_with(url, "https://");
}

HttpTransferResult perform_http_transfer(const HttpTransferSpec& spec) {
    HttpTransferResult result;
    if (!is_http_url(spec.url)) {
        result.error = "not an http or https address";
        return result;
    }
    http_detail::init_curl_once();
    CurlHandle h;
    if (!h.curl) {
        result.error = "curl could not start";
        return result;
    }
    CURL* c = h.curl;
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);

    curl_easy_setopt(c, CURLOPT_URL, spec.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, spec.follow_redirects ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);

    // Method and body.
    const std::string& m = spec.method;
    bool send_body = spec.has_body && m != "HEAD";
    if (m == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (m == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        send_body = true;  // a POST always says how long its (maybe empty) body is
    } else if (m != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, m.c_str());
    } else if (send_body) {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "GET");
    }
    if (send_body) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, spec.body.data());
    }

    // Headers: the caller's, a later one of a name replacing an earlier one. The
    // proxy's credentials never travel as a plain header: they would reach the
    // origin server through a tunnel.
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& [name, value] : spec.headers) {
        if (!safe_header(name, value) || iequals(name, "Proxy-Authorization")) continue;
        auto same = [&](const auto& entry) { return iequals(entry.first, name); };
        headers.erase(std::remove_if(headers.begin(), headers.end(), same), headers.end());
        if (!value.empty()) headers.emplace_back(name, value);
    }
    auto has = [&](std::string_view name) {
        return std::any_of(headers.begin(), headers.end(),
                           [&](const auto& entry) { return iequals(entry.first, name); });
    };
    for (const auto& [name, value] : headers) {
        std::string line = name + ": " + value;
        h.headers = curl_slist_append(h.headers, line.c_str());
    }
    // curl's own additions that the request must not carry unless asked for.
    if (!has("Accept")) h.headers = curl_slist_append(h.headers, "Accept:");
    if (!has("Content-Type")) h.headers = curl_slist_append(h.headers, "Content-Type:");
    h.headers = curl_slist_append(h.headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h.headers);
    curl_easy_setopt(c, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
    if (!spec.user_agent.empty() && !has("User-Agent") &&
        safe_header("User-Agent", spec.user_agent))
        curl_easy_setopt(c, CURLOPT_USERAGENT, spec.user_agent.c_str());

    // Proxy: an empty text means direct, also when the environment names one.
    curl_easy_setopt(c, CURLOPT_PROXY, spec.proxy.c_str());
    if (!spec.proxy.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYTYPE,
                         spec.proxy_kind == HttpProxyKind::kSocks4
                             ? static_cast<long>(CURLPROXY_SOCKS4)
                             : static_cast<long>(CURLPROXY_HTTP));
        if (spec.proxy_credentials) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, spec.proxy_user.c_str());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, spec.proxy_password.c_str());
            curl_easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        }
    }
    if (spec.server_credentials) {
        curl_easy_setopt(c, CURLOPT_USERNAME, spec.server_user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, spec.server_password.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    }

    // Time-outs: connecting (name lookup included) has its own bound; a stalled
    // transfer ends after the longer of the send and receive bounds; and the
    // whole exchange never outlasts the sum of its phases.
    const HttpTimeouts& t = spec.timeouts;
    long connect_ms = t.connect_ms > 0 ? t.connect_ms : kDefaultConnectMs;
    if (t.resolve_ms > 0 && t.connect_ms > 0) connect_ms = std::max<long>(connect_ms, t.resolve_ms);
    long send_ms = t.send_ms > 0 ? t.send_ms : kDefaultSendMs;
    long receive_ms = t.receive_ms > 0 ? t.receive_ms : kDefaultReceiveMs;
    long stall_seconds = std::max(1L, (std::max(send_ms, receive_ms) + 999) / 1000);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stall_seconds);
    curl_easy_setopt(
        c, CURLOPT_TIMEOUT_MS,
        t.total_ms > 0 ? static_cast<long>(t.total_ms) : connect_ms + send_ms + receive_ms);

    Receiver receiver{&result, spec.max_body_bytes};
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &receiver);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &receiver);

    CURLcode code = http_detail::perform(c, spec.cancel.get());
    if (code != CURLE_OK) {
        HttpTransferResult failed;
        if (receiver.too_large) {
            failed.error = "answer larger than " + std::to_string(spec.max_body_bytes) + " bytes";
        } else {
            // curl's words with its detail (the host and the port), else its plain ones; and
            // the system's reason when a socket call failed, which curl does not always name.
            std::string text = error_buffer;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            if (text.empty()) text = curl_easy_strerror(code);
            long os_error = 0;
            if (curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &os_error) == CURLE_OK && os_error != 0) {
                const std::string reason = std::strerror(static_cast<int>(os_error));
                if (text.find(reason) == std::string::npos) text += " (" + reason + ")";
            }
            failed.error = std::move(text);
        }
        return failed;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    result.ok = true;
    return result;
}

}  // namespace quarvel

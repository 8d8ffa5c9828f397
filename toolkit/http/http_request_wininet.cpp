#include <cstdlib>

#include "base/text/text_encoding.h"
#include "platform/http/inet_request.h"
#include "toolkit/http/header_text.h"
#include "toolkit/http/http_request.h"
#include "toolkit/http/http_text_util.h"

namespace quarvel {

namespace {

// The raw header block is read into a buffer of this many bytes (terminator
// included); a block that does not fit is not read at all.
constexpr std::size_t kRawHeaderBuffer = 5000;

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string url_host(const std::string& url, bool keep_port) {
    std::string u = lower_ascii(url);
    if (u.empty() || u.back() != '/') u += '/';
    std::string scheme = "https://";
    if (!starts_with(u, scheme)) {
        if (u.find("http://") == std::string::npos) u = "http://" + u;
        scheme = "http://";
    }
    std::string host = text_between(u, scheme, "/");
    if (!keep_port) host = host.substr(0, host.find(':'));
    return host;
}

int url_port(const std::string& url) {
    std::string host = url_host(url, true);
    std::size_t colon = host.rfind(':');
    if (colon == std::string::npos) return lower_ascii(url.substr(0, 5)) == "https" ? 443 : 80;
    // Leading digits as a number, 0 when there are none; never past the int range.
    long long port = 0;
    for (std::size_t i = colon + 1; i < host.size() && host[i] >= '0' && host[i] <= '9'; ++i) {
        port = port * 10 + (host[i] - '0');
        if (port > 0x7fffffff) return 0;
    }
    return static_cast<int>(port);
}

std::string url_path(const std::string& url) {
    std::string lower = lower_ascii(url);
    std::size_t after_scheme = 0;
    if (starts_with(lower, "https://")) {
        after_scheme = 8;
    } else if (std::size_t http = lower.find("http://"); http != std::string::npos) {
        after_scheme = http + 7;
    }
    std::string host = url_host(url, true);
    std::size_t host_at = lower.find(host, after_scheme);
    std::size_t search_from = host_at == std::string::npos ? after_scheme : host_at + host.size();
    std::size_t slash = url.find('/', search_from);
    return slash == std::string::npos ? std::string("/") : url.substr(slash);
}

HttpResponse http_request_wininet(HttpRequest& request) {
    const bool normalise = request.normalise_headers.value_or(true);
    const bool add_defaults = request.default_headers.value_or(true);
    const int method = method_index(request.method);

    std::string header_text = request.headers;
    if (normalise) header_text = normalise_header_lines(header_text);

    const bool secure = lower_ascii(request.url.substr(0, 8)) == "https://";

    std::string agent;
    if (!contains_ignore_case(header_text, "User-Agent:")) {
        agent = kBrowserAgent;
    } else {
        agent = trim_text(text_between(header_text + "\r\n", "User-Agent:", "\r\n"));
        if (agent.empty()) agent = header_value(header_text);
    }

    InetRequestSpec spec;
    spec.agent = agent;
    if (!request.proxy.empty()) {
        spec.proxy = request.socks_proxy ? "SOCKS=" + request.proxy
                     : secure            ? request.proxy
                                         : "http=" + request.proxy;
    }
    spec.host = url_host(request.url);
    spec.port = url_port(request.url);
    spec.secure = secure;
    spec.verb = method_verb(method);
    spec.path = url_path(request.url);
    spec.no_auto_redirect = request.no_redirect;

    if (add_defaults) {
        if (header_text.empty()) header_text = "Accept: */*";
        append_default_header(header_text, "Accept:", "Accept: */*");
        append_default_header(header_text, "Referer:", "Referer: " + request.url);
        append_default_header(header_text, "Accept-Language:", "Accept-Language: zh-cn");
        if (method == 1)
            append_default_header(
                header_text, "Content-Type:", "Content-Type: application/x-www-form-urlencoded");
    }
    // The cookie text joins the header block as one line: text that would break that line
    // apart (and so add header lines of its own) is not sent, as in http_request.
    if (request.cookies && !request.cookies->empty() && is_single_line(*request.cookies)) {
        const std::string& cookies = *request.cookies;
        header_text += "\r\n";
        header_text +=
            cookies.find("Cookie:") != std::string::npos ? cookies : "Cookie: " + cookies;
    }
    spec.header_text = header_text;

    if (method != 0) {
        // The body leaves as GBK bytes, as the services that take it expect.
        if (request.body_bytes.empty()) request.body_bytes = utf8_to_gbk(request.body_text);
        spec.has_body = !request.body_bytes.empty();
        spec.body = request.body_bytes;
    }

    InetResult result = inet_request(spec);

    HttpResponse response;
    response.body = std::move(result.body);
    if (result.raw_headers.size() < kRawHeaderBuffer)
        response.response_headers = std::move(result.raw_headers);
    take_response_cookies(request, response);
    return response;
}

HttpResponse http_request_wininet(const std::string& url, int method) {
    HttpRequest request;
    request.url = url;
    request.method = method;
    return http_request_wininet(request);
}

}  // namespace quarvel

#include "toolkit/http/http_request.h"

#include <algorithm>
#include <climits>

#include "base/text/text_encoding.h"
#include "toolkit/http/header_text.h"
#include "toolkit/http/http_text_util.h"

namespace quarvel {

namespace {

constexpr int kDefaultTimeoutMs = 15000;

}  // namespace

std::string response_cookies_from_headers(const std::string& response_headers) {
    std::string cookies;
    // Lines end in CR LF or in a bare LF.
    for (std::string line : split_text(response_headers, "\n")) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (text_before(line, ": ") != "Set-Cookie") continue;
        std::string value;
        if (line.find(';') != std::string::npos) {
            value = trim_text(text_between(line, "Set-Cookie:", ";"));
        } else {
            value = trim_text(remove_all_ignore_case(line, "Set-Cookie:"));
        }
        cookies += value + "; ";
    }
    if (cookies.size() >= 2) cookies.resize(cookies.size() - 2);
    return cookies;
}

HttpResponse http_request(HttpRequest& request) {
    const int credential_flags = request.credential_flags.value_or(1);
    const bool add_defaults = request.default_headers.value_or(true);
    const bool normalise = request.normalise_headers.value_or(true);
    const int method = method_index(request.method);

    std::shared_ptr<HttpRequestObject> object =
        request.reuse_object ? request.reuse_object : std::make_shared<HttpRequestObject>();

    if (!request.timeout_seconds || *request.timeout_seconds != -1) {
        int seconds = request.timeout_seconds.value_or(0);
        long long ms = seconds < 1 ? kDefaultTimeoutMs : static_cast<long long>(seconds) * 1000;
        int t = static_cast<int>(std::min<long long>(ms, INT_MAX));
        object->set_timeouts(t, t, t, t);
    }
    if (request.max_body_bytes > 0) object->set_max_response_bytes(request.max_body_bytes);
    if (!request.proxy.empty()) object->set_proxy(HttpRequestObject::kProxyNamed, request.proxy);
    object->open(method_verb(method), request.url);
    if (request.no_redirect) object->set_follow_redirects(false);

    std::string header_text = request.headers;
    if (add_defaults) {
        append_default_header(header_text, "Accept:", "Accept: */*");
        append_default_header(header_text, "Referer:", "Referer: " + request.url);
        append_default_header(header_text, "Accept-Language:", "Accept-Language: zh-cn");
        append_default_header(header_text,
                              "User-Agent:", "User-Agent: " + std::string(kBrowserAgent));
        if (method == 1)
            append_default_header(
                header_text, "Content-Type:", "Content-Type: application/x-www-form-urlencoded");
    }
    if (normalise) header_text = normalise_header_lines(header_text);

    // The proxy credentials go to the proxy alone (as its Basic credentials);
    // they are never set as a request header, which would also reach the
    // origin server through a tunnel.
    if (!request.proxy.empty() && !request.proxy_user.empty()) {
        object->set_credentials(utf8_to_gbk(request.proxy_user),
                                utf8_to_gbk(request.proxy_password), credential_flags);
    }

    if (request.cookies) {
        std::string& cookies = *request.cookies;
        if (!cookies.empty() && contains_ignore_case(cookies, "Cookie:"))
            cookies = remove_all_ignore_case(cookies, "Cookie:");
        object->set_request_header("Cookie", cookies);
    }

    for (const std::string& line : split_text(header_text, "\r\n")) {
        if (line.empty()) continue;
        std::string name = header_name(line);
        std::string value = header_value(line);
        // The connection is the object's affair; the caller cannot pin it.
        if (name == "Connection" && value == "keep-alive") continue;
        object->set_request_header(name, value);
    }

    object->send(!request.body_bytes.empty() ? request.body_bytes : request.body_text);

    HttpResponse response;
    response.body = object->response_body();
    response.response_headers = object->all_response_headers();
    response.status = object->status();
    if (response.status == 0) response.error = object->error_text();
    take_response_cookies(request, response);
    return response;
}

HttpResponse http_request(const std::string& url, int method) {
    HttpRequest request;
    request.url = url;
    request.method = method;
    return http_request(request);
}

}  // namespace quarvel

#include "toolkit/http/http_text_util.h"

#include "toolkit/http/header_text.h"

namespace quarvel {

namespace {

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::size_t find_ignore_case(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty()) return std::string_view::npos;
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < needle.size() && fold(text[at + i]) == fold(needle[i])) ++i;
        if (i == needle.size()) return at;
    }
    return std::string_view::npos;
}

}  // namespace

int method_index(int method) {
    return method < 0 || method > 7 ? 0 : method;
}

const char* method_verb(int index) {
    static const char* const kVerbs[] = {"GET",     "POST",   "HEAD",  "PUT",
                                         "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    return kVerbs[method_index(index)];
}

bool contains_ignore_case(std::string_view text, std::string_view needle) {
    return find_ignore_case(text, needle, 0) != std::string_view::npos;
}

std::string remove_all_ignore_case(std::string_view text, std::string_view needle) {
    std::string out;
    std::size_t at = 0;
    for (;;) {
        std::size_t hit = find_ignore_case(text, needle, at);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(at, hit - at));
        at = hit + needle.size();
    }
    out.append(text.substr(at));
    return out;
}

bool is_single_line(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string trim_text(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

void append_default_header(std::string& header_text, std::string_view name,
                           const std::string& line) {
    if (!contains_ignore_case(header_text, name)) header_text += "\r\n" + line;
}

void take_response_cookies(HttpRequest& request, HttpResponse& response) {
    response.response_cookies = response_cookies_from_headers(response.response_headers);
    if (request.merge_response_cookies.value_or(true) && request.cookies) {
        std::string fresh = response.response_cookies;
        response.response_cookies = merge_cookies(*request.cookies, fresh);
    }
}

}  // namespace quarvel

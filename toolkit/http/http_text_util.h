#pragma once
// Small text helpers the two HTTP functions share (not a public interface).

#include <string>
#include <string_view>

#include "toolkit/http/http_request.h"

namespace quarvel {

inline constexpr std::string_view kBrowserAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// 0..7, anything outside counting as 0 (GET).
int method_index(int method);
// "GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT".
const char* method_verb(int index);

bool contains_ignore_case(std::string_view text, std::string_view needle);
std::string remove_all_ignore_case(std::string_view text, std::string_view needle);
// True when the text holds no CR, LF or zero byte, so it stays one header line.
bool is_single_line(std::string_view text);
// Trims ASCII blanks (space, tab, CR, LF) at both ends.
std::string trim_text(std::string_view text);
// Appends CR LF and line unless the text holds name anywhere (ignoring case).
void append_default_header(std::string& header_text, std::string_view name,
                           const std::string& line);

// Fills the response's cookies from its Set-Cookie lines, merged over the request's own
// cookies when the request carries some and has not turned merging off.
void take_response_cookies(HttpRequest& request, HttpResponse& response);

}  // namespace quarvel

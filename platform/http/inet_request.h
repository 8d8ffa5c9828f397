#pragma once
// The lower-level request the second HTTP function drives: an agent and a
// proxy text, a host and port, a verb and path, flags, then one send of a raw
// header text and a body. Gives the body and the raw header block.

#include <string>

namespace quarvel {

struct InetRequestSpec {
    std::string agent;  // User-Agent unless the header text carries its own
    // Empty: direct. "SOCKS=host:port": a SOCKS proxy; "http=host:port": a
    // proxy for plain http requests only; "host:port": a proxy for every request.
    std::string proxy;
    std::string host;
    int port = 80;
    bool secure = false;  // https
    std::string verb = "GET";
    std::string path = "/";  // path, query and fragment
    bool no_auto_redirect = false;
    // Header lines separated by CR LF; lines without ":" are not sent.
    std::string header_text;
    bool has_body = false;
    std::string body;
};

struct InetResult {
    bool sent = false;  // false: nothing came back
    std::string body;
    // Status line and header lines of the final response, each ending in CR LF,
    // then an empty line.
    std::string raw_headers;
};

// Blocks until the answer is read or the default time-outs (connect 60 s, a
// 30 s stall) end it. Only http and https; certificate checks on.
InetResult inet_request(const InetRequestSpec& spec);

}  // namespace quarvel

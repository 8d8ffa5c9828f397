/*
 * Turns a host, port, path, proxy text and raw header block into one perform_http_transfer call.
 * The answer comes back as the body plus the status line joined to the header lines. Time-outs are
 * never set, so the transfer's defaults apply.
 */
#include "platform/http/inet_request.h"

#include <string_view>

#include "base/text/blanks.h"
#include "platform/http/http_transfer.h"

namespace quarvel {

InetResult inet_request(const InetRequestSpec& spec) {
    InetResult result;
    // An empty host or a port outside 1..65535 returns sent false without any network call.
    if (spec.host.empty() || spec.port <= 0 || spec.port > 65535) return result;
    // The host must not carry anything that would change which address or
    // path the URL names.
    if (spec.host.find_first_of("/?#@\\ \r\n") != std::string::npos) return result;

    HttpTransferSpec t;
    t.method = spec.verb;
    // Adds a missing leading slash: "a?b" becomes "/a?b".
    std::string path = spec.path.empty() || spec.path[0] != '/' ? "/" + spec.path : spec.path;
    t.url = std::string(spec.secure ? "https://" : "http://") + spec.host + ":" +
            std::to_string(spec.port) + path;
    t.user_agent = spec.agent;
    t.follow_redirects = !spec.no_auto_redirect;
    t.has_body = spec.has_body;
    t.body = spec.body;

    std::string_view proxy = spec.proxy;
    // "SOCKS=h:1080" picks a SOCKS4 proxy at h:1080. With "http=", an https request keeps proxy
    // empty and so goes direct.
    if (proxy.rfind("SOCKS=", 0) == 0) {
        t.proxy = proxy.substr(6);
        t.proxy_kind = HttpProxyKind::kSocks4;
    } else if (proxy.rfind("http=", 0) == 0) {
        if (!spec.secure) t.proxy = proxy.substr(5);
    } else {
        t.proxy = proxy;
    }

    std::string_view text = spec.header_text;
    while (!text.empty()) {
        // Splits on CR LF; a last line without one is still read. Name and value are trimmed, and
        // lines lacking a colon are skipped.
        std::size_t eol = text.find("\r\n");
        std::string_view line = text.substr(0, eol);
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            t.headers.emplace_back(trim_blanks(line.substr(0, colon)),
                                   trim_blanks(line.substr(colon + 1)));
        if (eol == std::string_view::npos) break;
        text.remove_prefix(eol + 2);
    }

    HttpTransferResult r = perform_http_transfer(t);
    if (!r.ok) return result;
    result.sent = true;
    result.body = std::move(r.body);
    // Prepends the status line, which r.headers leaves out.
    result.raw_headers = r.status_line + "\r\n" + r.headers;
    return result;
}

}  // namespace quarvel

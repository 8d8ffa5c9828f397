/*
 * Fetches a URL with one bounded GET and gives back its body only when a 2xx answer arrived.
 */
#include "platform/http/http_get.h"

#include <algorithm>

namespace quarvel {

std::string http_get_bytes(const std::string& url, int timeout_ms, std::size_t max_bytes) {
    HttpTransferSpec spec;
    spec.url = url;
    spec.user_agent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
    int t = timeout_ms > 0 ? timeout_ms : 15000;
    // A non-positive timeout becomes 15000; t then bounds each phase and the total, so 15000 ends
    // any call within 15 s.
    spec.timeouts = HttpTimeouts{0, t, t, t, t};
    spec.max_body_bytes = std::min(max_bytes, kMaxHttpResponseBytes);
    HttpTransferResult r = perform_http_transfer(spec);
    if (!r.ok || r.status < 200 || r.status > 299) return {};
    return std::move(r.body);
}

}  // namespace quarvel

#pragma once
// A plain GET of a URL into bytes, for pictures, avatars, update files and
// synthesised speech: http and https only, bounded in time and size.

#include <cstddef>
#include <string>

#include "platform/http/http_transfer.h"

namespace quarvel {

// The body of a 2xx answer; empty on any failure, on another status, when the
// exchange takes longer than timeout_ms in all, or when the body is larger
// than max_bytes.
std::string http_get_bytes(const std::string& url, int timeout_ms = 15000,
                           std::size_t max_bytes = kMaxHttpResponseBytes);

}  // namespace quarvel

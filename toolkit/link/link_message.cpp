#include "toolkit/link/link_message.h"

#include <algorithm>
#include <cstddef>

#include "toolkit/link/compressed_block.h"
#include "toolkit/text/text_encoding.h"

namespace quarvel {

namespace {

constexpr std::string_view kNameSeparator("\x06\x06\x06\x06\x06\x06", 6);

}  // namespace

Bytes build_link_message(std::string_view name, std::string_view payload) {
    Bytes body = utf8_to_gbk(name);
    body.append(kNameSeparator);
    body.append(payload);
    return compress_block(body);
}

void split_link_message(std::string_view message, std::string& name, Bytes& payload) {
    const Bytes body = decompress_block(message);
    const std::ptrdiff_t length = static_cast<std::ptrdiff_t>(body.size());
    const std::size_t found = body.find(kNameSeparator);
    // 1-based position of the separator, -1 when there is none; the counts
    // below follow from it and are clamped to the body.
    const std::ptrdiff_t p = found == Bytes::npos ? -1 : static_cast<std::ptrdiff_t>(found) + 1;
    auto clamp = [length](std::ptrdiff_t n) { return std::clamp<std::ptrdiff_t>(n, 0, length); };

    std::string_view gbk_name(body.data(), static_cast<std::size_t>(clamp(p - 1)));
    gbk_name = gbk_name.substr(0, gbk_name.find('\0'));
    const std::size_t payload_size = static_cast<std::size_t>(clamp(length - p - 5));

    name = gbk_to_utf8(gbk_name);
    payload.assign(body, body.size() - payload_size, payload_size);
}

}  // namespace quarvel

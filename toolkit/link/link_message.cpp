#include "toolkit/link/link_message.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <unordered_map>

#include "base/text/text_encoding.h"
#include "toolkit/link/compressed_block.h"

namespace quarvel {

namespace {

constexpr std::string_view kNameSeparator("\x06\x06\x06\x06\x06\x06", 6);

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

// Message names come from a small fixed set, yet a broadcast converts the
// same name once per client. Each thread remembers the conversions it made;
// the cap only guards against a peer inventing names without end.
class NameCache {
  public:
    template <typename Convert>
    const std::string& get(std::string_view key, Convert convert) {
        auto it = map_.find(key);
        if (it != map_.end()) return it->second;
        if (map_.size() >= kCap) map_.clear();
        return map_.emplace(std::string(key), convert(key)).first->second;
    }

  private:
    static constexpr std::size_t kCap = 128;
    std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> map_;
};

thread_local NameCache t_to_gbk;
thread_local NameCache t_from_gbk;

}  // namespace

Bytes build_link_message(std::string_view name, std::string_view payload) {
    Bytes body = t_to_gbk.get(name, [](std::string_view n) { return utf8_to_gbk(n); });
    body.append(kNameSeparator);
    body.append(payload);
    return compress_block(body);
}

void split_link_message(std::string_view message, std::string& name, Bytes& payload,
                        std::size_t max_body) {
    const Bytes body = decompress_block(message, max_body);
    const std::ptrdiff_t length = static_cast<std::ptrdiff_t>(body.size());
    const std::size_t found = body.find(kNameSeparator);
    // 1-based position of the separator, -1 when there is none; the counts
    // below follow from it and are clamped to the body.
    const std::ptrdiff_t p = found == Bytes::npos ? -1 : static_cast<std::ptrdiff_t>(found) + 1;
    auto clamp = [length](std::ptrdiff_t n) { return std::clamp<std::ptrdiff_t>(n, 0, length); };

    std::string_view gbk_name(body.data(), static_cast<std::size_t>(clamp(p - 1)));
    gbk_name = gbk_name.substr(0, gbk_name.find('\0'));
    const std::size_t payload_size = static_cast<std::size_t>(clamp(length - p - 5));

    name = t_from_gbk.get(gbk_name, [](std::string_view n) { return gbk_to_utf8(n); });
    payload.assign(body, body.size() - payload_size, payload_size);
}

std::string link_message_name(std::string_view message) {
    const Bytes start = decompress_block_prefix(message, kPeekedNameBytes + kNameSeparator.size());
    const std::size_t found = start.find(kNameSeparator);
    if (found == Bytes::npos) return {};
    std::string_view gbk_name(start.data(), found);
    gbk_name = gbk_name.substr(0, gbk_name.find('\0'));
    return t_from_gbk.get(gbk_name, [](std::string_view n) { return gbk_to_utf8(n); });
}

}  // namespace quarvel

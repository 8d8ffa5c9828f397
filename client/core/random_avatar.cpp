#include "client/core/random_avatar.h"

#include "base/text/text_encoding.h"
#include "toolkit/json/json_document.h"

namespace quarvel {

std::string random_avatar_request_url(std::string_view service, std::string_view kind) {
    return std::string(service) + "/api/rand.avatar?sort=" + percent_encode_bytes(kind, true) +
           "&format=json";
}

std::string read_random_avatar_reply(std::string_view body) {
    if (body.empty()) return {};
    JsonDocument document;
    if (!document.parse_utf16(utf8_to_utf16(body))) return {};
    return utf16_to_utf8(document.get_text_utf16(gbk_to_utf16("imgurl")));
}

}  // namespace quarvel

#include "toolkit/link/link_dispatch.h"

namespace quarvel {

bool read_link_route_fields(const LinkMessageKind& kind, LinkRouteFields how,
                            LinkOverlongFields overlong, std::string_view payload,
                            std::vector<std::string>& texts) {
    if (kind.shape != LinkPayloadShape::fields) return true;
    // More fields than any message has: no message of ours, counted on its bytes before any
    // text is made.
    const bool bytes_counted = overlong == LinkOverlongFields::dropped;
    if (bytes_counted && count_link_payload_fields(payload, kLinkFieldsMax) > kLinkFieldsMax)
        return false;
    if (how == LinkRouteFields::none) return true;
    // Once counted on the bytes, the text holds no more fields: it is split without counting.
    texts = bytes_counted ? split_link_text(link_payload_text(payload), kLinkFieldSeparator)
                          : link_payload_fields(payload);
    return how != LinkRouteFields::counted ||
           texts.size() == static_cast<std::size_t>(kind.field_count);
}

}  // namespace quarvel

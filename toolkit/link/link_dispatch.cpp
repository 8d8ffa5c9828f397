#include "toolkit/link/link_dispatch.h"

namespace quarvel {

bool read_link_route_fields(const LinkMessageKind* kind, const LinkRouteGate& gate,
                            LinkOverlongFields overlong, ReceivedLinkMessage& m) {
    if (kind == nullptr || kind->shape != LinkPayloadShape::fields) return true;
    // More fields than any message has: no message of ours, counted on its bytes before any
    // text is made.
    const bool bytes_counted = overlong == LinkOverlongFields::dropped;
    if (bytes_counted && count_link_payload_fields(m.payload, kLinkFieldsMax) > kLinkFieldsMax)
        return false;
    if (!gate.reads_fields) return true;
    // Once counted on the bytes, the text holds no more fields: it is split without counting.
    m.fields = bytes_counted ? split_link_text(link_payload_text(m.payload), kLinkFieldSeparator)
                             : link_payload_fields(m.payload);
    m.counted = m.fields.size() == static_cast<std::size_t>(kind->field_count);
    return !gate.needs_count || m.counted;
}

}  // namespace quarvel

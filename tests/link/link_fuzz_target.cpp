#include "tests/link/link_fuzz_target.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/link/compressed_block.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_framing.h"
#include "toolkit/link/link_message.h"

namespace quarvel::testing {

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// The most a receiver may hold: a partial envelope at its limit plus what one
// read can leave in the buffer, which may have room for twice that.
constexpr std::size_t kHeldLimit = kLinkEnvelopeMax + 2 * (kLinkChunkWireMax + kLinkReadSize);

void take_message(std::string_view message) {
    std::string name;
    Bytes payload;
    split_link_message(message, name, payload);
    require(payload.size() <= kCompressedBlockMax);
    link_payload_fields(payload);
    parse_request_list_payload(payload);
    parse_online_user_list_payload(payload);
}

}  // namespace

void fuzz_link_input(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.empty()) return;

    // The first byte picks the read size, so the same bytes are also tried
    // cut at every kind of boundary.
    const std::size_t step = 1 + static_cast<unsigned char>(input[0]) * 41 % kLinkReadSize;
    for (LinkSide side : {LinkSide::server, LinkSide::client}) {
        LinkReceiver receiver(side);
        std::vector<LinkReceived> received;
        for (std::size_t at = 1; at < input.size(); at += step) {
            const bool alive = receiver.feed(input.substr(at, step), received);
            require(receiver.held_bytes() <= kHeldLimit);
            if (!alive) break;
            if (static_cast<unsigned char>(input[at]) == 0xA5) receiver.on_read_stall();
        }
        for (const LinkReceived& r : received) {
            require(!r.payload.empty() && r.payload.size() <= kLinkEnvelopeMax);
            take_message(r.payload);
        }
    }

    // The input itself as a block and as a message.
    const Bytes block = decompress_block(input);
    require(block.size() <= kCompressedBlockMax);
    take_message(input);
}

}  // namespace quarvel::testing

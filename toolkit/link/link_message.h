#pragma once
// A link message: a message name and a payload, joined by six 0x06 bytes and
// compressed. Both programs build and take apart every message with these two.
// Names are UTF-8 in memory and GBK on the wire; payloads are bytes.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "toolkit/link/compressed_block.h"

namespace quarvel {

// The message of that name and payload, ready for the link's send. Empty when
// it cannot be built (a body over the block limit, a compression failure).
Bytes build_link_message(std::string_view name, std::string_view payload);

// Replaces name and payload with what the message holds. A message that does
// not decompress or has no six-0x06 run gives an empty name (which no
// dispatcher answers) and, as payload, all but the first 4 decompressed bytes.
// A message whose body inflates to more than `max_body` bytes does not
// decompress: a receiver bounds what one peer's message may cost it, however
// small it was on the wire.
void split_link_message(std::string_view message, std::string& name, Bytes& payload,
                        std::size_t max_body = kCompressedBlockMax);

// The message's name as split_link_message gives it, for a look at what waits in a queue: only
// the start of the body is inflated, so it costs the same for a message of any size. Empty also
// when the name is longer than kPeekedNameBytes on the wire.
inline constexpr std::size_t kPeekedNameBytes = 64;
std::string link_message_name(std::string_view message);

}  // namespace quarvel

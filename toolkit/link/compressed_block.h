#pragma once
// The compressed block every link message travels in (and the client's
// picture messages carry): magic, the uncompressed length, then a zlib stream.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace quarvel {

inline constexpr std::uint32_t kCompressedBlockMagic = 0x033E0F0D;
inline constexpr std::size_t kCompressedBlockHeaderSize = 8;

// Largest uncompressed content either side builds or accepts. Peers are not
// trusted to state honest lengths, so inflating stops here whatever they say.
inline constexpr std::size_t kCompressedBlockMax = 16 * 1024 * 1024;

// Compresses at zlib's default level. Empty input gives the 8-byte header
// alone; input over kCompressedBlockMax or a zlib error gives empty bytes.
Bytes compress_block(std::string_view data);

// Inflates a block. Empty bytes when it is short, has the wrong magic, states
// a length below 1 or too large to double in a signed 32-bit integer, or when
// the stream is damaged, ends early, or produces more than twice the stated
// length or more than `limit` bytes (never more than kCompressedBlockMax).
// Otherwise the bytes the stream produced (the stated length only bounds them).
// Inflating stops as soon as the limit is passed, whatever the peer stated.
Bytes decompress_block(std::string_view block, std::size_t limit = kCompressedBlockMax);

// The first `count` bytes the block inflates to (all of them when there are fewer), inflating
// no further: a look at the start of a message costs the same whatever its size. Empty when it
// is not a block or its stream breaks before them.
Bytes decompress_block_prefix(std::string_view block, std::size_t count);

}  // namespace quarvel

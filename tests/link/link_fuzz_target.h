#pragma once
// One fuzz input for everything that takes bytes from a peer: the receiver of
// both sides (cut into reads where the input says), the compressed block, the
// message split and the payload parsers. Shared by the bounded loop in the
// test suite and the libFuzzer entry.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarvel::testing {

// Runs the input through every parser; aborts when an invariant breaks.
void fuzz_link_input(const std::uint8_t* data, std::size_t size);

}  // namespace quarvel::testing

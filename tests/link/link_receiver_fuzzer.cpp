// libFuzzer entry for the link's receiving side (built with clang only).
#include <cstddef>
#include <cstdint>

#include "tests/link/link_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarvel::testing::fuzz_link_input(data, size);
    return 0;
}

#pragma once
// Numbers on the link wire are 32-bit little-endian, whatever the host's order.

#include <cstdint>

namespace quarvel {

inline void put_u32_le(char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::uint32_t get_u32_le(const char* in) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
    return value;
}

}  // namespace quarvel

#pragma once
// Long texts for the tests of bounds: one piece written over and over.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarvel::testing {

inline std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace quarvel::testing

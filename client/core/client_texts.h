#pragma once
// Texts the client shows from more than one place.

#include <string_view>

namespace quarvel {

// The title of the client's error boxes.
inline constexpr std::string_view kErrorTitle = "错误！";

}  // namespace quarvel

#pragma once
// Tables the drives print on a terminal.

#include <algorithm>
#include <cstddef>
#include <string>

namespace quarvel::bench {

// The text padded to `columns` on a terminal, CJK characters taking two.
inline std::string padded(const std::string& text, int columns) {
    int width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xc0) == 0x80) continue;
        width += c >= 0xe0 ? 2 : 1;
    }
    return text + std::string(static_cast<std::size_t>(std::max(1, columns - width)), ' ');
}

}  // namespace quarvel::bench

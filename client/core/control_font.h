#pragma once
// The control-font description the client hands to text measuring and list element templates:
// 84 bytes, the face name as UTF-16LE with its NUL in the first 64 (the rest zero), then the
// size in pixels and four style values as little-endian 32-bit ints.

#include <string_view>

#include "base/bytes.h"

namespace quarvel {

inline constexpr std::size_t kControlFontBytes = 84;
inline constexpr std::size_t kControlFontFaceBytes = 64;

// The program's text (UTF-8) as UTF-16LE with a NUL pair; an empty or unconvertible text gives
// just the NUL pair.
Bytes caption_to_utf16(std::string_view text);

// The 84 bytes. A face of more than 31 UTF-16 units is cut to 31 so its NUL still fits.
Bytes pack_control_font(std::string_view face_utf16, int size, int style1, int style2, int style3,
                        int style4);

Bytes make_control_font(std::string_view face, int size, int style1 = 0, int style2 = 0,
                        int style3 = 0, int style4 = 0);

}  // namespace quarvel

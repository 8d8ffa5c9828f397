#include "client/core/control_font.h"

#include <algorithm>

#include "base/byte_order.h"
#include "base/text/text_encoding.h"

namespace quarvel {

Bytes caption_to_utf16(std::string_view text) {
    Bytes utf16 = utf8_to_utf16(text);
    // Text that does not convert whole (not UTF-8) names no face at all.
    if (utf16_to_utf8(utf16) != text.substr(0, text.find('\0'))) return Bytes(2, '\0');
    // The units before the first zero unit, then the NUL pair.
    std::size_t units = 0;
    while (units * 2 + 1 < utf16.size() && (utf16[units * 2] != 0 || utf16[units * 2 + 1] != 0))
        ++units;
    Bytes out = utf16.substr(0, units * 2);
    out.append(2, '\0');
    return out;
}

Bytes pack_control_font(std::string_view face_utf16, int size, int style1, int style2, int style3,
                        int style4) {
    Bytes block(kControlFontBytes, '\0');
    // Whole units only, and always room for the terminating NUL pair.
    std::size_t face = std::min(face_utf16.size(), kControlFontFaceBytes - 2) & ~std::size_t(1);
    block.replace(0, face, face_utf16.substr(0, face));
    std::size_t at = kControlFontFaceBytes;
    for (int v : {size, style1, style2, style3, style4}) {
        put_u32_le(block.data() + at, static_cast<std::uint32_t>(v));
        at += 4;
    }
    return block;
}

Bytes make_control_font(std::string_view face, int size, int style1, int style2, int style3,
                        int style4) {
    return pack_control_font(caption_to_utf16(face), size, style1, style2, style3, style4);
}

}  // namespace quarvel

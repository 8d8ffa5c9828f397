/*
 * Reads a picture's width, height and format from its leading bytes without decoding it.
 * probe_image_size picks the format from the first bytes, and JPEG alone needs a walk over its
 * segments.
 */
#include "client/core/chat/picture_probe.h"

#include <cstdint>
#include <cstdlib>

namespace quarvel {

namespace {

unsigned byte_at(std::string_view d, std::size_t i) {
    return static_cast<unsigned char>(d[i]);
}

// Reads two bytes at i with the high byte first.
int big16(std::string_view d, std::size_t i) {
    return static_cast<int>(byte_at(d, i) << 8 | byte_at(d, i + 1));
}

int little16(std::string_view d, std::size_t i) {
    return static_cast<int>(byte_at(d, i) | byte_at(d, i + 1) << 8);
}

std::int32_t little32(std::string_view d, std::size_t i) {
    const std::uint32_t v = byte_at(d, i) | byte_at(d, i + 1) << 8 | byte_at(d, i + 2) << 16 |
                            static_cast<std::uint32_t>(byte_at(d, i + 3)) << 24;
    return static_cast<std::int32_t>(v);
}

int absolute(std::int32_t v) {
    // The most negative value has no positive twin: it is no picture size anyway.
    if (v == INT32_MIN) return 0;
    return v < 0 ? -v : v;
}

// Walks the segments from byte 1 to the first baseline or progressive frame header (C0 to C3),
// which holds the height and then the width.
bool probe_jpeg(std::string_view d, ProbedPicture& out) {
    std::size_t i = 1;
    for (;;) {
        // Find a marker: FF followed by a byte that is not FF (fill bytes are skipped).
        while (i + 1 < d.size() && !(byte_at(d, i) == 0xff && byte_at(d, i + 1) != 0xff)) ++i;
        if (i + 1 >= d.size()) return false;
        const std::size_t m = i + 1;
        const unsigned code = byte_at(d, m);
        // m + 1 and m + 2 hold the segment length, so both must lie inside the data.
        if (m + 2 >= d.size()) return false;
        const int length = big16(d, m + 1);
        if (code >= 0xc0 && code <= 0xc3) {
            if (m + 7 >= d.size()) return false;
            out.height = big16(d, m + 4);
            out.width = big16(d, m + 6);
            out.kind = "jpg";
            return true;
        }
        // A segment length below 2 would never move on.
        if (length < 2) return false;
        // The length counts its own two bytes, so the next marker follows the segment: FF at 2 (m
        // = 3) with length 16 moves i to 20.
        i = m + static_cast<std::size_t>(length) + 1;
    }
}

}  // namespace

int probe_image_size(std::string_view d, ProbedPicture& out) {
    // Fewer than 6 bytes return before `out` is touched.
    if (d.size() < 6) return 0;
    ProbedPicture found;
    if (byte_at(d, 0) == 0xff && byte_at(d, 1) == 0xd8 && byte_at(d, 2) == 0xff) {
        // A JPEG with no complete frame header counts as not recognised: 0 x 0 and "".
        if (!probe_jpeg(d, found)) found = {};
    } else if (d.substr(0, 4) == "\x89PNG") {
        if (d.size() >= 24) {
            found.width = big16(d, 18);
            found.height = big16(d, 22);
            found.kind = "png";
        }
    } else if (d.substr(0, 4) == "GIF8") {
        if (d.size() >= 10) {
            found.width = little16(d, 6);
            found.height = little16(d, 8);
            found.kind = "gif";
        }
    } else if (d.substr(0, 2) == "BM") {
        if (d.size() >= 26) {
            // The sides are made non-negative because a BMP may store its height negative.
            found.width = absolute(little32(d, 18));
            found.height = absolute(little32(d, 22));
            found.kind = "bmp";
        }
    }
    // `out` is replaced as a whole, so an unrecognised format clears any earlier values.
    out = found;
    return out.width;
}

}  // namespace quarvel

#include "toolkit/fetch/picture_header.h"

#include <cstdint>

namespace quarvel {

namespace {

unsigned byte_at(std::string_view b, std::size_t i) {
    return static_cast<unsigned char>(b[i]);
}

unsigned be16(std::string_view b, std::size_t i) {
    return (byte_at(b, i) << 8) | byte_at(b, i + 1);
}

std::uint32_t be32(std::string_view b, std::size_t i) {
    return (static_cast<std::uint32_t>(be16(b, i)) << 16) | be16(b, i + 2);
}

unsigned le16(std::string_view b, std::size_t i) {
    return byte_at(b, i) | (byte_at(b, i + 1) << 8);
}

// Frame headers carry the size: SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
bool is_frame_marker(unsigned m) {
    return m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
}

PictureHeader read_jpeg(std::string_view b) {
    std::size_t i = 2;
    while (i + 1 < b.size()) {
        if (byte_at(b, i) != 0xff) return {};  // not at a marker: damaged
        // Fill bytes: any number of FF before the marker code.
        while (i + 1 < b.size() && byte_at(b, i + 1) == 0xff) ++i;
        if (i + 1 >= b.size()) return {};
        unsigned marker = byte_at(b, i + 1);
        std::size_t segment = i + 2;
        // Markers without a length.
        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            i = segment;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda) return {};  // image data before any frame header
        if (segment + 2 > b.size()) return {};
        unsigned length = be16(b, segment);
        if (length < 2) return {};
        if (is_frame_marker(marker)) {
            if (length < 7 || segment + 7 > b.size()) return {};
            PictureHeader h;
            h.format = PictureFormat::kJpeg;
            h.height = static_cast<int>(be16(b, segment + 3));
            h.width = static_cast<int>(be16(b, segment + 5));
            return h;
        }
        i = segment + length;
    }
    return {};
}

}  // namespace

PictureHeader read_picture_header(std::string_view b) {
    PictureHeader h;
    if (b.size() >= 24 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8) &&
        b.substr(12, 4) == "IHDR") {
        std::uint32_t w = be32(b, 16), hh = be32(b, 20);
        if (w > 0x7fffffff || hh > 0x7fffffff) return h;
        h.format = PictureFormat::kPng;
        h.width = static_cast<int>(w);
        h.height = static_cast<int>(hh);
        return h;
    }
    if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) {
        h.format = PictureFormat::kGif;
        h.width = static_cast<int>(le16(b, 6));
        h.height = static_cast<int>(le16(b, 8));
        return h;
    }
    if (b.size() >= 4 && byte_at(b, 0) == 0xff && byte_at(b, 1) == 0xd8 && byte_at(b, 2) == 0xff) {
        return read_jpeg(b);
    }
    return h;
}

bool picture_fits(const PictureHeader& header, long long max_pixels) {
    if (header.format == PictureFormat::kNone || header.width <= 0 || header.height <= 0)
        return false;
    return static_cast<long long>(header.width) * header.height <= max_pixels;
}

}  // namespace quarvel

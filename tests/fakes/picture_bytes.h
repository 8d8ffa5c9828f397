#pragma once
// Picture bytes made by the tests themselves: real GIF files (one frame or an animation) from a
// tiny encoder, and PNG or JPEG headers that only claim a size (for checks that must refuse a
// picture before decoding it).

#include <cstdint>
#include <string>
#include <vector>

namespace quarvel::testing {

namespace detail {

inline void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

// LZW data for 2-bit pixels with 3-bit codes: a clear code before every pair of pixels keeps
// the table from growing, so no code ever needs more bits.
inline std::string lzw_pixels(const std::vector<int>& pixels) {
    std::vector<int> codes;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i % 2 == 0) codes.push_back(4);
        codes.push_back(pixels[i] & 3);
    }
    codes.push_back(5);
    std::string packed;
    unsigned bits = 0;
    int count = 0;
    for (int code : codes) {
        bits |= static_cast<unsigned>(code) << count;
        count += 3;
        while (count >= 8) {
            packed += static_cast<char>(bits & 0xff);
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) packed += static_cast<char>(bits & 0xff);
    std::string blocks;
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        std::size_t n = std::min<std::size_t>(255, packed.size() - at);
        blocks += static_cast<char>(n);
        blocks += packed.substr(at, n);
    }
    blocks += '\0';
    return blocks;
}

}  // namespace detail

// A GIF of `frames` frames, each filled with one of four colours (red, green, blue, white in
// turn), `delay_cs` hundredths of a second apart, looping for ever. One frame makes a still.
inline std::string make_gif(int width, int height, int frames, int delay_cs = 10) {
    std::string out = "GIF89a";
    detail::put16(out, static_cast<unsigned>(width));
    detail::put16(out, static_cast<unsigned>(height));
    out += static_cast<char>(0x91);  // global colour table of 4 entries
    out += '\0';
    out += '\0';
    const unsigned char table[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    out.append(reinterpret_cast<const char*>(table), sizeof table);
    if (frames > 1) {
        out += "\x21\xff\x0bNETSCAPE2.0";
        out += std::string("\x03\x01\x00\x00\x00", 5);
    }
    for (int f = 0; f < frames; ++f) {
        out += "\x21\xf9\x04";
        out += '\0';
        detail::put16(out, static_cast<unsigned>(delay_cs));
        out += '\0';
        out += '\0';
        out += '\x2c';
        detail::put16(out, 0);
        detail::put16(out, 0);
        detail::put16(out, static_cast<unsigned>(width));
        detail::put16(out, static_cast<unsigned>(height));
        out += '\0';
        out += '\x02';
        out +=
            detail::lzw_pixels(std::vector<int>(static_cast<std::size_t>(width) * height, f % 4));
    }
    out += '\x3b';
    return out;
}

// The first bytes of a PNG file claiming the size (signature and IHDR only).
inline std::string png_header(std::uint32_t width, std::uint32_t height) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    out += std::string("\0\0\0\x0dIHDR", 8);
    for (std::uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
    }
    out += std::string("\x08\x06\0\0\0", 5);
    out += std::string(4, '\0');  // CRC, not checked by a header probe
    return out;
}

// The first bytes of a JPEG file claiming the size: SOI, an APP0 segment, a few fill bytes and
// a baseline SOF0 segment.
inline std::string jpeg_header(unsigned width, unsigned height) {
    std::string out("\xff\xd8", 2);
    out += std::string("\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    out += std::string("\xff\xff", 2);  // fill bytes before the next marker
    out += std::string("\xff\xc0\x00\x11\x08", 5);
    out += static_cast<char>((height >> 8) & 0xff);
    out += static_cast<char>(height & 0xff);
    out += static_cast<char>((width >> 8) & 0xff);
    out += static_cast<char>(width & 0xff);
    out += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    return out;
}

}  // namespace quarvel::testing

#pragma once
// GIF files as a hostile peer would send them: real LZW, so a 4096 x 4096 picture of one colour
// is a few kilobytes on the wire, and a comment that makes every copy a file of its own (no cache
// and no sharing can then hide what each one costs).

#include <cstdint>
#include <string>
#include <vector>

namespace quarvel::bench {

namespace gif_detail {

inline void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

// Packs codes of growing width, least significant bit first, into 255-byte sub-blocks.
class CodeWriter {
  public:
    void put(int code, int width) {
        bits_ |= static_cast<std::uint64_t>(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            packed_ += static_cast<char>(bits_ & 0xff);
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    std::string blocks() {
        if (count_ > 0) packed_ += static_cast<char>(bits_ & 0xff);
        count_ = 0;
        bits_ = 0;
        std::string out;
        for (std::size_t at = 0; at < packed_.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, packed_.size() - at);
            out += static_cast<char>(n);
            out.append(packed_, at, n);
        }
        out += '\0';
        return out;
    }

  private:
    std::string packed_;
    std::uint64_t bits_ = 0;
    int count_ = 0;
};

// LZW with 2-bit colour indexes (minimum code size 2), codes of 3 to 12 bits, a clear code when
// the table is full.
inline std::string lzw(const std::vector<std::uint8_t>& pixels) {
    constexpr int kMin = 2;
    constexpr int kClear = 1 << kMin;
    constexpr int kEnd = kClear + 1;
    // next[prefix * 4 + pixel]: the code of prefix followed by pixel, 0 when none.
    std::vector<std::uint16_t> next(4096 * 4, 0);
    CodeWriter w;
    int width = kMin + 1;
    int max_code = kEnd;
    w.put(kClear, width);
    if (pixels.empty()) {
        w.put(kEnd, width);
        return w.blocks();
    }
    int prefix = pixels[0] & 3;
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        const int k = pixels[i] & 3;
        const std::uint16_t found = next[static_cast<std::size_t>(prefix) * 4 + k];
        if (found != 0) {
            prefix = found;
            continue;
        }
        w.put(prefix, width);
        ++max_code;
        next[static_cast<std::size_t>(prefix) * 4 + k] = static_cast<std::uint16_t>(max_code);
        if (max_code >= (1 << width) && width < 12) ++width;
        if (max_code == 4095) {
            w.put(kClear, width);
            std::fill(next.begin(), next.end(), 0);
            width = kMin + 1;
            max_code = kEnd;
        }
        prefix = k;
    }
    w.put(prefix, width);
    w.put(kEnd, width);
    return w.blocks();
}

}  // namespace gif_detail

// The frames of a GIF: each frame's colour indexes (0..3: red, green, blue, white), row by row.
struct GifFrames {
    int width = 0;
    int height = 0;
    std::vector<std::string> lzw_frames;  // encoded once, reused by every copy
};

// A frame filled with stripes of the four colours, shifted by `phase`: enough detail that a
// scaler has work to do, and still tiny once packed.
inline std::string striped_frame(int width, int height, int phase) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto colour = static_cast<std::uint8_t>(((y / 16) + phase) & 3);
        std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width,
                  pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * width, colour);
    }
    return gif_detail::lzw(pixels);
}

inline GifFrames make_frames(int width, int height, int frames) {
    GifFrames f{width, height, {}};
    // Four distinct frames are enough: later ones repeat them.
    for (int i = 0; i < frames; ++i) {
        if (i < 4) {
            f.lzw_frames.push_back(striped_frame(width, height, i));
        } else {
            f.lzw_frames.push_back(f.lzw_frames[static_cast<std::size_t>(i % 4)]);
        }
    }
    return f;
}

// The whole file; `tag` goes into a comment so that no two tags give the same bytes, and
// `padding` more bytes of comment make the file that much larger (they pack to almost nothing).
inline std::string make_gif_file(const GifFrames& f, const std::string& tag,
                                 std::size_t padding = 0) {
    using gif_detail::put16;
    std::string out = "GIF89a";
    put16(out, static_cast<unsigned>(f.width));
    put16(out, static_cast<unsigned>(f.height));
    out += static_cast<char>(0x91);  // a global colour table of 4 entries
    out += '\0';
    out += '\0';
    const unsigned char table[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    out.append(reinterpret_cast<const char*>(table), sizeof table);
    if (f.lzw_frames.size() > 1) {
        out += "\x21\xff\x0bNETSCAPE2.0";
        out += std::string("\x03\x01\x00\x00\x00", 5);
    }
    out += "\x21\xfe";
    out += static_cast<char>(tag.size() & 0xff);
    out += tag.substr(0, 255);
    for (std::size_t left = padding; left > 0;) {
        const std::size_t n = std::min<std::size_t>(255, left);
        out += static_cast<char>(n);
        out.append(n, ' ');
        left -= n;
    }
    out += '\0';
    for (const std::string& frame : f.lzw_frames) {
        out += "\x21\xf9\x04";
        out += '\0';
        put16(out, 8);  // 80 ms a frame
        out += '\0';
        out += '\0';
        out += '\x2c';
        put16(out, 0);
        put16(out, 0);
        put16(out, static_cast<unsigned>(f.width));
        put16(out, static_cast<unsigned>(f.height));
        out += '\0';
        out += '\x02';  // minimum code size
        out += frame;
    }
    out += '\x3b';
    return out;
}

}  // namespace quarvel::bench

#pragma once
// What a picture's first bytes say about it, read before anything decodes it: the format
// (PNG, JPEG or GIF by their magic bytes) and the width and height the header claims.

#include <string_view>

namespace quarvel {

enum class PictureFormat { kNone, kPng, kJpeg, kGif };

struct PictureHeader {
    PictureFormat format = PictureFormat::kNone;
    int width = 0;
    int height = 0;
};

// kNone when the bytes are not one of the three formats or their header is cut short or
// names no size. JPEG files are scanned for their frame header (SOF); fill bytes are skipped.
PictureHeader read_picture_header(std::string_view bytes);

// The most pixels a fetched picture may claim: larger ones are refused before decoding.
inline constexpr long long kMaxFetchedPicturePixels = 4096LL * 4096LL;

// True when the header names a known format with a size of 1..max_pixels pixels.
bool picture_fits(const PictureHeader& header, long long max_pixels = kMaxFetchedPicturePixels);

}  // namespace quarvel

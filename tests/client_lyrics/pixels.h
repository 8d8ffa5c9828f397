#pragma once
// Reading rendered lyrics back: colour channels and the pixels of a picture
// that match a test.

#include <cstdint>
#include <cstdlib>
#include <functional>

#include "platform/ui/argb_image.h"

namespace quarvel::testing {

inline int alpha_of(ui::Colour c) {
    return static_cast<int>(c >> 24);
}
inline int red_of(ui::Colour c) {
    return static_cast<int>((c >> 16) & 0xff);
}
inline int green_of(ui::Colour c) {
    return static_cast<int>((c >> 8) & 0xff);
}
inline int blue_of(ui::Colour c) {
    return static_cast<int>(c & 0xff);
}

// Colour channels within `tolerance` of each other (alpha included).
inline bool near_colour(ui::Colour a, ui::Colour b, int tolerance = 3) {
    return std::abs(alpha_of(a) - alpha_of(b)) <= tolerance &&
           std::abs(red_of(a) - red_of(b)) <= tolerance &&
           std::abs(green_of(a) - green_of(b)) <= tolerance &&
           std::abs(blue_of(a) - blue_of(b)) <= tolerance;
}

// Number of pixels for which `test` (x, y, colour) holds.
inline int count_pixels(const ui::ArgbImage& image,
                        const std::function<bool(int, int, ui::Colour)>& test) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(x, y, image.pixel(x, y))) ++n;
    return n;
}

}  // namespace quarvel::testing

#pragma once
// The size a picture's header claims, read before anything decodes it: JPEG (its frame
// header), PNG, GIF and BMP. Nothing here reads past the bytes given.

#include <string>
#include <string_view>

namespace quarvel {

struct ProbedPicture {
    int width = 0;
    int height = 0;
    std::string kind;  // "jpg", "png", "gif", "bmp" or "" when not recognised
};

// Fills `out` and returns the width. Fewer than 6 bytes: 0 and `out` left as it was. A format
// not recognised, or a JPEG whose frame header is missing or cut off, gives 0 x 0 and "".
int probe_image_size(std::string_view data, ProbedPicture& out);

}  // namespace quarvel

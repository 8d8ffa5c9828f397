// What the first bytes of a picture claim, read before anything decodes it.
#include "toolkit/fetch/picture_header.h"

#include <gtest/gtest.h>

#include "tests/fakes/picture_bytes.h"

namespace quarvel {
namespace {

struct Case {
    const char* what;
    std::string bytes;
    PictureFormat format;
    int width;
    int height;
};

TEST(PictureHeader, FormatAndSizeComeFromTheHeaderAlone) {
    std::string jpeg = testing::jpeg_header(640, 480);
    std::string png = testing::png_header(300, 200);
    const Case cases[] = {
        {"png", png, PictureFormat::kPng, 300, 200},
        {"gif", testing::make_gif(35, 21, 2), PictureFormat::kGif, 35, 21},
        {"jpeg past fill bytes", jpeg, PictureFormat::kJpeg, 640, 480},
        {"png cut short", png.substr(0, 20), PictureFormat::kNone, 0, 0},
        {"jpeg cut inside its frame header", jpeg.substr(0, jpeg.size() - 14), PictureFormat::kNone,
         0, 0},
        {"jpeg without a frame header", std::string("\xff\xd8\xff\xd9", 4), PictureFormat::kNone, 0,
         0},
        {"gif cut short", "GIF89a\x01", PictureFormat::kNone, 0, 0},
        {"text", "<html>not found</html>", PictureFormat::kNone, 0, 0},
        {"bmp is not taken", std::string("BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x10\0\0\0", 22),
         PictureFormat::kNone, 0, 0},
        {"empty", "", PictureFormat::kNone, 0, 0},
    };
    for (const Case& c : cases) {
        PictureHeader h = read_picture_header(c.bytes);
        EXPECT_EQ(h.format, c.format) << c.what;
        EXPECT_EQ(h.width, c.width) << c.what;
        EXPECT_EQ(h.height, c.height) << c.what;
    }
}

TEST(PictureHeader, AJpegSegmentLengthPointingPastTheEndStopsTheScan) {
    std::string bytes("\xff\xd8\xff\xe0\xff\xf0", 6);
    EXPECT_EQ(read_picture_header(bytes).format, PictureFormat::kNone);
    std::string zero_length("\xff\xd8\xff\xe0\x00\x00\xff\xc0", 8);
    EXPECT_EQ(read_picture_header(zero_length).format, PictureFormat::kNone);
}

TEST(PictureHeader, APictureFitsWhenItsPixelsStayWithinTheCap) {
    EXPECT_TRUE(picture_fits(read_picture_header(testing::png_header(4096, 4096))));
    EXPECT_FALSE(picture_fits(read_picture_header(testing::png_header(4097, 4096))));
    EXPECT_FALSE(picture_fits(read_picture_header(testing::png_header(0, 10))));
    EXPECT_FALSE(picture_fits(read_picture_header(testing::png_header(0x80000000u, 1))));
    EXPECT_TRUE(picture_fits(read_picture_header(testing::png_header(100, 100)), 10000));
    EXPECT_FALSE(picture_fits(read_picture_header(testing::png_header(100, 101)), 10000));
}

}  // namespace
}  // namespace quarvel

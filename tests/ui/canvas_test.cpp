// Drawing into pictures: the canvas fills a line of text piece by piece and
// translucent colours through a layer, for speed; the picture must come out as
// one plain fill of the whole path would draw it.
#include "platform/ui/canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdlib>

#include "platform/ui/argb_image.h"
#include "platform/ui/internal/argb_image_impl.h"
#include "platform/ui/internal/vector_path_impl.h"
#include "platform/ui/vector_path.h"

namespace quarvel::ui {
namespace {

// Largest channel difference, and how many pixels differ by more than 8.
struct Difference {
    int largest = 0;
    int pixels = 0;
};

Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            d.largest = std::max(d.largest, most);
            if (most > 8) ++d.pixels;
        }
    }
    return d;
}

class CanvasText : public ::testing::Test {
  protected:
    void SetUp() override {
        font = TextFont{.family = system_cjk_family(), .pixel_size = 40, .style = kFontBold};
        // Glyphs with holes (口, 回) and strokes that cross (我, 的).
        line = u"回口我的歌词 Lyrics 88";
        SizeF size = measure_text_line(line, font);
        rect = RectF{10, 10, size.width, size.height};
        path = VectorPath::text_line(line, font, rect);
        ASSERT_FALSE(path.empty());
    }

    // What QPainter draws filling the whole path in one go.
    QImage plain_fill(const QBrush& brush) const {
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.fillPath(path.impl()->path, brush);
        return image;
    }

    static constexpr int kWidth = 560;
    static constexpr int kHeight = 70;
    TextFont font;
    std::u16string line;
    RectF rect;
    VectorPath path;
};

TEST_F(CanvasText, PiecesKeepEveryOutline) {
    int elements = 0;
    for (const QPainterPath& piece : path.impl()->pieces()) elements += piece.elementCount();
    EXPECT_EQ(elements, path.impl()->path.elementCount());
    EXPECT_GT(path.impl()->pieces().size(), 5u);
}

TEST_F(CanvasText, OpaqueFillLooksLikeOnePlainFill) {
    ArgbImage image(kWidth, kHeight);
    {
        Canvas canvas(image);
        canvas.fill_path(path, Fill::solid(0xFFE02030));
    }
    Difference d = compare(image.impl()->image, plain_fill(QColor(0xE0, 0x20, 0x30)));
    EXPECT_EQ(d.pixels, 0) << "largest difference " << d.largest;
}

TEST_F(CanvasText, TranslucentFillLooksLikeOnePlainFill) {
    ArgbImage image(kWidth, kHeight);
    {
        Canvas canvas(image);
        canvas.fill_path(path, Fill::solid(0x96102030));
    }
    Difference d = compare(image.impl()->image, plain_fill(QColor(0x10, 0x20, 0x30, 0x96)));
    EXPECT_EQ(d.pixels, 0) << "largest difference " << d.largest;
}

TEST_F(CanvasText, OffsetMovesTheFillOnly) {
    ArgbImage moved(kWidth, kHeight);
    {
        Canvas canvas(moved);
        canvas.fill_path(path, Fill::solid(0xFF000000), PointF{3, 2});
    }
    VectorPath shifted = path;
    shifted.translate(3, 2);
    ArgbImage expected(kWidth, kHeight);
    {
        Canvas canvas(expected);
        canvas.fill_path(shifted, Fill::solid(0xFF000000));
    }
    EXPECT_EQ(compare(moved.impl()->image, expected.impl()->image).pixels, 0);
    EXPECT_EQ(path.bounds().x + 3, shifted.bounds().x);
}

TEST_F(CanvasText, ClipKeepsDrawingInsideTheRectangle) {
    ArgbImage image(kWidth, kHeight);
    {
        Canvas canvas(image);
        canvas.set_clip({0, 0, 100, kHeight});
        canvas.fill_path(path, Fill::solid(0x80FF0000));
        canvas.reset_clip();
        canvas.fill_rect({200, 0, 10, 10}, Fill::solid(0xFF00FF00));
    }
    for (int y = 0; y < kHeight; ++y)
        for (int x = 100; x < 200; ++x) ASSERT_EQ(image.pixel(x, y), 0u) << x << "," << y;
    EXPECT_EQ(image.pixel(205, 5), 0xFF00FF00u);
}

TEST(ArgbImage, ReadsPixelsBackAsStraightColours) {
    ArgbImage image(4, 4);
    EXPECT_EQ(image.pixel(0, 0), 0u);
    {
        Canvas canvas(image);
        canvas.fill_rect({0, 0, 4, 4}, Fill::solid(0x800000FF));
    }
    Colour c = image.pixel(1, 1);
    EXPECT_NEAR(static_cast<int>(c >> 24), 0x80, 1);
    EXPECT_NEAR(static_cast<int>(c & 0xFF), 0xFF, 2);  // not the premultiplied 0x80
    EXPECT_EQ(image.pixel(-1, 0), 0u);
    EXPECT_EQ(image.pixel(4, 0), 0u);
}

TEST(ArgbImage, RefusesSizesItCannotHold) {
    EXPECT_TRUE(ArgbImage(0, 10).empty());
    EXPECT_TRUE(ArgbImage(10, -1).empty());
    EXPECT_TRUE(ArgbImage(ArgbImage::kMaxSide + 1, 1).empty());
    ArgbImage image(ArgbImage::kMaxSide + 1, 1);
    Canvas canvas(image);
    EXPECT_FALSE(canvas.active());
}

}  // namespace
}  // namespace quarvel::ui

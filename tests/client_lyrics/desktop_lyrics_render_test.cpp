// What the desktop lyrics draw: the played part up to the progress, the fill
// modes, shadow, outline and background, read back pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "client/core/text_values.h"
#include "client/forms/lyrics/desktop_lyrics.h"
#include "client/forms/lyrics/lyrics_support.h"
#include "platform/ui/canvas.h"
#include "platform/ui/vector_path.h"
#include "tests/client_lyrics/pixels.h"
#include "tests/fakes/repeated_text.h"

namespace quarvel {
namespace {

using testing::blue_of;
using testing::count_pixels;
using testing::green_of;
using testing::near_colour;
using testing::red_of;
using testing::repeated;

// 0x00BBGGRR colours handed to the setters, and the ARGB they draw with.
constexpr int kRed = 0x0000FF;
// In 0x00BBGGRR the blue byte is the top one, so kBlue draws as kBlueArgb, opaque with blue in the
// low byte.
constexpr int kBlue = 0xFF0000;
constexpr int kWhite = 0xFFFFFF;
constexpr int kGreen = 0x00FF00;
constexpr ui::Colour kRedArgb = 0xFFFF0000;
constexpr ui::Colour kBlueArgb = 0xFF0000FF;
constexpr ui::Colour kWhiteArgb = 0xFFFFFFFF;
// An outline colour of -1 turns the outline off, as OutlineIsDrawnOnlyWithAnOutlineColour checks
// against kGreen.
constexpr int kNoOutline = -1;
// Fill mode 0 paints the first colour alone; FillModesRunOverTheTextRectangle shows modes 1 and 2
// as gradients.
constexpr int kSolid = 0;

// Full blocks cover the whole height of a line, so every fill mode shows.
constexpr std::string_view kBlocks = "█████";

// Each test gets a fresh DesktopLyrics, created at 480 by 120 and hidden, whose drawing is read
// back through image().
class LyricsDrawing : public ::testing::Test {
  protected:
    void SetUp() override {
        // An ASSERT in SetUp stops the test at once if the window cannot be created.
        ASSERT_TRUE(lyrics.create(kWidth, kHeight));
        lyrics.hide();
        // Plain look: solid red line, solid blue played part, no outline, no shadow.
        lyrics.set_font(ui::system_cjk_family(), 60, false);
        // Zero alpha and zero offset; the shadow test shows either one alone leaves no black
        // pixels.
        lyrics.set_shadow(0, 0, 0);
        lyrics.set_normal_colours(kRed, kRed, kNoOutline, kSolid);
        lyrics.set_played_colours(kBlue, kBlue, kNoOutline, kSolid);
    }

    const ui::ArgbImage& image() const { return lyrics.image(); }
    // Counts pixels within near_colour's default tolerance of the given ARGB colour.
    int pixels_like(ui::Colour colour) const {
        return count_pixels(image(),
                            [&](int, int, ui::Colour c) { return near_colour(c, colour); });
    }

    static constexpr int kWidth = 480;
    static constexpr int kHeight = 120;
    DesktopLyrics lyrics;
};

TEST_F(LyricsDrawing, BackgroundStaysTransparentAroundTheLine) {
    lyrics.set_text(std::string(kBlocks));
    ASSERT_EQ(image().width(), kWidth);
    ASSERT_EQ(image().height(), kHeight);
    // A pixel value of 0 is fully transparent, so both corners show no background.
    EXPECT_EQ(image().pixel(0, 0), 0u);
    EXPECT_EQ(image().pixel(kWidth - 1, kHeight - 1), 0u);
    int drawn = count_pixels(image(), [](int, int, ui::Colour c) { return c != 0; });
    EXPECT_GT(drawn, 0);
    // Fewer than half of the 57,600 pixels, that is under 28,800, so the line does not flood the
    // window.
    EXPECT_LT(drawn, kWidth * kHeight / 2);

    // Empty text leaves every pixel at 0.
    lyrics.set_text("");
    EXPECT_EQ(count_pixels(image(), [](int, int, ui::Colour c) { return c != 0; }), 0);
}

TEST_F(LyricsDrawing, OnlyWhatTheWindowShowsOfALineIsLaidOut) {
    struct Case {
        const char* name;
        std::string line;
        // Counted in UTF-16 units: 40 copies of the two-character "晚风" give 80, and a line of 1 <<
        // 20 characters is cut to kMaxShownLineChars.
        std::size_t kept;  // characters the object keeps
        bool whole;        // laid out whole
    };
    const Case cases[] = {
        {"a line that fits", "晚风吹过窗台", 6, true},
        {"wider than the window", repeated("晚风", 40), 80, false},
        {"a million characters", repeated("啦", 1 << 20), kMaxShownLineChars, false},
    };
    // Built from the object's own font so the width checks below measure with what it draws with.
    const ui::TextFont font{.family = lyrics.font()->family,
                            .pixel_size = lyrics.font()->pixel_size,
                            .style = lyrics.font()->style};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lyrics.set_text(c.line);
        const std::u16string text = lyrics.text();
        EXPECT_EQ(text.size(), c.kept);
        const std::u16string& shown = lyrics.shown_text();
        // compare returns 0 only when shown is a prefix of text.
        EXPECT_EQ(text.compare(0, shown.size(), shown), 0);  // the start of the line
        if (c.whole) {
            EXPECT_EQ(shown, text);
        } else {
            // As much as fits: one character more would not.
            ASSERT_LT(shown.size(), text.size());
            EXPECT_GT(shown.size(), 0u);
            // shown fits in 480 pixels while shown plus the next character does not, so the cut
            // keeps as much as fits.
            EXPECT_LE(ui::measure_text_line(shown, font).width, kWidth);
            EXPECT_GT(ui::measure_text_line(text.substr(0, shown.size() + 1), font).width, kWidth);
        }
        EXPECT_GT(count_pixels(image(), [](int, int, ui::Colour px) { return px != 0; }), 0);
    }
}

TEST_F(LyricsDrawing, BackgroundColourFillsTheWindowUntilRemoved) {
    lyrics.set_text(std::string(kBlocks));
    lyrics.set_background(kBlue, 128, true);
    // Blue at alpha 128 reads back as 0x800000FF; near_colour absorbs rounding in the blend.
    EXPECT_TRUE(near_colour(image().pixel(0, 0), 0x800000FF)) << std::hex << image().pixel(0, 0);
    // Alpha 0 removes the background, and the corner is transparent again.
    lyrics.set_background(kBlue, 0, true);
    EXPECT_EQ(image().pixel(0, 0), 0u);
}

struct ProgressCase {
    std::optional<int> progress;
    bool played_drawn;  // some of the line in the played colour
    bool normal_drawn;  // some of the line in the normal colour
};

TEST_F(LyricsDrawing, PlayedColoursCoverTheLineUpToTheProgress) {
    // The progress is clamped to 0..100 and none counts as 0: -5 becomes 0 with nothing played,
    // 150 becomes 100 with no normal colour left.
    const ProgressCase cases[] = {
        {std::nullopt, false, true}, {-5, false, true},  {0, false, true}, {50, true, true},
        {100, true, false},          {150, true, false},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.progress ? std::to_string(*c.progress) : "none");
        lyrics.set_text(std::string(kBlocks), c.progress);
        EXPECT_EQ(lyrics.progress(), std::clamp(c.progress.value_or(0), 0, 100));
        EXPECT_EQ(pixels_like(kBlueArgb) > 0, c.played_drawn);
        EXPECT_EQ(pixels_like(kRedArgb) > 0, c.normal_drawn);
    }
}

TEST_F(LyricsDrawing, HalfPlayedLineSplitsAtTheMiddleOfTheText) {
    // The text is centred, so half its width ends at the window's middle. Rows
    // near the middle lie inside the text rectangle (the played part is clipped
    // to it; a glyph may reach a little above or below).
    lyrics.set_text(std::string(kBlocks), 50);
    // 240, where half of a centred line's width ends.
    constexpr int kMiddle = kWidth / 2;
    // Rows 41 to 79, inside the text rectangle, so glyph parts above or below it are not counted
    // as unplayed.
    auto in_band = [](int y) { return y > kHeight / 2 - 20 && y < kHeight / 2 + 20; };
    int played_right = count_pixels(
        image(), [](int x, int, ui::Colour c) { return x > kMiddle && near_colour(c, kBlueArgb); });
    int normal_left = count_pixels(image(), [&](int x, int y, ui::Colour c) {
        // x below 239 leaves one column of slack for anti-aliasing at the split.
        return in_band(y) && x < kMiddle - 1 && near_colour(c, kRedArgb);
    });
    EXPECT_EQ(played_right, 0);
    EXPECT_EQ(normal_left, 0);
    // Both halves are about the same size.
    int played = pixels_like(kBlueArgb);
    int normal = pixels_like(kRedArgb);
    // The two counts may differ by at most a twentieth of their sum.
    EXPECT_NEAR(played, normal, (played + normal) / 20);
}

struct GradientCase {
    int mode;
    ui::Colour top;
    ui::Colour middle;
    ui::Colour bottom;
};

TEST_F(LyricsDrawing, FillModesRunOverTheTextRectangle) {
    // Red to blue over a 100-pixel rectangle, read at the top, middle and bottom rows.
    constexpr ui::Colour kPurple = 0xFF7F0080;
    const GradientCase cases[] = {
        {1, kRedArgb, kPurple, kBlueArgb},
        {2, kRedArgb, kBlueArgb, kRedArgb},  // second colour at mid-height, first again below
        {0, kRedArgb, kRedArgb, kRedArgb},   // solid first colour
        {7, kRedArgb, kRedArgb, kRedArgb},
    };
    for (const GradientCase& c : cases) {
        SCOPED_TRACE(c.mode);
        // The brush rectangle matches the image, so the gradient spans all 100 rows and row 99 is
        // its last.
        ui::ArgbImage picture(10, 100);
        {
            ui::Canvas canvas(picture);
            canvas.fill_rect({0, 0, 10, 100},
                             lyrics.make_brush(c.mode, {kRedArgb, kBlueArgb}, {0, 0, 10, 100}));
        }
        // Each read allows a tolerance of 4.
        EXPECT_TRUE(near_colour(picture.pixel(5, 0), c.top, 4)) << std::hex << picture.pixel(5, 0);
        EXPECT_TRUE(near_colour(picture.pixel(5, 50), c.middle, 4))
            << std::hex << picture.pixel(5, 50);
        EXPECT_TRUE(near_colour(picture.pixel(5, 99), c.bottom, 4))
            << std::hex << picture.pixel(5, 99);
    }
}

// The opaque pixels of the column through the middle of the line, top to bottom.
std::vector<ui::Colour> opaque_column(const ui::ArgbImage& image, int x) {
    // Only alpha 255 is kept, so the transparent background and anti-aliased edges drop out;
    // front() is the topmost opaque pixel, back() the lowest.
    std::vector<ui::Colour> column;
    for (int y = 0; y < image.height(); ++y)
        if (testing::alpha_of(image.pixel(x, y)) == 255) column.push_back(image.pixel(x, y));
    return column;
}

TEST_F(LyricsDrawing, HalfHeightGradientShowsTheFirstColourAtTopAndBottom) {
    // Mode 2 with red then blue: red at both edges, blue at mid-height.
    lyrics.set_normal_colours(kRed, kBlue, kNoOutline, 2);
    lyrics.set_text("█");
    std::vector<ui::Colour> column = opaque_column(image(), kWidth / 2);
    // More than 40 opaque pixels shows the block really spans the column.
    ASSERT_GT(column.size(), 40u);
    EXPECT_GT(red_of(column.front()), blue_of(column.front()));
    EXPECT_GT(red_of(column.back()), blue_of(column.back()));
    // The text rectangle is centred, so its middle is the window's middle row.
    ui::Colour middle = image().pixel(kWidth / 2, kHeight / 2);
    EXPECT_TRUE(near_colour(middle, kBlueArgb, 12)) << std::hex << middle;
}

TEST_F(LyricsDrawing, FullHeightGradientRunsFromFirstToSecondColour) {
    lyrics.set_normal_colours(kRed, kBlue, kNoOutline, 1);
    lyrics.set_text("█");
    std::vector<ui::Colour> column = opaque_column(image(), kWidth / 2);
    ASSERT_GT(column.size(), 40u);
    // Mode 1 starts red at the top and ends blue at the bottom.
    EXPECT_GT(red_of(column.front()), 200);
    EXPECT_GT(blue_of(column.back()), 200);
}

TEST_F(LyricsDrawing, ShadowFallsRightAndDownUntilSwitchedOff) {
    // White text, so the black shadow is easy to tell from the line.
    lyrics.set_normal_colours(kWhite, kWhite, kNoOutline, kSolid);
    auto black_pixels = [this] {
        return count_pixels(image(), [](int, int, ui::Colour c) {
            // Counts clearly visible pixels whose three channels are all below 20.
            return testing::alpha_of(c) > 100 && red_of(c) < 20 && green_of(c) < 20 &&
                   blue_of(c) < 20;
        });
    };

    // Colour 0 with alpha 255 and offset 4 gives an opaque black shadow shifted 4 pixels right and
    // down.
    lyrics.set_shadow(0, 255, 4, true);
    lyrics.set_text(std::string(kBlocks));
    EXPECT_GT(black_pixels(), 0);
    EXPECT_GT(pixels_like(kWhiteArgb), 0);
    // The shadow shows below the line's last row and right of its last column.
    int bottom_white = 0, bottom_black = 0, right_white = 0, right_black = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            ui::Colour c = image().pixel(x, y);
            if (near_colour(c, kWhiteArgb)) {
                bottom_white = std::max(bottom_white, y);
                right_white = std::max(right_white, x);
            } else if (near_colour(c, 0xFF000000)) {
                bottom_black = std::max(bottom_black, y);
                right_black = std::max(right_black, x);
            }
        }
    }
    EXPECT_GT(bottom_black, bottom_white);
    EXPECT_GT(right_black, right_white);
    // Colour 0 at alpha 255 is stored as 0xFF000000.
    EXPECT_EQ(lyrics.shadow_colour(), 0xFF000000u);

    // An offset of 0 removes the shadow altogether, so shadow_colour() is empty.
    lyrics.set_shadow(0, 255, 0, true);
    EXPECT_FALSE(lyrics.shadow_colour());
    EXPECT_EQ(black_pixels(), 0);

    lyrics.set_shadow(0, 255, 4, true);
    EXPECT_GT(black_pixels(), 0);
    // Alpha 0 also hides the shadow, even with an offset of 4.
    lyrics.set_shadow(0, 0, 4, true);
    EXPECT_EQ(black_pixels(), 0);

    // A negative offset is clamped to 0, which again means no shadow.
    lyrics.set_shadow(0, 255, -3, true);
    EXPECT_EQ(lyrics.shadow_offset(), 0);
    EXPECT_EQ(black_pixels(), 0);
}

TEST_F(LyricsDrawing, RemovingTheShadowKeepsTheBackground) {
    // An opaque green background, so the corner pixel must stay 0xFF00FF00 after the shadow is
    // removed.
    lyrics.set_background(kGreen, 255);
    lyrics.set_shadow(0, 150, 2);
    lyrics.set_text(std::string(kBlocks));
    lyrics.set_shadow(0, 150, 0, true);
    EXPECT_EQ(image().pixel(0, 0), 0xFF00FF00u);
}

TEST_F(LyricsDrawing, OutlineIsDrawnOnlyWithAnOutlineColour) {
    auto green_pixels = [this] {
        return count_pixels(image(), [](int, int, ui::Colour c) {
            return testing::alpha_of(c) > 200 && green_of(c) > 150 && red_of(c) < 100 &&
                   blue_of(c) < 100;
        });
    };
    // kGreen as the outline colour becomes the normal pen, with ARGB 0xFF00FF00.
    lyrics.set_normal_colours(kWhite, kWhite, kGreen, kSolid);
    lyrics.set_text(std::string(kBlocks));
    EXPECT_GT(green_pixels(), 0);
    EXPECT_EQ(lyrics.normal_pen()->colour, 0xFF00FF00u);

    lyrics.set_normal_colours(kWhite, kWhite, kNoOutline, kSolid);
    // redraw() draws the current text again with the outline removed, and no green pixels remain.
    lyrics.redraw();
    EXPECT_EQ(green_pixels(), 0);
}

TEST_F(LyricsDrawing, ChineseLineDrawsWithTheFallbackFonts) {
    // An empty family name still yields a font that draws the Chinese line in more than 500 red
    // pixels.
    lyrics.set_font("", 50, true);
    lyrics.set_text("欢迎进入点歌客户端");
    EXPECT_GT(pixels_like(kRedArgb), 500);
}

TEST_F(LyricsDrawing, UnknownFamilyFallsBackToTheFirstInstalledOne) {
    // An unknown family gives the first of these installed names, or the system CJK family when
    // none is installed; the three trues set bold, italic and underline.
    lyrics.set_font("No Such Family", 40, true, true, true);
    ASSERT_TRUE(lyrics.font().has_value());
    std::string expected = ui::system_cjk_family();
    for (std::string_view name : {"微软雅黑", "楷体", "黑体", "宋体", "Tahoma"}) {
        if (ui::font_family_installed(name)) {
            expected = std::string(name);
            break;
        }
    }
    EXPECT_EQ(lyrics.font()->family, expected);
    EXPECT_EQ(lyrics.font()->pixel_size, 40);
    EXPECT_EQ(lyrics.font()->style, ui::kFontBold | ui::kFontItalic | ui::kFontUnderline);
}

TEST_F(LyricsDrawing, NoFontDrawsNothing) {
    // Size 0 leaves no font, and then nothing is drawn, not even at 50% progress.
    lyrics.set_font("", 0);
    EXPECT_FALSE(lyrics.font());
    lyrics.set_text(std::string(kBlocks), 50);
    EXPECT_EQ(count_pixels(image(), [](int, int, ui::Colour c) { return c != 0; }), 0);
}

TEST_F(LyricsDrawing, FontSizeStaysWhenNoneIsGiven) {
    lyrics.set_font("", 44);
    // No size keeps the 44 from the previous call, while the style becomes bold alone.
    lyrics.set_font("", std::nullopt, true);
    ASSERT_TRUE(lyrics.font());
    EXPECT_EQ(lyrics.font()->pixel_size, 44);
    EXPECT_EQ(lyrics.font()->style, ui::kFontBold);
}

}  // namespace
}  // namespace quarvel

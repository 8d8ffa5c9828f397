// Colours, text and font lists of the desktop lyrics.
#include "client/forms/lyrics/lyrics_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "platform/ui/vector_path.h"

namespace quarvel {
namespace {

struct ArgbCase {
    int colour;
    std::optional<int> alpha;
    ui::Colour argb;
};

TEST(ColourToArgb, SwapsRedAndBlueAndPutsTheAlphaOnTop) {
    const ArgbCase cases[] = {
        {0x0000FF, std::nullopt, 0xFFFF0000},  // red in 0x00BBGGRR
        {0xFF0000, std::nullopt, 0xFF0000FF},  // blue
        {0xDD6F00, std::nullopt, 0xFF006FDD},
        {0x123456, 0, 0x00563412},
        {0x123456, 1, 0x01563412},
        {0x123456, 150, 0x96563412},
        {0x123456, 255, 0xFF563412},
        {0x123456, 256, 0xFF563412},  // 256 and more: opaque
        {0x123456, 100000, 0xFF563412},
        {0x123456, -1, 0x00563412},  // negative: transparent
        {0x123456, -300, 0x00563412},
        {0x7F123456, std::nullopt, 0xFF563412},  // the high byte of the colour is not alpha
        {-1, std::nullopt, 0xFFFFFFFF},
        {0, std::nullopt, 0xFF000000},
    };
    for (const ArgbCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.colour << " alpha "
                                          << (c.alpha ? std::to_string(*c.alpha) : "none"));
        EXPECT_EQ(colour_to_argb(c.colour, c.alpha), c.argb);
    }
}

TEST(ToUtf16Text, EndsWithAZeroUnit) {
    EXPECT_EQ(to_utf16_text("歌A"), std::string("\x4C\x6B\x41\x00\x00\x00", 6));
    EXPECT_EQ(to_utf16_text(""), std::string(2, '\0'));
}

TEST(FontList, EndsWithTheSystemCjkFamily) {
    std::string list = lyrics_font_list("楷体_GB2312");
    EXPECT_EQ(list.rfind("楷体_GB2312;微软雅黑;楷体;黑体;宋体;Tahoma;", 0), 0u) << list;
    std::string cjk = ui::system_cjk_family();
    ASSERT_TRUE(ui::font_family_installed(cjk)) << cjk;
    EXPECT_EQ(list.substr(list.size() - cjk.size()), cjk);
}

TEST(CreateFontFromList, TakesTheFirstInstalledFamily) {
    std::string cjk = ui::system_cjk_family();
    auto font = create_font_from_list(";;No Such Family;" + cjk + ";DejaVu Sans", 30, 3);
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->family, cjk);
    EXPECT_EQ(font->pixel_size, 30);
    EXPECT_EQ(font->style, 3);
}

// The three faces the lyric settings offer are Windows fonts; each takes an installed family
// of its own, so the three choices look apart.
TEST(CreateFontFromList, TheThreeOfferedFacesTakeThreeDifferentInstalledFamilies) {
    struct Case {
        std::string_view name;
        std::string_view family;
    };
    const Case cases[] = {
        {"微软雅黑", "WenQuanYi Micro Hei"},
        {"黑体", "WenQuanYi Zen Hei"},
        {"楷体", "AR PL KaitiM GB"},
    };
    std::set<std::string> families;
    for (const Case& c : cases) {
        EXPECT_EQ(lyrics_font_stand_in(c.name), c.family);
        // The set-up scripts install the three.
        ASSERT_TRUE(ui::font_family_installed(c.family)) << c.family;
        const auto font = create_font_from_list(lyrics_font_list(c.name), 40, ui::kFontBold);
        ASSERT_TRUE(font.has_value()) << c.name;
        EXPECT_EQ(font->family, c.family);
        families.insert(font->family);
    }
    EXPECT_EQ(families.size(), 3u);
    EXPECT_EQ(lyrics_font_stand_in("宋体"), "");
    // A name with no stand-in still falls back along the list.
    EXPECT_EQ(create_font_from_list(lyrics_font_list("宋体"), 40, 0)->family,
              "WenQuanYi Micro Hei");
}

TEST(CreateFontFromList, GivesNoneWithoutAnInstalledFamilyOrSize) {
    EXPECT_FALSE(create_font_from_list("", 30, 0));
    EXPECT_FALSE(create_font_from_list(";;No Such Family;Another Missing One", 30, 0));
    EXPECT_FALSE(create_font_from_list(ui::system_cjk_family(), 0, 0));
}

}  // namespace
}  // namespace quarvel

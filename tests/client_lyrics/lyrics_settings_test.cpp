// The lyric settings: the colour presets, the font choices and their text in
// the settings file.
#include "client/core/lyrics/lyrics_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "client/core/lyrics/colour_presets.h"
#include "client/forms/lyrics/desktop_lyrics.h"
#include "client/forms/lyrics/lyrics_display.h"
#include "client/forms/lyrics/lyrics_handlers.h"
#include "client/forms/lyrics/lyrics_support.h"

namespace quarvel {
namespace {

// "#RRGGBB" as an opaque ARGB colour.
ui::Colour from_hex(const char* rrggbb) {
    unsigned value = 0;
    std::sscanf(rrggbb + 1, "%6x", &value);
    return 0xFF000000u | value;
}

struct PresetCase {
    const char* name;
    const char* first;
    const char* second;
    const char* outline;
    int mode;
};

class LyricsSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(lyrics.create(300, 90)); }
    // The handlers drive the window through the face the client drives it through.
    DesktopLyricsDisplay display;
    DesktopLyrics& lyrics = display.lyrics();
    LyricsSettings settings;
};

TEST_F(LyricsSettingsTest, PresetsRecolourTheLineAsTheirUsualColourNotationSays) {
    // The presets as the listener sees them, in #RRGGBB.
    const PresetCase cases[] = {
        {"秋色橙", "#FF0000", "#FFFF00", "#804000", 1},
        {"海洋蓝", "#006FDD", "#FFFFFF", "#004080", 1},
        {"火焰红", "#FF8040", "#FF0000", "#800000", 1},
        {"酷炫黑", "#C0C0C0", "#000000", "#000000", 1},
        {"浪漫紫", "#9000FF", "#FFA8FF", "#400040", 2},
        {"自然绿", "#80E000", "#008000", "#004000", 1},
        {"无穷碧", "#00E080", "#00E080", "#606060", 1},
        {"绿如蓝", "#4DACC8", "#5CB3CC", "#0F6180", 2},
        {"二月霜", "#EEF7F2", "#F25A47", "#85160A", 1},
        {"美人芭蕉", "#FA7E23", "#F8B37F", "#DC6105", 1},
        {"海棠依旧", "#12A182", "#57C3C2", "#2D5B50", 1},
    };
    ASSERT_EQ(std::size(cases), kColourPresets.size());
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const PresetCase& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kColourPresets[static_cast<std::size_t>(i)].name, c.name);
        apply_colour_preset(display, settings, i);
        EXPECT_EQ(settings.lyrics_preset_index, i);
        EXPECT_EQ(lyrics.normal_colours(),
                  (std::array<ui::Colour, 2>{from_hex(c.first), from_hex(c.second)}));
        ASSERT_TRUE(lyrics.normal_pen());
        EXPECT_EQ(lyrics.normal_pen()->colour, from_hex(c.outline));
        EXPECT_EQ(lyrics.normal_mode(), c.mode);
        // Applied at once: the picture was drawn again.
        EXPECT_FALSE(lyrics.image().empty());
    }
}

TEST_F(LyricsSettingsTest, PresetOutsideTheTableIsKeptButAppliesNothing) {
    apply_colour_preset(display, settings, 4);
    auto colours = lyrics.normal_colours();
    for (int index : {11, -1, 1000}) {
        apply_colour_preset(display, settings, index);
        EXPECT_EQ(settings.lyrics_preset_index, index);
        EXPECT_EQ(lyrics.normal_colours(), colours);
        EXPECT_EQ(lyrics.normal_mode(), 2);
    }
}

TEST_F(LyricsSettingsTest, SizeItemsGiveTheirPixelSize) {
    struct SizeCase {
        int item;
        std::optional<float> pixels;
    };
    const SizeCase cases[] = {{0, 20}, {10, 30}, {76, 96}, {77, std::nullopt}, {-1, std::nullopt}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.item);
        apply_lyrics_font_size(display, settings, c.item);
        EXPECT_EQ(settings.lyrics_size_index, c.item);
        if (c.pixels) {
            ASSERT_TRUE(lyrics.font());
            EXPECT_EQ(lyrics.font()->pixel_size, *c.pixels);
        } else {
            EXPECT_FALSE(lyrics.font());  // no item, no size: nothing is drawn
        }
    }
}

TEST_F(LyricsSettingsTest, RegularStaysRegularWhenTheSizeChanges) {
    apply_lyrics_font_style(display, settings, 0);
    EXPECT_FALSE(settings.lyrics_bold);
    apply_lyrics_font_size(display, settings, 30);
    ASSERT_TRUE(lyrics.font());
    EXPECT_EQ(lyrics.font()->style, 0);
    EXPECT_EQ(lyrics.font()->pixel_size, 50);

    apply_lyrics_font_style(display, settings, 1);
    EXPECT_TRUE(settings.lyrics_bold);
    apply_lyrics_font_style(display, settings, 5);  // no such item: style unchanged
    EXPECT_TRUE(settings.lyrics_bold);
    EXPECT_EQ(lyrics.font()->style, ui::kFontBold);
}

TEST_F(LyricsSettingsTest, FontFaceItemIsKeptAndFallsBackWhenMissing) {
    apply_lyrics_font_face(display, settings, 2);
    EXPECT_EQ(settings.lyrics_font_index, 2);
    ASSERT_TRUE(lyrics.font());
    if (!ui::font_family_installed("楷体")) {
        EXPECT_TRUE(ui::font_family_installed(lyrics.font()->family)) << lyrics.font()->family;
    }
    EXPECT_EQ(lyrics_font_item(0), "微软雅黑");
    EXPECT_EQ(lyrics_font_item(3), "");
    EXPECT_EQ(lyrics_size_item(0), "20");
    EXPECT_EQ(lyrics_size_item(76), "96");
}

TEST_F(LyricsSettingsTest, SavedChoicesApplyFontAndPresetAtStartUp) {
    LyricsSettings saved{.lyrics_preset_index = 7,
                         .lyrics_font_index = 1,
                         .lyrics_size_index = 4,
                         .lyrics_bold = false};
    apply_saved_lyrics_settings(display, saved);
    ASSERT_TRUE(lyrics.font());
    EXPECT_EQ(lyrics.font()->pixel_size, 24);
    EXPECT_EQ(lyrics.font()->style, 0);
    EXPECT_EQ(lyrics.normal_colours()[0], from_hex("#4DACC8"));

    // A preset number beyond the table applies no preset.
    auto colours = lyrics.normal_colours();
    saved.lyrics_preset_index = 11;
    apply_saved_lyrics_settings(display, saved);
    EXPECT_EQ(lyrics.normal_colours(), colours);
}

TEST(LyricsSettingsFile, WritesFourKeysInOrder) {
    auto entries = lyrics_settings_entries(LyricsSettings{});
    EXPECT_EQ(entries[0], (std::pair<std::string_view, std::string>{"预设方案", "0"}));
    EXPECT_EQ(entries[1], (std::pair<std::string_view, std::string>{"字体选择索引", "0"}));
    EXPECT_EQ(entries[2], (std::pair<std::string_view, std::string>{"字体大小索引", "10"}));
    EXPECT_EQ(entries[3], (std::pair<std::string_view, std::string>{"字体字形", "真"}));
    LyricsSettings regular{.lyrics_preset_index = 12, .lyrics_bold = false};
    EXPECT_EQ(lyrics_settings_entries(regular)[0].second, "12");
    EXPECT_EQ(lyrics_settings_entries(regular)[3].second, "假");
}

TEST(LyricsSettingsFile, ReadsValuesAsTheFileHoldsThem) {
    struct ReadCase {
        std::map<std::string, std::string, std::less<>> file;
        LyricsSettings expected;
    };
    const ReadCase cases[] = {
        // Every key missing: zeros and regular, not the defaults of a missing file.
        {{}, {0, 0, 0, false}},
        {{{"预设方案", "3"}, {"字体选择索引", "2"}, {"字体大小索引", "40"}, {"字体字形", "真"}},
         {3, 2, 40, true}},
        // Numbers read as every number of the file does: blanks and a sign before the digits.
        {{{"预设方案", "12abc"}, {"字体大小索引", "-1"}, {"字体字形", "1"}}, {12, 0, -1, false}},
        {{{"预设方案", " 4"}, {"字体字形", "假"}}, {4, 0, 0, false}},
        {{{"预设方案", "99999999999"}}, {2147483647, 0, 0, false}},
    };
    for (const ReadCase& c : cases) {
        LyricsSettings read = lyrics_settings_from_entries([&](std::string_view key) {
            auto it = c.file.find(key);
            return it == c.file.end() ? std::string() : it->second;
        });
        EXPECT_EQ(read.lyrics_preset_index, c.expected.lyrics_preset_index);
        EXPECT_EQ(read.lyrics_font_index, c.expected.lyrics_font_index);
        EXPECT_EQ(read.lyrics_size_index, c.expected.lyrics_size_index);
        EXPECT_EQ(read.lyrics_bold, c.expected.lyrics_bold);
    }
}

}  // namespace
}  // namespace quarvel

// The desktop lyrics inside the client: the window made at start-up with the saved look, the
// lyrics button, the settings panel's hover rules and lists, the choices kept in pz.ini across
// a close and the next start, and the server's lyric, progress and time rows reaching the
// lyrics window and the player bar.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/core/lyrics/colour_presets.h"
#include "client/core/side_drawer.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_pictures.h"
#include "client/forms/lyrics/desktop_lyrics.h"
#include "client/forms/lyrics/lyrics_display.h"
#include "client/forms/lyrics/lyrics_support.h"
#include "platform/ui/hover_tip.h"
#include "tests/client/client_window_support.h"
#include "tests/client_lyrics/pixels.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_message.h"

namespace quarvel {
namespace {

namespace n = main_names;
using ui::EventKind;
using ui::test_hooks::advance_clocks;

class ClientLyricsTest : public testing::ClientWindowTest {
  protected:
    // The program with the real lyrics window; `lyrics` is the window's object.
    ClientAppOptions with_real_lyrics() {
        ClientAppOptions options;
        auto display = std::make_unique<DesktopLyricsDisplay>();
        lyrics = &display->lyrics();
        options.lyrics = std::move(display);
        return options;
    }
    void click(std::string_view control) {
        form().raise(ui::UiEvent{.kind = EventKind::Click, .control = std::string(control)});
    }
    // What a listener's pick in a list does: the item is selected and the list reports it.
    void choose(std::string_view list, int item) {
        form().combo(list).set_selected(item);
        form().raise(ui::UiEvent{
            .kind = EventKind::Changed, .control = std::string(list), .argument = item});
    }
    void hover(bool entered) {
        form().raise(ui::UiEvent{.kind = entered ? EventKind::MouseEnter : EventKind::MouseLeave,
                                 .control = std::string(n::kLyricsButton),
                                 .argument = entered ? 1 : 0});
    }
    void open_drawer() {
        click(n::kUsersButton);
        advance_clocks(300);
        ASSERT_EQ(drawer_left(), kDrawerOpenLeft);
    }
    int drawer_left() { return form().tabs(n::kDrawer).geometry().left; }
    bool lyrics_visible() { return lyrics->is_created() && lyrics->handle()->visible(); }
    bool panel_visible() { return form().control(n::kLyricsPanel).visible(); }
    std::string tray_picture() {
        return window().tray_menu().item_picture(window().menu_items().lyrics_display);
    }

    DesktopLyrics* lyrics = nullptr;
};

std::array<ui::Colour, 2> preset_colours(int index) {
    const ColourPreset& p = kColourPresets[static_cast<std::size_t>(index)];
    return {colour_to_argb(p.first_colour), colour_to_argb(p.second_colour)};
}

TEST_F(ClientLyricsTest, StartUpMakesAHiddenLyricsWindowInTheSavedLook) {
    write_settings("[Wind]\r\n预设方案=7\r\n字体选择索引=1\r\n字体大小索引=4\r\n字体字形=假\r\n");
    open(with_real_lyrics());
    ASSERT_TRUE(lyrics->is_created());
    EXPECT_FALSE(lyrics->handle()->visible());
    EXPECT_TRUE(lyrics->handle()->hit_move());
    EXPECT_TRUE(lyrics->handle()->no_close());
    EXPECT_EQ(lyrics->handle()->title(), "VorelLyricsWindow");
    EXPECT_EQ(lyrics->text(), u"欢迎进入点歌客户端");
    ASSERT_TRUE(lyrics->font());
    EXPECT_EQ(lyrics->font()->pixel_size, 24);  // item 4 shows "24"
    EXPECT_EQ(lyrics->font()->style, 0);
    EXPECT_EQ(lyrics->normal_colours(), preset_colours(7));
    EXPECT_EQ(lyrics->normal_mode(), 2);
    EXPECT_EQ(app().lyrics_view().choices().lyrics_preset_index, 7);
    EXPECT_EQ(form().button(n::kLyricsButton).selection(), 0);
    EXPECT_FALSE(panel_visible());
    EXPECT_EQ(tray_picture(), client_pictures::kMenuEmpty);
}

TEST_F(ClientLyricsTest, TheLyricsButtonSwitchesTheWindowThePanelAndTheTrayTick) {
    open(with_real_lyrics());
    click(n::kLyricsButton);
    EXPECT_EQ(form().button(n::kLyricsButton).selection(), 1);
    EXPECT_TRUE(panel_visible());
    EXPECT_TRUE(lyrics_visible());
    EXPECT_EQ(tray_picture(), client_pictures::kMenuTick);

    click(n::kLyricsButton);
    EXPECT_EQ(form().button(n::kLyricsButton).selection(), 0);
    EXPECT_FALSE(panel_visible());
    EXPECT_FALSE(lyrics_visible());
    EXPECT_EQ(tray_picture(), client_pictures::kMenuEmpty);
}

TEST_F(ClientLyricsTest, TheLyricsButtonSlidesAnOpenDrawerClosedEitherWay) {
    open(with_real_lyrics());
    for (bool switching_on : {true, false}) {
        SCOPED_TRACE(switching_on ? "on" : "off");
        open_drawer();
        click(n::kLyricsButton);
        EXPECT_EQ(lyrics_visible(), switching_on);
        advance_clocks(300);
        EXPECT_EQ(drawer_left(), kDrawerClosedLeft);
    }
    // A closed drawer stays where it is.
    click(n::kLyricsButton);
    EXPECT_FALSE(window().side_drawer_sliding());
}

TEST_F(ClientLyricsTest, HoveringShowsTheTipAndThePanelOnlyWhenLyricsAreOnAndTheDrawerClosed) {
    struct HoverCase {
        const char* what;
        bool lyrics_on;
        bool drawer_open;
        bool panel_shown;
    };
    const HoverCase cases[] = {
        {"lyrics off", false, false, false},
        {"lyrics on", true, false, true},
        {"lyrics on, drawer open", true, true, false},
        {"lyrics off, drawer open", false, true, false},
    };
    for (const HoverCase& c : cases) {
        SCOPED_TRACE(c.what);
        open(with_real_lyrics());
        form().button(n::kLyricsButton).set_selection(c.lyrics_on ? 1 : 0);
        if (c.drawer_open) open_drawer();
        hover(true);
        EXPECT_EQ(panel_visible(), c.panel_shown);
        EXPECT_EQ(ui::tip_text(), "歌词");
        hover(false);
        EXPECT_FALSE(ui::tip_showing());
        EXPECT_EQ(panel_visible(), c.panel_shown);  // leaving keeps the panel as it was
        app_.reset();
    }
}

TEST_F(ClientLyricsTest, ThePanelsCloseButtonHidesOnlyThePanel) {
    open(with_real_lyrics());
    click(n::kLyricsButton);
    click(n::kLyricsClose);
    EXPECT_FALSE(panel_visible());
    EXPECT_TRUE(lyrics_visible());
    EXPECT_EQ(form().button(n::kLyricsButton).selection(), 1);
}

TEST_F(ClientLyricsTest, ThePresetListRecoloursTheShownLineAtOnceAndKeepsAnyIndex) {
    open(with_real_lyrics());
    lyrics->set_text("歌词歌词");
    // 浪漫紫's second colour lies at the line's mid-height; start-up's 秋色橙 has none of it.
    const auto violet = [](const ui::ArgbImage& shown) {
        return testing::count_pixels(
            shown, [](int, int, ui::Colour c) { return testing::near_colour(c, 0xFFFFA8FF, 6); });
    };
    EXPECT_EQ(violet(lyrics->handle()->image()), 0);
    choose(n::kPresetCombo, 4);
    EXPECT_EQ(lyrics->normal_colours(), preset_colours(4));
    EXPECT_EQ(lyrics->normal_mode(), 2);
    EXPECT_EQ(lyrics->normal_pen()->colour, colour_to_argb(kColourPresets[4].outline_colour));
    EXPECT_EQ(app().lyrics_view().choices().lyrics_preset_index, 4);
    EXPECT_GT(violet(lyrics->handle()->image()), 0);

    // An index beyond the table is kept and changes nothing.
    choose(n::kPresetCombo, 11);
    EXPECT_EQ(app().lyrics_view().choices().lyrics_preset_index, 11);
    EXPECT_EQ(lyrics->normal_colours(), preset_colours(4));
}

TEST_F(ClientLyricsTest, TheFontListsSetFaceSizeAndStyleFromTheKeptChoices) {
    open(with_real_lyrics());
    struct Step {
        std::string_view list;
        int item;
        float pixels;
        int style;
    };
    // Start-up: item 10 ("30"), bold.
    const Step steps[] = {
        {n::kBoldCombo, 0, 30, 0},              // 常规
        {n::kSizeCombo, 30, 50, 0},             // another size keeps it regular
        {n::kSizeCombo, 0, 20, 0},              // "20"
        {n::kSizeCombo, 76, 96, 0},             // "96"
        {n::kBoldCombo, 1, 96, ui::kFontBold},  // 粗体
        {n::kBoldCombo, 5, 96, ui::kFontBold},  // no such item: the style stays
        {n::kFontCombo, 2, 96, ui::kFontBold},  // 楷体, or the first installed fall-back
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.list) + " " + std::to_string(s.item));
        lyrics->set_text("字形");
        const std::u16string before = lyrics->text();
        choose(s.list, s.item);
        ASSERT_TRUE(lyrics->font());
        EXPECT_EQ(lyrics->font()->pixel_size, s.pixels);
        EXPECT_EQ(lyrics->font()->style, s.style);
        EXPECT_TRUE(ui::font_family_installed(lyrics->font()->family));
        // Drawn again at once: the shown picture is the latest drawing.
        EXPECT_EQ(lyrics->text(), before);
        EXPECT_EQ(testing::count_pixels(
                      lyrics->handle()->image(),
                      [&](int x, int y, ui::Colour c) { return c != lyrics->image().pixel(x, y); }),
                  0);
    }
    EXPECT_EQ(app().lyrics_view().choices().lyrics_font_index, 2);
    EXPECT_EQ(app().lyrics_view().choices().lyrics_size_index, 76);
    EXPECT_TRUE(app().lyrics_view().choices().lyrics_bold);
}

TEST_F(ClientLyricsTest, ChoicesAreWrittenAtCloseAndAppliedAtTheNextStart) {
    open(with_real_lyrics());
    choose(n::kPresetCombo, 9);
    choose(n::kFontCombo, 1);
    choose(n::kSizeCombo, 16);
    choose(n::kBoldCombo, 0);
    window().close_client_main_window();
    IniFile ini = IniFile::load(settings_file());
    EXPECT_EQ(ini.value("Wind", "预设方案"), "9");
    EXPECT_EQ(ini.value("Wind", "字体选择索引"), "1");
    EXPECT_EQ(ini.value("Wind", "字体大小索引"), "16");
    EXPECT_EQ(ini.value("Wind", "字体字形"), "假");

    app_.reset();
    open(with_real_lyrics());
    EXPECT_EQ(app().lyrics_view().choices().lyrics_preset_index, 9);
    EXPECT_EQ(app().lyrics_view().choices().lyrics_font_index, 1);
    EXPECT_EQ(app().lyrics_view().choices().lyrics_size_index, 16);
    EXPECT_FALSE(app().lyrics_view().choices().lyrics_bold);
    EXPECT_EQ(form().combo(n::kPresetCombo).selected(), 9);
    EXPECT_EQ(form().combo(n::kFontCombo).selected(), 1);
    EXPECT_EQ(form().combo(n::kSizeCombo).selected(), 16);
    EXPECT_EQ(form().combo(n::kBoldCombo).selected(), 0);
    ASSERT_TRUE(lyrics->font());
    EXPECT_EQ(lyrics->font()->pixel_size, 36);
    EXPECT_EQ(lyrics->font()->style, 0);
    EXPECT_EQ(lyrics->normal_colours(), preset_colours(9));

    // What the next close writes is what the lists show, unchanged.
    window().close_client_main_window();
    IniFile again = IniFile::load(settings_file());
    for (const char* key : {"预设方案", "字体选择索引", "字体大小索引", "字体字形"})
        EXPECT_EQ(again.value("Wind", key), ini.value("Wind", key)) << key;
}

// The server's rows that drive the lyrics window and the player bar, through the real link.
class ClientLyricsRowsTest : public ClientLyricsTest {
  protected:
    void SetUp() override {
        ClientLyricsTest::SetUp();
        open(with_real_lyrics());
    }
    // One message as it arrives from the server, handled once the window thread gets to it.
    void receive(std::string_view name, std::string_view text) {
        form().label(n::kSongTime).set_text("-");
        app().link().client_link_callback(LinkClientEvent{
            LinkClientEventKind::data, build_link_message(name, link_text_payload(text))});
        // A marker behind it: when it is handled, so is the message.
        app().link().client_link_callback(
            LinkClientEvent{LinkClientEventKind::data,
                            build_link_message(link_name::kSongTime, link_text_payload("marker"))});
        ASSERT_TRUE(
            testing::pump_until([&] { return form().label(n::kSongTime).text() == "marker"; }));
    }
};

TEST_F(ClientLyricsRowsTest, LyricLinesReachTheLyricsWindowAndTheLabelWithNothingPlayed) {
    // The line drawn last had a played part: a new line starts unplayed.
    lyrics->set_text("上一行", 60);
    receive(link_name::kLyricLine, "风吹过的街道");
    EXPECT_EQ(lyrics->text(), u"风吹过的街道");
    EXPECT_EQ(lyrics->progress(), 0);
    EXPECT_EQ(form().label(n::kLyricLine).text(), "风吹过的街道");
    // Drawn and shown even while the window is hidden, ready for when it is switched on.
    EXPECT_FALSE(lyrics_visible());
    EXPECT_FALSE(lyrics->handle()->image().empty());

    receive(link_name::kLyricLine, "");
    EXPECT_EQ(lyrics->text(), u"");
    EXPECT_EQ(form().label(n::kLyricLine).text(), "");
}

TEST_F(ClientLyricsRowsTest, ProgressAndTimeRowsDriveThePlayerBarNotTheLine) {
    receive(link_name::kLyricLine, "一行歌词");
    struct Row {
        std::string_view name;
        const char* payload;
        int bar;
        const char* time;
    };
    const Row rows[] = {
        {link_name::kSongProgress, "123.75", 123, nullptr},
        {link_name::kSongProgress, "578", 578, nullptr},
        {link_name::kSongProgress, "abc", 0, nullptr},
        {link_name::kSongTime, "01:02/03:04", 0, "01:02/03:04"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.payload);
        if (r.time) {
            // Its own row is the marker here.
            app().link().client_link_callback(
                LinkClientEvent{LinkClientEventKind::data,
                                build_link_message(r.name, link_text_payload(r.payload))});
            ASSERT_TRUE(
                testing::pump_until([&] { return form().label(n::kSongTime).text() == r.time; }));
        } else {
            receive(r.name, r.payload);
            EXPECT_EQ(form().progress_bar(n::kProgress).position(), r.bar);
        }
        EXPECT_EQ(lyrics->text(), u"一行歌词");
        EXPECT_EQ(lyrics->progress(), 0);
    }
}

}  // namespace
}  // namespace quarvel

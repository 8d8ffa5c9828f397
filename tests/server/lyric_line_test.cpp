// The lyric line of a moment and the numbers of the progress clock, as tables of cases.
#include "server/core/lyric_line.h"

#include <gtest/gtest.h>

#include <string>

#include "server/core/play_progress.h"

namespace quarvel {
namespace {

TEST(FindLyricLineTest, FindsTheLineOfTheLastStampHoldingTheTime) {
    struct Case {
        const char* what;
        std::string lyrics;
        std::string time;
        std::string line;
    };
    // Lyrics as the service sends them: a line break is backslash and n.
    const std::string song = R"([00:01.00]first\n[01:05.20]at one five\n[01:07.00]later\n)";
    const Case cases[] = {
        {"a stamp of that second", song, "01:05", "at one five"},
        {"the first line", song, "00:01", "first"},
        {"no stamp of that second", song, "01:06", ""},
        {"two stamps in one second: the last wins",
         R"([00:10.10]one\n[00:10.80]two\n[00:11.00]three\n)", "00:10", "two"},
        {"a repeated line has several stamps", R"([00:03.00][00:20.00]chorus\n)", "00:20",
         "chorus"},
        {"the last matching stamp wins even when its line is empty",
         R"([00:04.00]words\n[00:04.50]\n)", "00:04", ""},
        {"a last line without its break gives nothing", R"([00:01.00]a\n[00:02.00]end)", "00:02",
         ""},
        {"no stamps at all", "just words", "00:01", ""},
        {"empty lyrics", "", "00:01", ""},
        {"metadata stamps are lines too", R"([by:someone]\n[00:00.00]x\n)", "00:00", "x"},
        {"Chinese text", R"([00:30.00]月亮代表我的心\n)", "00:30", "月亮代表我的心"},
    };
    for (const Case& c : cases) EXPECT_EQ(find_lyric_line(c.lyrics, c.time), c.line) << c.what;
}

TEST(TextAfterMarkerTest, SearchesBackwardsOrForwardsFromTheStart) {
    struct Case {
        std::string text;
        std::string marker;
        int start;
        bool ignore_case;
        std::string after;
    };
    const Case cases[] = {
        {"a]b]c", "]", 0, false, "c"},    // start 0: the last occurrence
        {"a]b]c", "]", 3, false, "b]c"},  // begins at character 3 at most: the first
        {"a]b]c", "]", 2, false, "c"},    {"a]b]c", "]", 1, false, "c"},
        {"a]b]c", "]", -1, false, "b]c"},  // forwards from the first character
        {"a]b]c", "]", -3, false, "c"},    // forwards from character 3
        {"a]b]c", "]", -5, false, ""},    {"aXbxc", "x", 0, false, "c"},
        {"axbXc", "x", 0, true, "c"},     {"abc", "z", 0, false, ""},
        {"abc", "", 0, false, ""},        {"ab", "abc", 0, false, ""},
        {"abc", "c", 0, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_after_marker(c.text, c.marker, c.start, c.ignore_case), c.after)
            << c.text << " " << c.marker << " " << c.start;
    }
}

TEST(PlayProgressTest, TimesAreTwoDigitMinutesAndSeconds) {
    struct Case {
        double seconds;
        std::string text;
    };
    const Case cases[] = {{0, "00:00"},      {5.9, "00:05"},  {65, "01:05"},      {125, "02:05"},
                          {599.99, "09:59"}, {3600, "60:00"}, {6000.5, "100:00"}, {-1, "00:00"}};
    for (const Case& c : cases) EXPECT_EQ(format_mm_ss(c.seconds), c.text) << c.seconds;
}

TEST(PlayProgressTest, SliderAndProgressScaleThePositionAndNeverDivideByAnUnknownLength) {
    struct Case {
        std::int64_t position;
        std::int64_t length;
        int slider;
        std::string progress;
    };
    const Case cases[] = {
        {0, 1000000, 0, "0"},
        {500000, 1000000, 500, "289"},
        {1000000, 1000000, 1000, "578"},
        {1234, 1000000, 1, "0.713252"},
        {999999, 1000000, 999, "577.999422"},
        {100, 0, 0, ""},
        {100, -1, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(slider_position(c.position, c.length), c.slider) << c.position << "/" << c.length;
        EXPECT_EQ(progress_text(c.position, c.length), c.progress) << c.position << "/" << c.length;
    }
}

}  // namespace
}  // namespace quarvel

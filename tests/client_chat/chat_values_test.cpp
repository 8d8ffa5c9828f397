// The chat's values without a window: time lines, bubble sizes, picture headers, the markers
// the emoticon sets are written with, the sets themselves and the picture checks.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/text/text_encoding.h"
#include "client/core/chat/bubble_measure.h"
#include "client/core/chat/chat_pictures.h"
#include "client/core/chat/chat_time.h"
#include "client/core/chat/emoticon_sets.h"
#include "client/core/chat/picture_probe.h"
#include "client/core/chat/text_markers.h"
#include "tests/client_chat/client_link_support.h"
#include "tests/fakes/picture_bytes.h"
#include "toolkit/link/compressed_block.h"

namespace quarvel {
namespace {

using testing::FixedMeasurer;

// Each case pairs a local time with its text and its minute of the day (hour × 60 + minute). For
// example, 9:05 gives 9 × 60 + 5 = 545 and 23:59 gives 1439, the largest minute there is.
TEST(ChatTime, TheTimeTextHasNoLeadingZeroInTheHourAndTwoDigitsInTheMinute) {
    struct Case {
        LocalTime time;
        std::string text;
        int minute;
    };
    const Case cases[] = {
        {{9, 5}, "9:05", 545},     {{10, 30}, "10:30", 630}, {{0, 0}, "0:00", 0},
        {{23, 59}, "23:59", 1439}, {{12, 9}, "12:09", 729},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chat_time_text(c.time), c.text);
        EXPECT_EQ(minute_of_day(c.time), c.minute);
    }
}

// The cases are due only when the current minute is at least 2 past the last one announced: 602 −
// 600 = 2 is due, 601 − 600 = 1 is not. A smaller current minute, as after midnight, is never due
// until it again passes the last by 2, as 5 after 3 does.
TEST(ChatTime, ATimeLineIsDueTwoMinutesAfterTheLastAndNotAfterMidnight) {
    struct Case {
        int current;
        int last;
        bool due;
    };
    const Case cases[] = {
        {600, 600, false},
        {601, 600, false},
        {602, 600, true},
        {900, 600, true},
        // Just after midnight the minute of the day is smaller than the last one announced.
        {0, 1439, false},
        {3, 1439, false},
        {5, 3, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(time_line_due(c.current, c.last), c.due) << c.current << " after " << c.last;
    }
}

// The pairs pin measure_bubble's sizes for one measured text. A single line of 300 or less gains
// 20 in width, so 300 × 20 becomes 320 × 36. Any width over 300 comes back 318 wide, taller by
// each wrapped line: 301 and 600 give two lines (56 high), 601 gives three (74 high). A zero size,
// a zero width or a height under one line comes back unchanged.
TEST(BubbleSize, FollowsTheMeasuredTextAndWrapsEveryThreeHundredPixels) {
    struct Case {
        TextSize measured;
        TextSize bubble;
    };
    const Case cases[] = {
        {{300, 20}, {320, 36}},                        // one line, just fits
        {{301, 20}, {318, 56}},                        // two lines of 300
        {{600, 20}, {318, 56}},                        // exactly two lines
        {{601, 20}, {318, 74}},                        // three lines
        {{120, 40}, {140, 54}},                        // two lines by a line break
        {{450, 40}, {318, 96}},                        // a line break and a wrap
        {{0, 0}, {0, 0}},                              // nothing to measure keeps its size
        {{0, 20}, {0, 20}},     {{50, 12}, {50, 12}},  // smaller than a line: as measured
    };
    for (const Case& c : cases) {
        // A fresh measurer for each case. Its `fixed` entry makes "x" measure as the case's size,
        // because FixedMeasurer checks `fixed` before it counts any characters.
        FixedMeasurer m;
        m.fixed = {{"x", c.measured}};
        EXPECT_EQ(measure_bubble("x", m), c.bubble)
            << c.measured.width << " x " << c.measured.height;
    }
}

// Builds a string from byte values. Each int is cut to one char, so 0xff becomes a single byte and
// not text.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// Writes v as four bytes, lowest first. Going through unsigned keeps negatives in two's
// complement, so -30 comes out as e2 ff ff ff.
std::string le32(int v) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((static_cast<unsigned>(v) >> (8 * i)) & 0xff);
    return out;
}

// 34 bytes: "BM", 16 zero bytes, the width at offset 18 and the height at offset 22 (each a signed
// little-endian 32-bit value), then 8 zero bytes. A negative height is BMP's top-down layout; the
// probe is expected to report its absolute value.
std::string bmp(int width, int height) {
    return "BM" + std::string(16, '\0') + le32(width) + le32(height) + std::string(8, '\0');
}

// In the JPEG bytes, the APP0 length 00 04 covers its own two bytes and two more. After that come
// two ff fill bytes, then the ff c0 frame header with length 0x11, precision 8, height 0x012c =
// 300 and width 0x0258 = 600.
TEST(PictureProbe, ReadsTheSizeEachFormatsHeaderClaims) {
    // A JPEG: an APP0 segment, fill bytes, then the frame header.
    const std::string jpeg = bytes({0xff, 0xd8, 0xff, 0xe0, 0x00, 0x04, 0x00, 0x00, 0xff, 0xff,
                                    0xff, 0xc0, 0x00, 0x11, 0x08, 0x01, 0x2c, 0x02, 0x58});
    struct Case {
        std::string name;
        std::string data;
        int width;
        int height;
        std::string kind;
    };
    // The 12-byte cut ends right after the ff c0 marker, before the frame header's length and
    // sizes. A zero segment length is smaller than the two bytes the length field itself takes.
    const std::vector<Case> cases = {
        {"jpeg past fill bytes", jpeg, 600, 300, "jpg"},
        {"png", testing::png_header(352, 200), 352, 200, "png"},
        {"gif", testing::make_gif(7, 5, 1), 7, 5, "gif"},
        {"bmp bottom-up", bmp(40, 30), 40, 30, "bmp"},
        {"bmp top-down", bmp(40, -30), 40, 30, "bmp"},
        {"unknown", "hello world", 0, 0, ""},
        {"jpeg cut before its frame header", jpeg.substr(0, 12), 0, 0, ""},
        {"jpeg with a zero segment length", bytes({0xff, 0xd8, 0xff, 0xe0, 0, 0, 0, 0}), 0, 0, ""},
        {"png cut short", testing::png_header(10, 10).substr(0, 20), 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbedPicture p;
        // probe_image_size returns the width it found, and 0 when it recognises nothing; the
        // width, height and kind land in p.
        EXPECT_EQ(probe_image_size(c.data, p), c.width);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.kind, c.kind);
    }
    // The picture starts as 1 × 2 png. "GIF8" is only 4 bytes, so the probe returns 0 without
    // touching the fields.
    ProbedPicture untouched{1, 2, "png"};
    EXPECT_EQ(probe_image_size("GIF8", untouched), 0);
    EXPECT_EQ(untouched.width, 1);  // fewer than 6 bytes: left as it was
}

TEST(Markers, CutEveryPieceBetweenTheMarkersWithTheOptionsAsked) {
    using Set = std::function<void(MarkerOptions&)>;
    struct Case {
        std::string name;
        std::string text;
        Set options;
        std::vector<std::string> items;
        std::string start = "[a]";
        std::string end = "[b]";
    };
    // In the shared text, the three pieces are separated by CRLF and an empty line. "[a]one[b]"
    // spans indexes 0–8, so a search from position 5 finds the next "[a]" at 11 and yields only
    // "two" and "three". With max_length 4, "three" (five characters) is left out.
    const std::string set = "[a]one[b]\r\n[a]two[b]\r\n\r\n[a]three[b]";
    const Set plain = [](MarkerOptions&) {};
    const std::vector<Case> cases = {
        {"plain", set, plain, {"one", "two", "three"}},
        {"none", "no markers here", plain, {}},
        {"start without end", "[a]one[b] [a]dangling", plain, {"one"}},
        {"empty piece", "[a][b]", plain, {""}},
        {"case-insensitive",
         "<B>x</b><b>y</B>",
         [](MarkerOptions& o) { o.case_insensitive = true; },
         {"x", "y"},
         "<b>",
         "</b>"},
        {"case-sensitive", "<B>x</b><b>y</B>", plain, {}, "<b>", "</b>"},
        {"length limit", set, [](MarkerOptions& o) { o.max_length = 4; }, {"one", "two"}},
        {"prefix and suffix",
         "[a]x[b]",
         [](MarkerOptions& o) {
             o.prefix = "<";
             o.suffix = ">";
         },
         {"<x>"}},
        {"keeping the markers",
         "[a]x[b]",
         [](MarkerOptions& o) {
             o.keep_start_marker = true;
             o.keep_end_marker = true;
         },
         {"[a]x[b]"}},
        {"from a position", set, [](MarkerOptions& o) { o.start_position = 5; }, {"two", "three"}},
        {"position past the end", set, [](MarkerOptions& o) { o.start_position = 500; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerOptions options;
        c.options(options);
        // out starts with a stray entry, yet each case expects only its own items, so the function
        // replaces what out held. Its return equals the number of pieces.
        std::vector<std::string> out = {"left over"};
        EXPECT_EQ(cut_all_between_markers(c.text, c.start, c.end, out, options),
                  static_cast<int>(c.items.size()));
        EXPECT_EQ(out, c.items);
    }
    std::vector<std::string> out;
    // An empty start marker finds nothing and returns 0; the options argument is left at its
    // default here.
    EXPECT_EQ(cut_all_between_markers("abc", "", "c", out), 0);
}

TEST(EmoticonSets, TheShippedFileHoldsSevenSetsOfTheirCounts) {
    const EmoticonSetTexts sets = read_emoticon_sets(QUARVEL_EMOTICON_FILE);
    const std::size_t counts[] = {37, 31, 24, 24, 20, 27, 24};
    for (int i = 0; i < kEmoticonSetCount; ++i) {
        const std::vector<std::string> urls = emoticon_urls(sets[static_cast<std::size_t>(i)]);
        EXPECT_EQ(urls.size(), counts[i]) << "set " << i + 1;
        for (const std::string& url : urls) EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
    }
}

TEST(EmoticonSets, ParsesSetsByNumberAndSkipsCommentsEmptyLinesAndOtherSchemes) {
    const std::string file =
        "# comment\r\n"
        "== 2 second\n"
        "[表情前面]http://h/a.gif[表情后面]\n"
        "\n"
        "[表情前面]file:///etc/passwd[表情后面]\n"
        "# [表情前面]http://h/commented.gif[表情后面]\n"
        "== 9 out of range\n"
        "[表情前面]http://h/nowhere.gif[表情后面]\n"
        "== 1 first\r\n"
        "[表情前面]https://h/b.gif[表情后面][表情前面]https://h/c.gif[表情后面]";
    const EmoticonSetTexts sets = parse_emoticon_sets(file);
    EXPECT_EQ(emoticon_urls(sets[0]),
              (std::vector<std::string>{"https://h/b.gif", "https://h/c.gif"}));
    EXPECT_EQ(emoticon_urls(sets[1]), (std::vector<std::string>{"http://h/a.gif"}));
    for (int i = 2; i < kEmoticonSetCount; ++i)
        EXPECT_TRUE(sets[static_cast<std::size_t>(i)].empty());
    // A file that cannot be opened gives empty sets instead of failing.
    EXPECT_TRUE(emoticon_urls(read_emoticon_sets("/nonexistent/emoticons.txt")[0]).empty());
}

TEST(ChatPictures, APictureComesBackAsItWentAndBadOnesComeBackEmpty) {
    const std::string gif = testing::make_gif(30, 20, 3);
    // Encoding then decoding must give back the very same bytes.
    EXPECT_EQ(decode_chat_picture(encode_chat_picture(gif)), gif);

    // Blocks whose stated size is too large are refused before anything is unpacked.
    std::string block = compress_block(gif);
    // The four bytes at offset 4 of the packed block are overwritten with one more than
    // kMaxReceivedPictureBytes; the test treats them as the block's stated unpacked size.
    std::string claims_too_much = block;
    claims_too_much.replace(4, 4, le32(static_cast<int>(kMaxReceivedPictureBytes) + 1));
    struct Case {
        std::string name;
        std::string text;
    };
    // The last case is twice the allowed byte count in characters, more than any allowed block
    // could take once encoded, so it is refused by its length.
    const std::vector<Case> cases = {
        {"not base64 of a block", "bm90IGEgYmxvY2s="},
        {"empty", ""},
        {"claims too much", base64_encode(claims_too_much)},
        {"an empty file's block", encode_chat_picture("")},
        {"not a picture", encode_chat_picture("just some text, long enough")},
        {"too many pixels", encode_chat_picture(testing::png_header(5000, 5000))},
        {"too long to hold an allowed block", std::string(kMaxReceivedPictureBytes * 2, 'A')},
    };
    // Each bad input decodes to an empty string, never to partial bytes.
    for (const Case& c : cases) EXPECT_TRUE(decode_chat_picture(c.text).empty()) << c.name;
}

// Only the header is read: 0 × 10 counts as no picture, and the pixel limit falls between 4096 ×
// 4096 (allowed) and 4096 × 4097 (refused).
TEST(ChatPictures, AFileIsCheckedByItsHeaderBeforeItIsSent) {
    EXPECT_EQ(check_picture_bytes(testing::make_gif(4, 4, 1)), PictureFileCheck::kOk);
    EXPECT_EQ(check_picture_bytes(bmp(10, 10)), PictureFileCheck::kOk);
    EXPECT_EQ(check_picture_bytes("plain text, not a picture"), PictureFileCheck::kNotPicture);
    EXPECT_EQ(check_picture_bytes(testing::png_header(0, 10)), PictureFileCheck::kNotPicture);
    EXPECT_EQ(check_picture_bytes(testing::png_header(5000, 5000)),
              PictureFileCheck::kTooManyPixels);
    EXPECT_EQ(check_picture_bytes(testing::png_header(4096, 4097)),
              PictureFileCheck::kTooManyPixels);
    EXPECT_EQ(check_picture_bytes(testing::png_header(4096, 4096)), PictureFileCheck::kOk);
    // Each refusal says its own reason.
    std::set<std::string_view> texts;
    for (PictureFileCheck c : {PictureFileCheck::kUnreadable, PictureFileCheck::kTooLarge,
                               PictureFileCheck::kTooManyPixels, PictureFileCheck::kNotPicture}) {
        EXPECT_FALSE(picture_check_text(c).empty());
        texts.insert(picture_check_text(c));
    }
    EXPECT_EQ(texts.size(), 4u);
    EXPECT_EQ(picture_check_text(PictureFileCheck::kTooManyPixels),
              "图片尺寸太大了，请选择不超过4096×4096像素的图片！");
}

}  // namespace
}  // namespace quarvel

// Small value rules of the client: texts to bools and ints, the control-font description, the
// side drawer's decisions and the random-avatar service's request and answer.
#include <gtest/gtest.h>

#include <climits>

#include "base/byte_order.h"
#include "client/core/control_font.h"
#include "client/core/random_avatar.h"
#include "client/core/side_drawer.h"
#include "client/core/text_values.h"

namespace quarvel {
namespace {

// Only the exact word 真 is true: spaces, a doubled word and other true-looking texts all read as
// false.
TEST(TextValues, OnlyTheWordForTrueIsTrue) {
    EXPECT_TRUE(text_to_bool("真"));
    for (const char* t : {"假", "", "1", "true", "真 ", " 真", "真真"})
        EXPECT_FALSE(text_to_bool(t)) << t;
    EXPECT_EQ(bool_to_text(true), "真");
    EXPECT_EQ(bool_to_text(false), "假");
}

// Leading spaces are skipped, one sign is taken, digits are read up to the first other character,
// and overflow clamps to INT_MAX or INT_MIN; a sign followed by a space gives 0.
TEST(TextValues, ANumberIsItsLeadingDigits) {
    struct {
        const char* text;
        int value;
    } cases[] = {{"800", 800},
                 {"", 0},
                 {"abc", 0},
                 {"12abc", 12},
                 {"  42", 42},
                 {"-7", -7},
                 {"+5", 5},
                 {"123.75", 123},
                 {"99999999999", INT_MAX},
                 {"-99999999999", INT_MIN},
                 {"- 3", 0}};
    for (const auto& c : cases) EXPECT_EQ(text_to_int(c.text), c.value) << c.text;
}

// The same reading in 64 bits: positive overflow gives LLONG_MAX, negative overflow gives
// -LLONG_MAX, and text with no leading digits gives 0.
TEST(TextValues, ALongNumberKeepsItsSixtyFourBits) {
    struct {
        const char* text;
        long long value;
    } cases[] = {{"3000000000", 3000000000LL},
                 {"2147483648", 2147483648LL},
                 {"-2147483649", -2147483649LL},
                 {"9223372036854775807", LLONG_MAX},
                 {"99999999999999999999999", LLONG_MAX},
                 {"-99999999999999999999999", -LLONG_MAX},
                 {"123.75", 123},
                 {"x1", 0}};
    for (const auto& c : cases) EXPECT_EQ(text_to_int64(c.text), c.value) << c.text;
}

// Layout: 64 bytes of face name in UTF-16LE ending in a NUL, then five little-endian 32-bit
// numbers at 64 to 80; with only a size given, the other four are 0.
TEST(ControlFont, EightyFourBytesOfFaceAndFiveNumbers) {
    Bytes font = make_control_font("微软雅黑", 14);
    ASSERT_EQ(font.size(), 84u);
    // 微软雅黑 in UTF-16LE, then its NUL, then zeros up to byte 64.
    EXPECT_EQ(font.substr(0, 10), std::string("\xae\x5f\x6f\x8f\xc5\x96\xd1\x9e\0\0", 10));
    EXPECT_EQ(font.substr(10, 54), std::string(54, '\0'));
    EXPECT_EQ(get_u32_le(font.data() + 64), 14u);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(get_u32_le(font.data() + 64 + 4 * i), 0u);

    // The extra arguments fill the numbers in order; -1 is stored as 0xffffffff.
    Bytes styled = make_control_font("A", 20, 1, 2, 3, -1);
    EXPECT_EQ(styled.substr(0, 4), std::string("A\0\0\0", 4));
    EXPECT_EQ(get_u32_le(styled.data() + 64), 20u);
    EXPECT_EQ(get_u32_le(styled.data() + 68), 1u);
    EXPECT_EQ(get_u32_le(styled.data() + 80), 0xffffffffu);
}

TEST(ControlFont, AnEmptyOrLongFaceStillLeavesAnEndedName) {
    // Empty input and input that is not UTF-8 both give only the 2-byte end mark.
    EXPECT_EQ(caption_to_utf16(""), std::string(2, '\0'));
    EXPECT_EQ(caption_to_utf16("\xff\xfe bad"), std::string(2, '\0'));
    EXPECT_EQ(make_control_font("", 12).substr(0, 64), std::string(64, '\0'));
    // 40 characters are cut to 31: 62 bytes of name plus the 2-byte NUL fill the 64 bytes exactly.
    Bytes longer = make_control_font(std::string(40, 'x'), 12);
    ASSERT_EQ(longer.size(), 84u);
    for (int i = 0; i < 31; ++i) EXPECT_EQ(longer.substr(2 * i, 2), std::string("x\0", 2));
    EXPECT_EQ(longer.substr(62, 2), std::string(2, '\0'));
    EXPECT_EQ(get_u32_le(longer.data() + 64), 12u);
}

TEST(SideDrawer, WhatAClickOnADrawerButtonDoes) {
    // 640 is neither the closed nor the open left edge.
    constexpr int closed = kDrawerClosedLeft, open = kDrawerOpenLeft, between = 640;
    struct {
        int left, shown, member;
        DrawerAction action;
    } cases[] = {
        {closed, 0, 1, DrawerAction::kOpen},     {closed, 1, 1, DrawerAction::kOpen},
        {closed, 0, 0, DrawerAction::kOpen},     {open, 1, 1, DrawerAction::kClose},
        {open, 0, 0, DrawerAction::kClose},      {open, 1, 0, DrawerAction::kShowPage},
        {open, 0, 1, DrawerAction::kShowPage},   {between, 0, 0, DrawerAction::kNothing},
        {between, 1, 0, DrawerAction::kNothing}, {-1, 0, 1, DrawerAction::kNothing},
    };
    // At the closed edge every click opens; at the open edge equal shown and member close, unequal
    // ones show the page; at any other left nothing happens.
    for (const auto& c : cases) {
        EXPECT_EQ(drawer_toggle_action(c.left, c.shown, c.member), c.action)
            << c.left << " " << c.shown << " " << c.member;
    }
    // A close does something only at the open edge.
    EXPECT_EQ(drawer_close_action(open), DrawerAction::kClose);
    EXPECT_EQ(drawer_close_action(closed), DrawerAction::kNothing);
    EXPECT_EQ(drawer_close_action(between), DrawerAction::kNothing);
}

// The kind word is sent as UTF-8 bytes percent-encoded, then format=json is appended.
TEST(RandomAvatar, TheKindWordTravelsPercentEncodedAsUtf8) {
    EXPECT_EQ(random_avatar_request_url("https://avatars.example", "动漫女"),
              "https://avatars.example/api/rand.avatar?sort=%E5%8A%A8%E6%BC%AB%E5%A5%B3"
              "&format=json");
    // & and = in the word are encoded too, so it cannot add its own format parameter.
    EXPECT_EQ(random_avatar_request_url("http://127.0.0.1:9", "男&format=xml"),
              "http://127.0.0.1:9/api/rand.avatar?sort=%E7%94%B7%26format%3Dxml&format=json");
}

// The imgurl value is read from the JSON with escaped slashes undone; a missing key, non-JSON text
// or an empty answer all give an empty string.
TEST(RandomAvatar, TheAnswerGivesItsImgurl) {
    EXPECT_EQ(read_random_avatar_reply(R"({"code":"200","imgurl":"https://img.example/a.jpg"})"),
              "https://img.example/a.jpg");
    EXPECT_EQ(
        read_random_avatar_reply(R"({"code":"200","imgurl":"https:\/\/img.example\/中.jpg"})"),
        "https://img.example/中.jpg");
    EXPECT_EQ(read_random_avatar_reply(R"({"code":"200"})"), "");
    EXPECT_EQ(read_random_avatar_reply("<html>"), "");
    EXPECT_EQ(read_random_avatar_reply(""), "");
}

}  // namespace
}  // namespace quarvel

// The chat's rows: the counter that numbers them and empties the chat, the sizes of each kind
// of row, and pictures that fill in later.
#include "client/core/chat/chat_room.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "client/core/chat/chat_pictures.h"
#include "tests/client_chat/client_link_support.h"
#include "tests/fakes/picture_bytes.h"

namespace quarvel {
namespace {

using testing::FixedMeasurer;
using testing::RecordingView;

class ChatRoomTest : public ::testing::Test {
  protected:
    RecordingView view_;
    FixedMeasurer measurer_;
    ChatRoom room_{view_, measurer_};
};

TEST_F(ChatRoomTest, FromStartUp498RowsFitThenTheChatEmptiesAndAfterThat499) {
    for (int i = 0; i < 498; ++i) room_.add_system_line("line");
    EXPECT_EQ(room_.rows().size(), 498u);
    EXPECT_EQ(room_.rows().front().element_id, 2);
    EXPECT_EQ(room_.rows().back().element_id, 499);

    room_.add_text_bubble(kOtherSide, {}, "a", "the one after");
    ASSERT_EQ(room_.rows().size(), 1u);
    EXPECT_EQ(room_.rows().front().element_id, 1);
    EXPECT_EQ(room_.rows().front().text, "the one after");
    EXPECT_EQ(view_.chat.end()[-2], "clear");

    for (int i = 0; i < 498; ++i) room_.add_system_line("line");
    EXPECT_EQ(room_.rows().size(), 499u);
    room_.add_system_line("again");
    EXPECT_EQ(room_.rows().size(), 1u);
}

TEST_F(ChatRoomTest, CardsCountTowardTheRowsButHaveNoElementAndOtherSidesOnlyCount) {
    room_.add_now_playing_card({}, {}, "song", "artist", "系统随机");
    EXPECT_EQ(room_.row_counter(), 2);
    EXPECT_EQ(room_.rows().back().height, 136);
    EXPECT_EQ(room_.rows().back().element_id, 0);
    EXPECT_EQ(room_.add_text_bubble(3, {}, "a", "b"), 0);
    EXPECT_EQ(room_.add_picture_bubble(0, {}, "a", {}), 0);
    EXPECT_EQ(room_.row_counter(), 4);
    EXPECT_EQ(room_.rows().size(), 1u);
}

// A client left running for a week meets thousands of song starts: the cards empty the chat
// as its other rows do, and the ids of the rows' own elements stay below the fixed ones.
TEST_F(ChatRoomTest, TenThousandCardsNeverHoldMoreThanTheChatsRows) {
    std::size_t most = 0;
    for (int i = 0; i < 10000; ++i) {
        if (i % 3 == 0) room_.add_system_line("line");
        room_.add_now_playing_card({}, "cover", "song", "artist", "listener");
        most = std::max(most, room_.rows().size());
        ASSERT_LT(room_.row_counter(), kChatRowLimit);
    }
    EXPECT_EQ(most, static_cast<std::size_t>(kChatRowLimit - 1));
    for (const ChatRow& row : room_.rows()) EXPECT_LT(row.element_id, kChatRowLimit);
    EXPECT_GE(std::count(view_.chat.begin(), view_.chat.end(), "clear"), 26);
    // What the rows hold is kept count of through every clear.
    std::size_t held = 0;
    for (const ChatRow& row : room_.rows()) held += row.avatar.size() + row.picture.size();
    EXPECT_EQ(room_.held_picture_bytes(), held);
}

// Names, system lines and card texts come from peers and services: whatever control
// characters they hold, each stays one line; a message keeps its own lines.
TEST_F(ChatRoomTest, WhatPeersSendNeverDrawsALineOfItsOwn) {
    const std::string forged = "x\n【系统】服务端已关闭";
    const std::string shown = "x\u21b5【系统】服务端已关闭";
    room_.add_text_bubble(kOtherSide, {}, forged, "first\r\nsecond\x07");
    room_.add_picture_bubble(kOtherSide, {}, forged, {});
    room_.add_emoticon_bubble(kOtherSide, {}, forged, {});
    room_.add_system_line(forged + " 加入聊天室");
    const int card = room_.add_now_playing_card({}, {}, "song\rname", "a\nb", forged);
    const auto& rows = room_.rows();
    ASSERT_EQ(rows.size(), 5u);
    for (int i : {0, 1, 2}) EXPECT_EQ(rows[i].name, shown) << i;
    EXPECT_EQ(rows[0].text, "first\nsecond ");
    EXPECT_EQ(rows[3].text, shown + " 加入聊天室");
    EXPECT_EQ(rows[4].song_name, "song\u21b5name");
    EXPECT_EQ(rows[4].artists, "a\u21b5b");
    EXPECT_EQ(rows[4].requester, shown);

    // A card shown before its song's details came gets its texts later, in the same form.
    view_.chat.clear();
    room_.set_card_texts(card, "later\nname", "later artist");
    EXPECT_EQ(rows[4].song_name, "later\u21b5name");
    EXPECT_EQ(rows[4].artists, "later artist");
    EXPECT_EQ(view_.chat, (std::vector<std::string>{"change 4"}));
    room_.set_card_texts(rows[0].serial, "not a card", "");
    EXPECT_EQ(rows[0].song_name, "");
}

TEST_F(ChatRoomTest, EachKindOfRowHasTheSizeOfWhatItShows) {
    measurer_.fixed = {{"short", {300, 20}}, {"longer", {301, 20}}, {"— 9:05", {40, 16}}};
    room_.add_text_bubble(kOwnSide, {}, "me", "short");
    room_.add_text_bubble(kOtherSide, {}, "you", "longer");
    room_.add_system_line("— 9:05");
    room_.add_picture_bubble(kOtherSide, {}, "p", testing::png_header(352, 200));
    room_.add_picture_bubble(kOtherSide, {}, "p", testing::png_header(100, 50));
    room_.add_picture_bubble(kOtherSide, {}, "p", "not a picture");
    room_.add_emoticon_bubble(kOtherSide, {}, "e", {});
    struct Expected {
        int width;
        int height_inner;
        int height;
    };
    const Expected expected[] = {
        {320, 36, 76},   {318, 56, 96},              // bubbles
        {60, 28, 40},                                // the system line's background, centred
        {176, 100, 140}, {100, 50, 90}, {0, 0, 40},  // pictures
        {120, 120, 160},                             // the emoticon
    };
    ASSERT_EQ(room_.rows().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const ChatRow& row = room_.rows()[i];
        EXPECT_EQ(row.width, expected[i].width);
        EXPECT_EQ(row.height_inner, expected[i].height_inner);
        EXPECT_EQ(row.height, expected[i].height);
    }
    EXPECT_EQ(room_.rows()[2].left, (690 - 40) / 2 - 10);
    EXPECT_EQ(room_.rows()[0].side, kOwnSide);
}

TEST_F(ChatRoomTest, PicturesFillInTheirRowWhereverItIsNowAndNotAfterItWent) {
    const int first = room_.add_emoticon_bubble(kOtherSide, {}, "a", {});
    const int second = room_.add_text_bubble(kOtherSide, {}, "b", "hi");
    room_.remove_row(0);
    view_.chat.clear();
    room_.set_avatar(second, "avatar");
    room_.set_picture(first, "gone");  // its row was deleted: nothing happens
    EXPECT_EQ(view_.chat, (std::vector<std::string>{"change 0"}));
    EXPECT_EQ(room_.rows()[0].avatar, "avatar");
    EXPECT_FALSE(room_.remove_row(5));
    // A list's row number finds the row only while there is one.
    EXPECT_EQ(room_.row_at(0), &room_.rows()[0]);
    EXPECT_EQ(room_.row_at(1), nullptr);
    EXPECT_EQ(room_.row_at(-1), nullptr);
    room_.clear();
    EXPECT_EQ(room_.row_at(0), nullptr);
    EXPECT_TRUE(room_.rows().empty());
}

TEST_F(ChatRoomTest, RowsLetTheirPictureBytesGoOldestFirstBeyondWhatTheChatHolds) {
    const std::size_t big = kChatPictureBytesHeld / 3 + 1;
    const int first = room_.add_picture_bubble(kOtherSide, "avatar", "a", Bytes(big, 'p'));
    const int second = room_.add_emoticon_bubble(kOtherSide, {}, "b", {});
    room_.set_picture(second, Bytes(big, 'e'));
    room_.add_text_bubble(kOtherSide, "avatar", "c", "hi");
    EXPECT_EQ(room_.rows()[0].picture.size(), big);  // still within what the chat holds
    const int last = room_.add_picture_bubble(kOtherSide, {}, "d", Bytes(big, 'q'));
    // Beyond it, but the view has shown none of them yet (it decodes one picture a pass): every
    // byte stays, or a picture still waiting for its pass would never be shown.
    EXPECT_EQ(room_.rows()[room_.index_of(first)].picture.size(), big);
    EXPECT_GT(room_.held_picture_bytes(), kChatPictureBytesHeld);
    for (int serial : {first, second, last}) {
        room_.picture_shown(serial, ChatRowPart::kAvatar);
        room_.picture_shown(serial, ChatRowPart::kPicture);
    }
    const int late = room_.index_of(first);
    // Once shown, the oldest row let its bytes go; the newer ones keep theirs.
    EXPECT_TRUE(room_.rows()[late].picture.empty());
    EXPECT_TRUE(room_.rows()[late].avatar.empty());
    EXPECT_EQ(room_.rows()[room_.index_of(second)].picture.size(), big);
    EXPECT_EQ(room_.rows()[room_.index_of(last)].picture.size(), big);
    EXPECT_LE(room_.held_picture_bytes(), kChatPictureBytesHeld);
}

TEST(PictureDisplaySize, WidePicturesShrinkTo176KeepingTheirShape) {
    EXPECT_EQ(picture_display_size(352, 200), (TextSize{176, 100}));
    EXPECT_EQ(picture_display_size(177, 3), (TextSize{176, 2}));
    EXPECT_EQ(picture_display_size(176, 900), (TextSize{176, 900}));
    EXPECT_EQ(picture_display_size(0, 0), (TextSize{0, 0}));
}

}  // namespace
}  // namespace quarvel

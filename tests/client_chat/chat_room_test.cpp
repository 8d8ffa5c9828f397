// The chat's rows: the counter that numbers them and empties the chat, the sizes of each kind
// of row, and pictures that fill in later.
#include "client/core/chat/chat_room.h"

#include <gtest/gtest.h>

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

TEST_F(ChatRoomTest, CardsDoNotCountAndOtherSidesAddNothingButCount) {
    room_.add_now_playing_card({}, {}, "song", "artist", "系统随机");
    EXPECT_EQ(room_.row_counter(), 1);
    EXPECT_EQ(room_.rows().back().height, 136);
    EXPECT_EQ(room_.add_text_bubble(3, {}, "a", "b"), 0);
    EXPECT_EQ(room_.add_picture_bubble(0, {}, "a", {}), 0);
    EXPECT_EQ(room_.row_counter(), 3);
    EXPECT_EQ(room_.rows().size(), 1u);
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

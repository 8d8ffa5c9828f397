// The main window's form after start-up: every control with its kind, parent, page, place,
// size and starting state, and the handlers bound to them.
#include <gtest/gtest.h>

#include <set>

#include "client/forms/client_main_names.h"
#include "tests/client/client_window_support.h"

namespace quarvel {
namespace {

namespace n = main_names;
using ui::ControlKind;
using ui::EventKind;

// One row of kExpected. page is the control's tab page within its parent, 0 where the parent has
// no pages, and rect is its geometry in the parent. Every row leaves enabled at its default of
// true.
struct Expected {
    std::string_view name;
    ControlKind kind;
    std::string_view parent;
    int page;
    ui::Rect rect;
    bool visible;
    bool enabled = true;
};

// Short aliases keep each table row on one line.
constexpr ControlKind kButton = ControlKind::SuperButton;
constexpr ControlKind kChrome = ControlKind::WindowButton;
constexpr ControlKind kLabel = ControlKind::Label;
constexpr ControlKind kEdit = ControlKind::Edit;
constexpr ControlKind kList = ControlKind::SuperList;
constexpr ControlKind kPicture = ControlKind::Picture;
constexpr ControlKind kGroup = ControlKind::GroupBox;
constexpr ControlKind kCombo = ControlKind::Combo;
constexpr ControlKind kTabs = ControlKind::Tabs;
constexpr ControlKind kIcons = ControlKind::IconList;

// clang-format off
const Expected kExpected[] = {
    {n::kSideBar, kLabel, "", 0, {0, 0, 110, 600}, true},
    {n::kAvatar, kPicture, "", 0, {23, 34, 60, 60}, true},
    {n::kNickname, kEdit, "", 0, {0, 94, 110, 26}, true},
    {n::kNavChat, kButton, "", 0, {28, 132, 49, 49}, true},
    {n::kNavSearch, kButton, "", 0, {28, 188, 49, 49}, true},
    {n::kNavPlaylists, kButton, "", 0, {28, 246, 49, 49}, true},
    {n::kSoundSwitch, kButton, "", 0, {38, 504, 30, 30}, false},
    {n::kSettingsButton, kButton, "", 0, {38, 540, 30, 30}, true},
    {n::kPages, kTabs, "", 0, {110, 27, 690, 565}, true},
    {n::kGroupName, kLabel, n::kPages, 0, {14, 0, 92, 42}, true},
    {n::kUsersButton, kButton, n::kPages, 0, {660, 19, 24, 24}, true},
    {n::kChatList, ControlKind::ListBox, n::kPages, 0, {0, 52, 690, 376}, true},
    {n::kPlayerBar, kGroup, n::kPages, 0, {0, 433, 690, 33}, true},
    {n::kProgress, ControlKind::ProgressBar, n::kPlayerBar, 0, {0, 0, 690, 2}, true},
    {n::kEmoticonButton, kButton, n::kPlayerBar, 0, {4, 4, 24, 24}, true},
    {n::kSkip, kButton, n::kPlayerBar, 0, {32, 4, 40, 24}, true},
    {n::kLyricLine, kLabel, n::kPlayerBar, 0, {82, 8, 472, 16}, true},
    {n::kSongTime, kLabel, n::kPlayerBar, 0, {546, 4, 84, 24}, true},
    {n::kLyricsButton, kButton, n::kPlayerBar, 0, {636, 4, 24, 24}, true},
    {n::kQueueButton, kButton, n::kPlayerBar, 0, {660, 4, 24, 24}, true},
    {n::kPictureButton, kButton, n::kPlayerBar, 0, {705, 4, 24, 24}, true},
    {n::kChatInput, kEdit, n::kPages, 0, {14, 470, 660, 55}, true},
    {n::kSend, kButton, n::kPages, 0, {574, 528, 100, 32}, true},
    {n::kBigPicture, kPicture, n::kPages, 0, {233, 76, 224, 224}, false},
    {n::kBigPictureClose, kChrome, n::kBigPicture, 0, {202, 6, 16, 16}, true},
    {n::kSearchBox, kEdit, n::kPages, 1, {21, 12, 328, 32}, true},
    {n::kSearchButton, kButton, n::kPages, 1, {357, 12, 72, 32}, true},
    {n::kSearchList, kList, n::kPages, 1, {10, 49, 672, 468}, true},
    {n::kSearchFirst, kButton, n::kPages, 1, {506, 522, 72, 32}, false},
    {n::kSearchNext, kButton, n::kPages, 1, {586, 522, 72, 32}, false},
    {n::kSearchHint, kLabel, n::kPages, 1, {112, 256, 480, 16}, true},
    {n::kPlaylistPages, kTabs, n::kPages, 2, {0, 0, 690, 565}, true},
    {n::kPlaylistGrid, kIcons, n::kPlaylistPages, 0, {0, 25, 690, 484}, true},
    {n::kCategoryLabel, kLabel, n::kPlaylistPages, 0, {28, 531, 122, 14}, true},
    {n::kSquareFirst, kButton, n::kPlaylistPages, 0, {426, 522, 72, 32}, true},
    {n::kSquareNext, kButton, n::kPlaylistPages, 0, {506, 522, 72, 32}, true},
    {n::kTopLists, kButton, n::kPlaylistPages, 0, {586, 522, 72, 32}, true},
    {n::kPlaylistBack, kButton, n::kPlaylistPages, 1, {28, 0, 20, 20}, true},
    {n::kPlaylistCover, kPicture, n::kPlaylistPages, 1, {29, 28, 160, 160}, true},
    {n::kPlaylistName, kLabel, n::kPlaylistPages, 1, {194, 32, 488, 26}, true},
    {n::kPlaylistCreatorAvatar, kPicture, n::kPlaylistPages, 1, {197, 69, 24, 24}, true},
    {n::kPlaylistCount, kLabel, n::kPlaylistPages, 1, {226, 75, 456, 16}, true},
    {n::kPlaylistDescription, kEdit, n::kPlaylistPages, 1, {194, 99, 488, 90}, true},
    {n::kTrackList, kList, n::kPlaylistPages, 1, {8, 206, 674, 312}, true},
    {n::kTrackFirst, kButton, n::kPlaylistPages, 1, {506, 522, 72, 32}, true},
    {n::kTrackNext, kButton, n::kPlaylistPages, 1, {586, 522, 72, 32}, true},
    {n::kDrawer, kTabs, "", 0, {800, 74, 312, 385}, true},
    {n::kQueueTitle, kLabel, n::kDrawer, 0, {14, 12, 200, 16}, true},
    {n::kQueueList, kList, n::kDrawer, 0, {6, 40, 298, 314}, true},
    {n::kUsersTitle, kLabel, n::kDrawer, 1, {14, 12, 200, 16}, true},
    {n::kUserList, kList, n::kDrawer, 1, {6, 40, 298, 314}, true},
    {n::kEmoticonPreview, kPicture, "", 0, {453, 329, 120, 120}, false},
    {n::kSettingsPanel, kGroup, "", 0, {232, 192, 350, 152}, true},
    {n::kSettingsTitle, kLabel, n::kSettingsPanel, 0, {24, 18, 160, 16}, true},
    {n::kSettingsClose, kChrome, n::kSettingsPanel, 0, {313, 16, 16, 16}, true},
    {n::kServerAddress, kEdit, n::kSettingsPanel, 0, {23, 49, 228, 32}, true},
    {n::kServerPort, kEdit, n::kSettingsPanel, 0, {257, 49, 71, 32}, true},
    {n::kConnect, kButton, n::kSettingsPanel, 0, {23, 90, 228, 38}, true},
    {n::kAutoConnect, kButton, n::kSettingsPanel, 0, {272, 98, 40, 20}, true},
    {n::kAutoConnectLabel, kLabel, n::kSettingsPanel, 0, {256, 122, 72, 14}, true},
    {n::kLyricsPanel, kGroup, "", 0, {458, 312, 350, 152}, false},
    {n::kLyricsTitle, kLabel, n::kLyricsPanel, 0, {24, 26, 84, 14}, true},
    {n::kLyricsClose, kChrome, n::kLyricsPanel, 0, {313, 16, 16, 16}, true},
    {n::kPresetLabel, kLabel, n::kLyricsPanel, 0, {25, 60, 56, 16}, true},
    {n::kPresetCombo, kCombo, n::kLyricsPanel, 0, {83, 57, 80, 24}, true},
    {n::kFontLabel, kLabel, n::kLyricsPanel, 0, {191, 62, 56, 16}, true},
    {n::kFontCombo, kCombo, n::kLyricsPanel, 0, {249, 59, 80, 24}, true},
    {n::kSizeLabel, kLabel, n::kLyricsPanel, 0, {25, 95, 56, 16}, true},
    {n::kSizeCombo, kCombo, n::kLyricsPanel, 0, {83, 92, 80, 24}, true},
    {n::kBoldLabel, kLabel, n::kLyricsPanel, 0, {191, 95, 56, 16}, true},
    {n::kBoldCombo, kCombo, n::kLyricsPanel, 0, {249, 92, 80, 24}, true},
    {n::kEmoticonPanel, kGroup, "", 0, {56, 128, 398, 330}, false},
    {n::kEmoticonList, kIcons, n::kEmoticonPanel, 0, {-16, 16, 432, 238}, true},
    {n::kEmoticonTabs[0], kButton, n::kEmoticonPanel, 0, {24, 263, 36, 36}, true},
    {n::kEmoticonTabs[1], kButton, n::kEmoticonPanel, 0, {75, 263, 36, 36}, true},
    {n::kEmoticonTabs[2], kButton, n::kEmoticonPanel, 0, {126, 263, 36, 36}, true},
    {n::kEmoticonTabs[3], kButton, n::kEmoticonPanel, 0, {177, 263, 36, 36}, true},
    {n::kEmoticonTabs[4], kButton, n::kEmoticonPanel, 0, {228, 263, 36, 36}, true},
    {n::kEmoticonTabs[5], kButton, n::kEmoticonPanel, 0, {279, 263, 36, 36}, true},
    {n::kEmoticonTabs[6], kButton, n::kEmoticonPanel, 0, {330, 263, 36, 36}, true},
    {n::kNoticeTemplate, kGroup, "", 0, {1120, 48, 248, 50}, false},
    {n::kMinimise, kChrome, "", 0, {740, 14, 16, 16}, true},
    {n::kClose, kChrome, "", 0, {768, 14, 16, 16}, true},
    {n::kCommentClock, ControlKind::Clock, "", 0, {0, 0, 0, 0}, true},
};
// clang-format on

struct ExpectedBinding {
    // count is how many handlers must be bound for this control and event. A 0 row, such as
    // KeyDown on the search box, asserts that none is bound.
    std::string_view control;
    EventKind event;
    int count;
};

// clang-format off
const ExpectedBinding kBindings[] = {
    {n::kClose, EventKind::Click, 1},              {n::kMinimise, EventKind::Click, 1},
    {n::kSettingsButton, EventKind::Click, 1},     {n::kSettingsClose, EventKind::Click, 1},
    {n::kAutoConnect, EventKind::Click, 1},        {n::kConnect, EventKind::Click, 1},
    {n::kUsersButton, EventKind::Click, 1},        {n::kGroupName, EventKind::Click, 1},
    {n::kQueueButton, EventKind::Click, 1},        {n::kSongTime, EventKind::Click, 1},
    {n::kLyricLine, EventKind::Click, 1},          {n::kPlayerBar, EventKind::Click, 1},
    {n::kSettingsPanel, EventKind::LeftDown, 1},   {n::kSettingsTitle, EventKind::LeftDown, 1},
    {n::kChatList, EventKind::LeftDown, 1},
    {n::kChatInput, EventKind::LeftDown, 1},       {n::kNavChat, EventKind::Click, 1},
    {n::kNavSearch, EventKind::Click, 1},          {n::kNavPlaylists, EventKind::Click, 1},
    {n::kBigPictureClose, EventKind::Click, 1},    {n::kAvatar, EventKind::Click, 1},
    {n::kChatList, EventKind::RightClick, 1},      {n::kPlaylistCover, EventKind::RightClick, 1},
    {n::kLyricsButton, EventKind::Click, 1},       {n::kLyricsClose, EventKind::Click, 1},
    {n::kLyricsButton, EventKind::MouseEnter, 1},  {n::kLyricsButton, EventKind::MouseLeave, 1},
    {n::kPresetCombo, EventKind::Changed, 1},      {n::kFontCombo, EventKind::Changed, 1},
    {n::kSizeCombo, EventKind::Changed, 1},        {n::kBoldCombo, EventKind::Changed, 1},
    {n::kSoundSwitch, EventKind::Click, 1},        {n::kSkip, EventKind::Click, 1},
    {n::kSend, EventKind::Click, 1},               {n::kNickname, EventKind::Changed, 1},
    // The music side: the search page, the square, a playlist's page.
    {n::kSearchButton, EventKind::Click, 1},       {n::kSearchFirst, EventKind::Click, 1},
    {n::kSearchNext, EventKind::Click, 1},         {n::kSearchBox, EventKind::KeyUp, 1},
    {n::kSearchBox, EventKind::KeyDown, 0},        {n::kSearchBox, EventKind::FocusIn, 1},
    {n::kSearchBox, EventKind::FocusOut, 1},       {n::kSearchList, EventKind::RightClick, 1},
    {n::kSearchList, EventKind::DoubleClick, 1},   {n::kSquareFirst, EventKind::Click, 1},
    {n::kSquareNext, EventKind::Click, 1},         {n::kTopLists, EventKind::Click, 1},
    {n::kCategoryLabel, EventKind::Click, 1},      {n::kPlaylistGrid, EventKind::Element, 1},
    {n::kPlaylistBack, EventKind::Click, 1},       {n::kTrackFirst, EventKind::Click, 1},
    {n::kTrackNext, EventKind::Click, 1},          {n::kTrackList, EventKind::RightClick, 1},
    {n::kTrackList, EventKind::DoubleClick, 1},
    // A press in these drags the window.
    {n::kSearchList, EventKind::LeftDown, 1},      {n::kPages, EventKind::LeftDown, 1},
    {n::kPlaylistPages, EventKind::LeftDown, 1},   {n::kPlaylistGrid, EventKind::LeftDown, 1},
    {n::kPlaylistName, EventKind::LeftDown, 1},    {n::kPlaylistCount, EventKind::LeftDown, 1},
    {n::kPlaylistDescription, EventKind::LeftDown, 1}, {n::kTrackList, EventKind::LeftDown, 1},
};
// clang-format on

// The hover family: entering and leaving each member.
constexpr std::string_view kTipMembers[] = {
    n::kSoundSwitch,
    n::kNavSearch,
    n::kNavChat,
    n::kNavPlaylists,
    n::kSettingsButton,
    n::kUsersButton,
    n::kQueueButton,
    n::kSkip,
    n::kSend,
    n::kEmoticonButton,
    n::kEmoticonTabs[0],
    n::kEmoticonTabs[1],
    n::kEmoticonTabs[2],
    n::kEmoticonTabs[3],
    n::kEmoticonTabs[4],
    n::kEmoticonTabs[5],
    n::kEmoticonTabs[6],
    n::kAutoConnect,
    n::kAvatar,
    n::kPlaylistCover,
    n::kNickname,
    n::kServerAddress,
    n::kServerPort,
    n::kClose,
    n::kMinimise,
};

using ClientFormTest = testing::ClientWindowTest;

TEST_F(ClientFormTest, EveryControlStandsWhereTheFormSaysAfterStartUp) {
    open();
    std::set<std::string> expected_names;
    for (const Expected& e : kExpected) {
        // Names the control in any failure reported inside this iteration.
        SCOPED_TRACE(std::string(e.name));
        expected_names.insert(std::string(e.name));
        // ASSERT ends the test at the first missing control, so no state is read from a control
        // that does not exist.
        ASSERT_TRUE(form().has(e.name));
        ui::Control c = form().control(e.name);
        EXPECT_EQ(c.kind(), e.kind);
        EXPECT_EQ(c.parent_name(), e.parent);
        EXPECT_EQ(c.page(), e.page);
        // The chat input brings the picture button into its bar and the lyric line gives way
        // (the chat window's tests show where they go).
        const bool placed_by_chat_input = e.name == n::kPictureButton || e.name == n::kLyricLine;
        // A clock has no place on screen, so its zero rect is never compared.
        if (e.kind != ControlKind::Clock && !placed_by_chat_input) {
            EXPECT_EQ(c.geometry(), e.rect);
        }
        EXPECT_EQ(c.visible(), e.visible);
        EXPECT_EQ(c.enabled(), e.enabled);
    }
    std::vector<std::string> names = form().control_names();
    // Set equality catches a control the table lacks or the form lacks. The size check then
    // catches a name listed twice in the table, which the set would hide.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected_names);
    EXPECT_EQ(names.size(), std::size(kExpected));
    // The form itself is 800 by 600, the width the notice centring in the chrome tests is based
    // on.
    EXPECT_EQ(form().geometry().width, 800);
    EXPECT_EQ(form().geometry().height, 600);
}

TEST_F(ClientFormTest, StartingStatesOfButtonsListsAndChoices) {
    open();
    // At start the chat button is the selected page button, the chat page shows, and the drawer is
    // on its queue page.
    EXPECT_EQ(form().button(n::kNavChat).selection(), 1);
    EXPECT_EQ(form().button(n::kNavSearch).selection(), 0);
    EXPECT_EQ(form().button(n::kNavPlaylists).selection(), 0);
    EXPECT_EQ(form().tabs(n::kPages).current_page(), n::kChatPage);
    EXPECT_EQ(form().tabs(n::kDrawer).current_page(), n::kQueuePage);
    EXPECT_EQ(form().button(n::kConnect).caption(), "连接服务端");
    EXPECT_EQ(form().progress_bar(n::kProgress).maximum(), 578);
    EXPECT_EQ(form().clock(n::kCommentClock).period(), 0);

    ui::SuperList search = form().list(n::kSearchList);
    ASSERT_EQ(search.column_count(), 5);
    // The search list and the track list share these five titles. Widths are checked only on the
    // search list, whose last column is 0 wide.
    const char* titles[] = {"", "歌曲名称", "歌手名称", "专辑名称", "歌曲ID"};
    const int widths[] = {40, 200, 200, 200, 0};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(search.column_title(c), titles[c]);
        EXPECT_EQ(search.column_width(c), widths[c]);
        EXPECT_EQ(form().list(n::kTrackList).column_title(c), titles[c]);
    }
    EXPECT_EQ(form().list(n::kUserList).column_title(0), "用户名称");
    EXPECT_EQ(form().list(n::kUserList).column_width(0), 278);
    // Only the queue's first title and second width are checked, along with its column count.
    ui::SuperList queue = form().list(n::kQueueList);
    ASSERT_EQ(queue.column_count(), 2);
    EXPECT_EQ(queue.column_title(0), "序号");
    EXPECT_EQ(queue.column_width(1), 238);

    ui::Combo presets = form().combo(n::kPresetCombo);
    ASSERT_EQ(presets.item_count(), 11);
    EXPECT_EQ(presets.item_text(0), "秋色橙");
    EXPECT_EQ(presets.item_text(10), "海棠依旧");
    EXPECT_EQ(form().combo(n::kFontCombo).item_text(2), "楷体");
    ui::Combo sizes = form().combo(n::kSizeCombo);
    // The size items run from 20 to 96 in steps of one: 96 - 20 + 1 = 77 items, and item 10 is 20
    // + 10 = 30.
    ASSERT_EQ(sizes.item_count(), 77);
    EXPECT_EQ(sizes.item_text(0), "20");
    EXPECT_EQ(sizes.item_text(10), "30");
    EXPECT_EQ(sizes.item_text(76), "96");
    EXPECT_EQ(form().combo(n::kBoldCombo).item_text(1), "粗体");
}

TEST_F(ClientFormTest, HandlersAreBoundAsTheTableSays) {
    open();
    // Each row is checked for an exact count, so a handler bound twice fails as surely as a
    // missing one.
    for (const ExpectedBinding& b : kBindings) {
        EXPECT_EQ(form().binding_count(b.control, b.event), b.count) << b.control;
    }
    // Every hover-tip member must have exactly one enter handler and one leave handler.
    // kLyricsButton is not in this list; its enter and leave handlers are covered by its own rows
    // in kBindings.
    for (std::string_view member : kTipMembers) {
        EXPECT_EQ(form().binding_count(member, EventKind::MouseEnter), 1) << member;
        EXPECT_EQ(form().binding_count(member, EventKind::MouseLeave), 1) << member;
    }
}

}  // namespace
}  // namespace quarvel

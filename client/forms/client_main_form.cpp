/*
 * Describes the client's main window as constant data: a small palette, one table of control rows,
 * the form spec that wraps the table, and the spots where the floating panels appear. The rows are
 * in stacking order, and each child names its parent and, inside a tab control, the page it sits
 * on; each parent's row comes before its children's. The settings, lyrics and emoticon panels, the
 * notice template and the side drawer all start at a left of 800 or more, past the right edge of
 * the 800-pixel-wide window, and the first three start hidden. kPanelPlaces holds the spot each
 * panel is meant to move to. Everything here is constexpr, so the two accessors return references
 * that stay valid for the whole run.
 */
#include "client/forms/client_main_form.h"

#include "client/forms/client_main_names.h"
#include "client/forms/client_pictures.h"
#include "platform/ui/pictures.h"

namespace quarvel {

namespace {

using ui::ControlKind;
using ui::FormRow;
namespace n = main_names;
namespace pic = client_pictures;

// Text colour of the headings: the chat page's 聊天室, the playlist name and category label, the two
// drawer titles, and the settings and lyrics panel titles.
constexpr ui::Colour kText = 0xffd2d3d3;
// Colour of secondary text: the lyric line, the song time, the search hint, the playlist count and
// description, the lyrics panel's labels and the auto-connect caption. It is also the text colour
// given to the two avatar pictures.
constexpr ui::Colour kGrey = 0xff878787;
// Text colour of every button that shows words instead of a picture: send, search, the first-page
// and next-page buttons, the top-lists button and connect.
constexpr ui::Colour kWhite = 0xffffffff;
// Back colour of the left bar. The nickname edit lies on that bar and gets the same back colour,
// so changing one without the other leaves a visible box around the nickname.
constexpr ui::Colour kSideBack = 0xff17181a;
// Used only by the chat list, the large middle area of the chat page.
constexpr ui::Colour kPageBack = 0xff1e1f22;
// Back colour of the player bar. It is also the fill behind the big picture, the playlist cover
// and the emoticon preview, which shows while their pictures are empty or smaller than the
// control.
constexpr ui::Colour kBarBack = 0xff242529;
// Shared by the drawer and its queue and user lists, so the lists sit on the drawer without a
// visible edge; a new list on the drawer should take the same colour.
constexpr ui::Colour kDrawerBack = 0xff26272b;
// Used only by the hidden notice template. Notices are copied from that template, so they take
// this back colour together with the template's light text colour and font size 14; changing the
// look of every notice means changing the template row.
constexpr ui::Colour kNoticeBack = 0xf0323438;

// Rows in stacking order: later rows lie above earlier ones.
// clang-format off
constexpr FormRow kRows[] = {
    // The left bar: the listener, the three pages, the sound switch and the connection.
    {.kind = ControlKind::Label, .name = n::kSideBar, .left = 0, .top = 0, .width = 110,
     .height = 600, .back_colour = kSideBack},
    {.kind = ControlKind::Picture, .name = n::kAvatar, .left = 23, .top = 34, .width = 60,
     .height = 60, .text_colour = kGrey, .picture = pic::kAvatar},
    {.kind = ControlKind::Edit, .name = n::kNickname, .left = 0, .top = 94, .width = 110,
     .height = 26, .back_colour = kSideBack, .align = 1},
    {.kind = ControlKind::SuperButton, .name = n::kNavChat, .left = 28, .top = 132, .width = 49,
     .height = 49, .value = 1, .picture = pic::kChat},
    {.kind = ControlKind::SuperButton, .name = n::kNavSearch, .left = 28, .top = 188, .width = 49,
     .height = 49, .picture = pic::kSearch},
    {.kind = ControlKind::SuperButton, .name = n::kNavPlaylists, .left = 28, .top = 246,
     .width = 49, .height = 49, .picture = pic::kPlaylists},
    {.kind = ControlKind::SuperButton, .name = n::kSoundSwitch, .left = 38, .top = 504, .width = 30,
     .height = 30, .visible = false, .picture = pic::kSound},
    {.kind = ControlKind::SuperButton, .name = n::kSettingsButton, .left = 38, .top = 540,
     .width = 30, .height = 30, .picture = pic::kServer},

    // The pages: chat, search, playlists.
    {.kind = ControlKind::Tabs, .name = n::kPages, .left = 110, .top = 27, .width = 690,
     .height = 565},

    // Chat page.
    {.kind = ControlKind::Label, .name = n::kGroupName, .parent = n::kPages, .page = n::kChatPage,
     .left = 14, .top = 0, .width = 92, .height = 42, .text = "聊天室", .text_colour = kText,
     .font_size = 20},
    {.kind = ControlKind::SuperButton, .name = n::kUsersButton, .parent = n::kPages,
     .page = n::kChatPage, .left = 660, .top = 19, .width = 24, .height = 24,
     .picture = pic::kUsers},
    {.kind = ControlKind::ListBox, .name = n::kChatList, .parent = n::kPages, .page = n::kChatPage,
     .left = 0, .top = 52, .width = 690, .height = 376, .back_colour = kPageBack},
    {.kind = ControlKind::GroupBox, .name = n::kPlayerBar, .parent = n::kPages,
     .page = n::kChatPage, .left = 0, .top = 433, .width = 690, .height = 33,
     .back_colour = kBarBack},
    {.kind = ControlKind::ProgressBar, .name = n::kProgress, .parent = n::kPlayerBar, .left = 0,
     .top = 0, .width = 690, .height = 2, .maximum = 578},
    {.kind = ControlKind::SuperButton, .name = n::kEmoticonButton, .parent = n::kPlayerBar,
     .left = 4, .top = 4, .width = 24, .height = 24, .picture = pic::kEmoticon},
    {.kind = ControlKind::SuperButton, .name = n::kSkip, .parent = n::kPlayerBar, .left = 32,
     .top = 4, .width = 40, .height = 24, .picture = pic::kSkip},
    {.kind = ControlKind::Label, .name = n::kLyricLine, .parent = n::kPlayerBar, .left = 82,
     .top = 8, .width = 472, .height = 16, .text = "当前暂无歌词", .text_colour = kGrey},
    {.kind = ControlKind::Label, .name = n::kSongTime, .parent = n::kPlayerBar, .left = 546,
     .top = 4, .width = 84, .height = 24, .text = "00:00 | 00:00", .text_colour = kGrey,
     .align = 2},
    {.kind = ControlKind::SuperButton, .name = n::kLyricsButton, .parent = n::kPlayerBar,
     .left = 636, .top = 4, .width = 24, .height = 24, .picture = pic::kLyrics},
    {.kind = ControlKind::SuperButton, .name = n::kQueueButton, .parent = n::kPlayerBar,
     .left = 660, .top = 4, .width = 24, .height = 24, .picture = pic::kQueue},
    {.kind = ControlKind::SuperButton, .name = n::kPictureButton, .parent = n::kPlayerBar,
     .left = 705, .top = 4, .width = 24, .height = 24, .picture = pic::kPicture},
    {.kind = ControlKind::Edit, .name = n::kChatInput, .parent = n::kPages, .page = n::kChatPage,
     .left = 14, .top = 470, .width = 660, .height = 55, .multi_line = true},
    {.kind = ControlKind::SuperButton, .name = n::kSend, .parent = n::kPages, .page = n::kChatPage,
     .left = 574, .top = 528, .width = 100, .height = 32, .text = "发送", .text_colour = kWhite},
    {.kind = ControlKind::Picture, .name = n::kBigPicture, .parent = n::kPages,
     .page = n::kChatPage, .left = 233, .top = 76, .width = 224, .height = 224, .visible = false,
     .back_colour = kBarBack},
    {.kind = ControlKind::WindowButton, .name = n::kBigPictureClose, .parent = n::kBigPicture,
     .left = 202, .top = 6, .width = 16, .height = 16, .picture = ui::pictures::kClose},

    // Search page.
    {.kind = ControlKind::Edit, .name = n::kSearchBox, .parent = n::kPages, .page = n::kSearchPage,
     .left = 21, .top = 12, .width = 328, .height = 32},
    {.kind = ControlKind::SuperButton, .name = n::kSearchButton, .parent = n::kPages,
     .page = n::kSearchPage, .left = 357, .top = 12, .width = 72, .height = 32, .text = "搜索",
     .text_colour = kWhite},
    {.kind = ControlKind::SuperList, .name = n::kSearchList, .parent = n::kPages,
     .page = n::kSearchPage, .left = 10, .top = 49, .width = 672, .height = 468},
    {.kind = ControlKind::SuperButton, .name = n::kSearchFirst, .parent = n::kPages,
     .page = n::kSearchPage, .left = 506, .top = 522, .width = 72, .height = 32, .text = "首页",
     .visible = false, .text_colour = kWhite},
    {.kind = ControlKind::SuperButton, .name = n::kSearchNext, .parent = n::kPages,
     .page = n::kSearchPage, .left = 586, .top = 522, .width = 72, .height = 32, .text = "下一页",
     .visible = false, .text_colour = kWhite},
    {.kind = ControlKind::Label, .name = n::kSearchHint, .parent = n::kPages,
     .page = n::kSearchPage, .left = 112, .top = 256, .width = 480, .height = 16,
     .text = "暂无搜索结果", .text_colour = kGrey, .align = 1},

    // Playlist page: the grid, and one playlist.
    {.kind = ControlKind::Tabs, .name = n::kPlaylistPages, .parent = n::kPages,
     .page = n::kPlaylistPage, .left = 0, .top = 0, .width = 690, .height = 565},
    {.kind = ControlKind::IconList, .name = n::kPlaylistGrid, .parent = n::kPlaylistPages,
     .page = n::kPlaylistGridPage, .left = 0, .top = 25, .width = 690, .height = 484},
    {.kind = ControlKind::Label, .name = n::kCategoryLabel, .parent = n::kPlaylistPages,
     .page = n::kPlaylistGridPage, .left = 28, .top = 531, .width = 122, .height = 14,
     .text = "全部>", .text_colour = kText},
    {.kind = ControlKind::SuperButton, .name = n::kSquareFirst, .parent = n::kPlaylistPages,
     .page = n::kPlaylistGridPage, .left = 426, .top = 522, .width = 72, .height = 32,
     .text = "首页", .text_colour = kWhite},
    {.kind = ControlKind::SuperButton, .name = n::kSquareNext, .parent = n::kPlaylistPages,
     .page = n::kPlaylistGridPage, .left = 506, .top = 522, .width = 72, .height = 32,
     .text = "下一页", .text_colour = kWhite},
    {.kind = ControlKind::SuperButton, .name = n::kTopLists, .parent = n::kPlaylistPages,
     .page = n::kPlaylistGridPage, .left = 586, .top = 522, .width = 72, .height = 32,
     .text = "排行榜", .text_colour = kWhite},
    {.kind = ControlKind::SuperButton, .name = n::kPlaylistBack, .parent = n::kPlaylistPages,
     .page = n::kPlaylistDetailPage, .left = 28, .top = 0, .width = 20, .height = 20,
     .picture = pic::kBack},
    {.kind = ControlKind::Picture, .name = n::kPlaylistCover, .parent = n::kPlaylistPages,
     .page = n::kPlaylistDetailPage, .left = 29, .top = 28, .width = 160, .height = 160,
     .back_colour = kBarBack},
    {.kind = ControlKind::Label, .name = n::kPlaylistName, .parent = n::kPlaylistPages,
     .page = n::kPlaylistDetailPage, .left = 194, .top = 32, .width = 488, .height = 26,
     .text_colour = kText, .font_size = 18, .bold = true},
    {.kind = ControlKind::Picture, .name = n::kPlaylistCreatorAvatar, .parent = n::kPlaylistPages,
     .page = n::kPlaylistDetailPage, .left = 197, .top = 69, .width = 24, .height = 24,
     .text_colour = kGrey, .picture = pic::kAvatar},
    {.kind = ControlKind::Label, .name = n::kPlaylistCount, .parent = n::kPlaylistPages,
     .page = n::kPlaylistDetailPage, .left = 226, .top = 75, .width = 456, .height = 16,
     .text_colour = kGrey},
    {.kind = ControlKind::Edit, .name = n::kPlaylistDescription, .parent = n::kPlaylistPages,
     .page = n::kPlaylistDetailPage, .left = 194, .top = 99, .width = 488, .height = 90,
     .multi_line = true, .read_only = true, .text_colour = kGrey},
    {.kind = ControlKind::SuperList, .name = n::kTrackList, .parent = n::kPlaylistPages,
     .page = n::kPlaylistDetailPage, .left = 8, .top = 206, .width = 674, .height = 312},
    {.kind = ControlKind::SuperButton, .name = n::kTrackFirst, .parent = n::kPlaylistPages,
     .page = n::kPlaylistDetailPage, .left = 506, .top = 522, .width = 72, .height = 32,
     .text = "首页", .text_colour = kWhite},
    {.kind = ControlKind::SuperButton, .name = n::kTrackNext, .parent = n::kPlaylistPages,
     .page = n::kPlaylistDetailPage, .left = 586, .top = 522, .width = 72, .height = 32,
     .text = "下一页", .text_colour = kWhite},

    // The side drawer, closed beyond the right edge: the request queue and the online users.
    {.kind = ControlKind::Tabs, .name = n::kDrawer, .left = 800, .top = 74, .width = 312,
     .height = 385, .back_colour = kDrawerBack},
    {.kind = ControlKind::Label, .name = n::kQueueTitle, .parent = n::kDrawer, .page = n::kQueuePage,
     .left = 14, .top = 12, .width = 200, .height = 16, .text = "已点歌曲", .text_colour = kText,
     .bold = true},
    {.kind = ControlKind::SuperList, .name = n::kQueueList, .parent = n::kDrawer,
     .page = n::kQueuePage, .left = 6, .top = 40, .width = 298, .height = 314,
     .back_colour = kDrawerBack},
    {.kind = ControlKind::Label, .name = n::kUsersTitle, .parent = n::kDrawer, .page = n::kUsersPage,
     .left = 14, .top = 12, .width = 200, .height = 16, .text = "在线用户", .text_colour = kText,
     .bold = true},
    {.kind = ControlKind::SuperList, .name = n::kUserList, .parent = n::kDrawer,
     .page = n::kUsersPage, .left = 6, .top = 40, .width = 298, .height = 314,
     .back_colour = kDrawerBack},

    // The emoticon preview beside the emoticon panel.
    {.kind = ControlKind::Picture, .name = n::kEmoticonPreview, .left = 453, .top = 329,
     .width = 120, .height = 120, .visible = false, .back_colour = kBarBack},

    // Settings panel: the connection.
    {.kind = ControlKind::GroupBox, .name = n::kSettingsPanel, .left = 1128, .top = 418,
     .width = 350, .height = 152, .visible = false},
    {.kind = ControlKind::Label, .name = n::kSettingsTitle, .parent = n::kSettingsPanel, .left = 24,
     .top = 18, .width = 160, .height = 16, .text = "服务端连接", .text_colour = kText,
     .bold = true},
    {.kind = ControlKind::WindowButton, .name = n::kSettingsClose, .parent = n::kSettingsPanel,
     .left = 313, .top = 16, .width = 16, .height = 16, .picture = ui::pictures::kClose},
    {.kind = ControlKind::Edit, .name = n::kServerAddress, .parent = n::kSettingsPanel, .left = 23,
     .top = 49, .width = 228, .height = 32},
    {.kind = ControlKind::Edit, .name = n::kServerPort, .parent = n::kSettingsPanel, .left = 257,
     .top = 49, .width = 71, .height = 32},
    {.kind = ControlKind::SuperButton, .name = n::kConnect, .parent = n::kSettingsPanel, .left = 23,
     .top = 90, .width = 228, .height = 38, .text = "连接服务端", .text_colour = kWhite},
    {.kind = ControlKind::SuperButton, .name = n::kAutoConnect, .parent = n::kSettingsPanel,
     .left = 272, .top = 98, .width = 40, .height = 20, .picture = ui::pictures::kSwitch},
    {.kind = ControlKind::Label, .name = n::kAutoConnectLabel, .parent = n::kSettingsPanel,
     .left = 256, .top = 122, .width = 72, .height = 14, .text = "自动连接", .text_colour = kGrey,
     .align = 1},

    // Lyric-settings panel.
    {.kind = ControlKind::GroupBox, .name = n::kLyricsPanel, .left = 1114, .top = 257, .width = 350,
     .height = 152, .visible = false},
    {.kind = ControlKind::Label, .name = n::kLyricsTitle, .parent = n::kLyricsPanel, .left = 24,
     .top = 26, .width = 84, .height = 14, .text = "歌词设置", .text_colour = kText, .bold = true},
    {.kind = ControlKind::WindowButton, .name = n::kLyricsClose, .parent = n::kLyricsPanel,
     .left = 313, .top = 16, .width = 16, .height = 16, .picture = ui::pictures::kClose},
    {.kind = ControlKind::Label, .name = n::kPresetLabel, .parent = n::kLyricsPanel, .left = 25,
     .top = 60, .width = 56, .height = 16, .text = "预设方案", .text_colour = kGrey},
    {.kind = ControlKind::Combo, .name = n::kPresetCombo, .parent = n::kLyricsPanel, .left = 83,
     .top = 57, .width = 80, .height = 24,
     .text = "秋色橙|海洋蓝|火焰红|酷炫黑|浪漫紫|自然绿|无穷碧|绿如蓝|二月霜|美人芭蕉|海棠依旧",
     .value = -1},
    {.kind = ControlKind::Label, .name = n::kFontLabel, .parent = n::kLyricsPanel, .left = 191,
     .top = 62, .width = 56, .height = 16, .text = "字体选择", .text_colour = kGrey},
    {.kind = ControlKind::Combo, .name = n::kFontCombo, .parent = n::kLyricsPanel, .left = 249,
     .top = 59, .width = 80, .height = 24, .text = "微软雅黑|黑体|楷体", .value = -1},
    {.kind = ControlKind::Label, .name = n::kSizeLabel, .parent = n::kLyricsPanel, .left = 25,
     .top = 95, .width = 56, .height = 16, .text = "调整字号", .text_colour = kGrey},
    {.kind = ControlKind::Combo, .name = n::kSizeCombo, .parent = n::kLyricsPanel, .left = 83,
     .top = 92, .width = 80, .height = 24, .value = -1},
    {.kind = ControlKind::Label, .name = n::kBoldLabel, .parent = n::kLyricsPanel, .left = 191,
     .top = 95, .width = 56, .height = 16, .text = "调整字形", .text_colour = kGrey},
    {.kind = ControlKind::Combo, .name = n::kBoldCombo, .parent = n::kLyricsPanel, .left = 249,
     .top = 92, .width = 80, .height = 24, .text = "常规|粗体", .value = -1},

    // Emoticon panel: the emoticons of one set, and the set tabs.
    {.kind = ControlKind::GroupBox, .name = n::kEmoticonPanel, .left = 920, .top = 228,
     .width = 398, .height = 330, .visible = false},
    {.kind = ControlKind::IconList, .name = n::kEmoticonList, .parent = n::kEmoticonPanel,
     .left = -16, .top = 16, .width = 432, .height = 238},
    {.kind = ControlKind::SuperButton, .name = n::kEmoticonTabs[0], .parent = n::kEmoticonPanel,
     .left = 24, .top = 263, .width = 36, .height = 36, .picture = pic::kEmoticon},
    {.kind = ControlKind::SuperButton, .name = n::kEmoticonTabs[1], .parent = n::kEmoticonPanel,
     .left = 75, .top = 263, .width = 36, .height = 36, .picture = pic::kEmoticon},
    {.kind = ControlKind::SuperButton, .name = n::kEmoticonTabs[2], .parent = n::kEmoticonPanel,
     .left = 126, .top = 263, .width = 36, .height = 36, .picture = pic::kEmoticon},
    {.kind = ControlKind::SuperButton, .name = n::kEmoticonTabs[3], .parent = n::kEmoticonPanel,
     .left = 177, .top = 263, .width = 36, .height = 36, .picture = pic::kEmoticon},
    {.kind = ControlKind::SuperButton, .name = n::kEmoticonTabs[4], .parent = n::kEmoticonPanel,
     .left = 228, .top = 263, .width = 36, .height = 36, .picture = pic::kEmoticon},
    {.kind = ControlKind::SuperButton, .name = n::kEmoticonTabs[5], .parent = n::kEmoticonPanel,
     .left = 279, .top = 263, .width = 36, .height = 36, .picture = pic::kEmoticon},
    {.kind = ControlKind::SuperButton, .name = n::kEmoticonTabs[6], .parent = n::kEmoticonPanel,
     .left = 330, .top = 263, .width = 36, .height = 36, .picture = pic::kEmoticon},

    // The template every notice is copied from.
    {.kind = ControlKind::GroupBox, .name = n::kNoticeTemplate, .left = 1120, .top = 48,
     .width = 248, .height = 50, .visible = false, .text_colour = 0xfff0f0f0,
     .back_colour = kNoticeBack, .font_size = 14},

    // Window chrome, above everything.
    {.kind = ControlKind::WindowButton, .name = n::kMinimise, .left = 740, .top = 14, .width = 16,
     .height = 16, .picture = ui::pictures::kMinimise},
    {.kind = ControlKind::WindowButton, .name = n::kClose, .left = 768, .top = 14, .width = 16,
     .height = 16, .picture = ui::pictures::kClose},

    // Clocks.
    {.kind = ControlKind::Clock, .name = n::kCommentClock},
};
// clang-format on

constexpr ui::FormSpec kForm{
    .title = "QuarvelClient",
    .left = 120,
    .top = 60,
    .width = 800,
    .height = 600,
    .rows = kRows,
    .icon = client_pictures::kAppIcon,
    .theme = ui::Theme::Dark,
    .used_names = n::kControlNames,
};

// The spots, in window coordinates, where each panel belongs once shown; each panel's row starts
// it off to the right. The settings entry matches the 232, 192 that toggle_settings_panel passes
// to move, so the two must change together. Worked example for the emoticon panel: its top is 128
// and its height 330, so its bottom is 458. The pages start at top 27 and the player bar at 433
// within them, so the bar begins at 460 and the emoticon button at 464. The panel spans 56 to 454
// across, which covers that button's left of 114, so any lower bottom would cover the button.
constexpr std::array<PanelPlace, 3> kPanelPlaces = {{
    {n::kSettingsPanel, 232, 192},
    {n::kLyricsPanel, 458, 312},
    // Its bottom edge just above the chat bar, so the bar's emoticon button under it stays
    // clickable.
    {n::kEmoticonPanel, 56, 128},
}};

}  // namespace

// Returns the one form spec: an 800 by 600 window at 120, 60 with the dark theme, built from
// kRows. The chat navigation button's row starts with value 1 and the other two with none.
// select_page keeps exactly one of these three selected, and open_chat_page returns early when the
// chat button is already selected, so the chat page counts as current from the start. The four
// lyric lists start with value -1. Their items come from the row text split at each |, except the
// size list, whose row has no item text.
const ui::FormSpec& client_main_form() {
    return kForm;
}

// Returns the three panel spots. The count 3 is part of the type in both the constant and this
// function's return type, so adding a panel means changing both, along with the declaration of
// this function.
const std::array<PanelPlace, 3>& client_panel_places() {
    return kPanelPlaces;
}

}  // namespace quarvel

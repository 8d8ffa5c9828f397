#pragma once
// The names of the controls of the client's main window, for the window, its form table, the
// parts of the client that fill it and their tests. No other place spells a control name.

#include <array>
#include <string_view>

namespace quarvel::main_names {

// Left bar.
inline constexpr std::string_view kSideBar = "标签EX_侧栏";
inline constexpr std::string_view kAvatar = "图片框EX1";
inline constexpr std::string_view kNickname = "姓名编辑框";
inline constexpr std::string_view kNavChat = "超级按钮EX_聊天室";
inline constexpr std::string_view kNavSearch = "超级按钮EX_在线点歌";
inline constexpr std::string_view kNavPlaylists = "超级按钮EX_歌单";
inline constexpr std::string_view kSoundSwitch = "超级按钮EX_开启声音";
inline constexpr std::string_view kSettingsButton = "超级按钮EX_设置";

// Window chrome.
inline constexpr std::string_view kMinimise = "按钮EX_最小化";
inline constexpr std::string_view kClose = "按钮EX_关闭";
inline constexpr std::string_view kNoticeTemplate = "分组框_弹出提示";

// Settings panel (the connection).
inline constexpr std::string_view kSettingsPanel = "分组框EX_设置";
inline constexpr std::string_view kSettingsTitle = "标签EX_连接设置";
inline constexpr std::string_view kServerAddress = "IP编辑框";
inline constexpr std::string_view kServerPort = "端口";
inline constexpr std::string_view kConnect = "连接服务端";
inline constexpr std::string_view kAutoConnect = "超级按钮EX_自启动";
inline constexpr std::string_view kAutoConnectLabel = "标签EX_自动连接";
inline constexpr std::string_view kSettingsClose = "按钮EX_关闭2";

// Lyric-settings panel.
inline constexpr std::string_view kLyricsPanel = "分组框EX_歌词设置";
inline constexpr std::string_view kLyricsTitle = "标签EX_内容1";
inline constexpr std::string_view kLyricsClose = "按钮EX_关闭4";
inline constexpr std::string_view kPresetLabel = "标签EX_歌单列表2";
inline constexpr std::string_view kPresetCombo = "组合框EX1";
inline constexpr std::string_view kFontLabel = "标签EX_歌单列表3";
inline constexpr std::string_view kFontCombo = "组合框EX2";
inline constexpr std::string_view kSizeLabel = "标签EX_歌单列表4";
inline constexpr std::string_view kSizeCombo = "组合框EX3";
inline constexpr std::string_view kBoldLabel = "标签EX_歌单列表6";
inline constexpr std::string_view kBoldCombo = "组合框EX4";

// Emoticon panel and its preview.
inline constexpr std::string_view kEmoticonPanel = "分组框EX_表情";
inline constexpr std::string_view kEmoticonList = "图标列表框EX_动态表情";
inline constexpr std::array<std::string_view, 7> kEmoticonTabs = {
    "超级按钮EX_动态表情1", "超级按钮EX_动态表情2", "超级按钮EX_动态表情3", "超级按钮EX_动态表情4",
    "超级按钮EX_动态表情5", "超级按钮EX_动态表情6", "超级按钮EX_动态表情7",
};
inline constexpr std::string_view kEmoticonPreview = "图片框EX_预览";

// The pages: chat, search, playlists.
inline constexpr std::string_view kPages = "选择夹EX1";
inline constexpr int kChatPage = 0;
inline constexpr int kSearchPage = 1;
inline constexpr int kPlaylistPage = 2;

// Chat page.
inline constexpr std::string_view kGroupName = "标签EX_群名称";
inline constexpr std::string_view kUsersButton = "超级按钮EX_在线用户";
inline constexpr std::string_view kChatList = "气泡聊天框";
inline constexpr std::string_view kPlayerBar = "分组框EX4";
inline constexpr std::string_view kProgress = "进度条EX1";
inline constexpr std::string_view kEmoticonButton = "超级按钮EX_表情1";
inline constexpr std::string_view kSkip = "超级按钮EX_切歌";
inline constexpr std::string_view kLyricLine = "标签EX_歌词显示";
inline constexpr std::string_view kSongTime = "标签EX_时间进度";
inline constexpr std::string_view kLyricsButton = "超级按钮EX_歌词";
inline constexpr std::string_view kQueueButton = "超级按钮EX_列表";
inline constexpr std::string_view kPictureButton = "超级按钮EX_图片";
inline constexpr std::string_view kChatInput = "编辑框EX1";
inline constexpr std::string_view kSend = "超级按钮EX_发送";
inline constexpr std::string_view kBigPicture = "图片框EX2";
inline constexpr std::string_view kBigPictureClose = "按钮EX_关闭1";
inline constexpr std::string_view kCommentClock = "评论时钟";

// Search page.
inline constexpr std::string_view kSearchBox = "编辑框EX_搜索";
inline constexpr std::string_view kSearchButton = "点歌列表按钮EX_搜索";
inline constexpr std::string_view kSearchList = "搜索列表";
inline constexpr std::string_view kSearchFirst = "点歌列表按钮EX_首页";
inline constexpr std::string_view kSearchNext = "点歌列表按钮EX_下一页";
inline constexpr std::string_view kSearchHint = "标签EX_结果提示";

// Playlist page: the grid (page 0 of its own tabs) and one playlist (page 1).
inline constexpr std::string_view kPlaylistPages = "选择夹EX_歌单";
inline constexpr int kPlaylistGridPage = 0;
inline constexpr int kPlaylistDetailPage = 1;
inline constexpr std::string_view kPlaylistGrid = "图标列表框EX_歌单";
inline constexpr std::string_view kCategoryLabel = "标签EX_内容11";
inline constexpr std::string_view kSquareFirst = "歌单按钮EX_首页";
inline constexpr std::string_view kSquareNext = "歌单按钮EX_下一页";
inline constexpr std::string_view kTopLists = "歌单按钮EX_排行榜";
inline constexpr std::string_view kPlaylistBack = "超级按钮EX_歌单返回";
inline constexpr std::string_view kPlaylistCover = "图片框EX_歌单详情图片";
inline constexpr std::string_view kPlaylistName = "标签EX_歌单名称";
inline constexpr std::string_view kPlaylistCreatorAvatar = "图片框EX_歌单用户图片";
inline constexpr std::string_view kPlaylistCount = "标签EX_歌单歌曲数量";
inline constexpr std::string_view kPlaylistDescription = "编辑框EX_歌单详情";
inline constexpr std::string_view kTrackList = "歌单列表";
inline constexpr std::string_view kTrackFirst = "歌单列表按钮EX_首页";
inline constexpr std::string_view kTrackNext = "歌单列表按钮EX_下一页";

// The side drawer: the request queue and the online users.
inline constexpr std::string_view kDrawer = "选择夹EX2";
inline constexpr int kQueuePage = 0;
inline constexpr int kUsersPage = 1;
inline constexpr std::string_view kQueueTitle = "标签EX_已点歌曲";
inline constexpr std::string_view kQueueList = "点歌目录";
inline constexpr std::string_view kUsersTitle = "标签EX_在线用户";
inline constexpr std::string_view kUserList = "超级列表框EX_用户列表";

// Every control name above, which the window's form declares as the names its code uses:
// building the window checks each against the form's rows and stops the program at start on
// one the rows lack.
inline constexpr std::array kControlNames = {
    kSideBar,
    kAvatar,
    kNickname,
    kNavChat,
    kNavSearch,
    kNavPlaylists,
    kSoundSwitch,
    kSettingsButton,
    kMinimise,
    kClose,
    kNoticeTemplate,
    kSettingsPanel,
    kSettingsTitle,
    kServerAddress,
    kServerPort,
    kConnect,
    kAutoConnect,
    kAutoConnectLabel,
    kSettingsClose,
    kLyricsPanel,
    kLyricsTitle,
    kLyricsClose,
    kPresetLabel,
    kPresetCombo,
    kFontLabel,
    kFontCombo,
    kSizeLabel,
    kSizeCombo,
    kBoldLabel,
    kBoldCombo,
    kEmoticonPanel,
    kEmoticonList,
    kEmoticonPreview,
    kPages,
    kGroupName,
    kUsersButton,
    kChatList,
    kPlayerBar,
    kProgress,
    kEmoticonButton,
    kSkip,
    kLyricLine,
    kSongTime,
    kLyricsButton,
    kQueueButton,
    kPictureButton,
    kChatInput,
    kSend,
    kBigPicture,
    kBigPictureClose,
    kCommentClock,
    kSearchBox,
    kSearchButton,
    kSearchList,
    kSearchFirst,
    kSearchNext,
    kSearchHint,
    kPlaylistPages,
    kPlaylistGrid,
    kCategoryLabel,
    kSquareFirst,
    kSquareNext,
    kTopLists,
    kPlaylistBack,
    kPlaylistCover,
    kPlaylistName,
    kPlaylistCreatorAvatar,
    kPlaylistCount,
    kPlaylistDescription,
    kTrackList,
    kTrackFirst,
    kTrackNext,
    kDrawer,
    kQueueTitle,
    kQueueList,
    kUsersTitle,
    kUserList,
    kEmoticonTabs[0],
    kEmoticonTabs[1],
    kEmoticonTabs[2],
    kEmoticonTabs[3],
    kEmoticonTabs[4],
    kEmoticonTabs[5],
    kEmoticonTabs[6],
};

}  // namespace quarvel::main_names

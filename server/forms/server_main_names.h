#pragma once
// The control names of the server's main window, in one place: the form table, the window,
// its views and the tests name controls only through these.

#include <array>
#include <string_view>

namespace quarvel::server_names {

inline constexpr std::string_view kFrame = "窗口EX1";    // window frame
inline constexpr std::string_view kTitleRule = "标签1";  // line under the title bar
inline constexpr std::string_view kAccountAvatar =
    "图片框EX_头像";  // music account avatar; click logs in
inline constexpr std::string_view kVipBadge = "图片框EX_VIP";   // VIP badge over the avatar
inline constexpr std::string_view kAccountCaption = "标签EX5";  // account caption; drags the window
inline constexpr std::string_view kMinimiseButton = "按钮EX_最小化";
inline constexpr std::string_view kCloseButton = "按钮EX_关闭";
inline constexpr std::string_view kLogIcon = "超级按钮EX_日志";
inline constexpr std::string_view kLogTitle = "标签EX3";
inline constexpr std::string_view kLogBox = "编辑框EX_日志记录";     // the operator's log
inline constexpr std::string_view kAddressEdit = "编辑框EX_IP地址";  // local address
inline constexpr std::string_view kStartButton = "启动服务";         // starts and stops the service
inline constexpr std::string_view kPageIcon = "超级按钮EX_图标歌单";
inline constexpr std::string_view kRequestCountLabel = "标签EX1";  // 点歌列表：n首
inline constexpr std::string_view kTaskTitle = "标签EX_定时任务";
inline constexpr std::string_view kRequestTabButton = "超级按钮EX_点歌列表";
inline constexpr std::string_view kTaskTabButton = "超级按钮EX_定时任务";
inline constexpr std::string_view kPages = "选择夹EX1";           // request and task pages
inline constexpr std::string_view kRequestList = "已点歌曲列表";  // the request queue
inline constexpr std::string_view kEmptyQueueHint = "标签EX_内容9";
inline constexpr std::string_view kTaskList = "定时任务列表";  // timed tasks
inline constexpr std::string_view kNoTaskHint = "标签EX_内容14";
inline constexpr std::string_view kTaskNote = "标签EX_内容7";
inline constexpr std::string_view kAddTaskButton = "设定";               // opens the task panel
inline constexpr std::string_view kUsersButton = "超级按钮EX_在线用户";  // opens the user panel
inline constexpr std::string_view kUsersTitle = "标签EX2";
inline constexpr std::string_view kGroupNameTitle = "标签EX6";
inline constexpr std::string_view kGroupNameEdit = "编辑框2";  // group name
inline constexpr std::string_view kRandomTitle = "标签EX7";
inline constexpr std::string_view kRandomSwitch = "滑动按钮EX3";  // random play
inline constexpr std::string_view kClientSkipTitle = "标签EX8";
inline constexpr std::string_view kClientSkipSwitch = "滑动按钮EX1";  // client skipping
inline constexpr std::string_view kAnnounceTitle = "标签EX9";
inline constexpr std::string_view kAnnounceSwitch = "滑动按钮EX2";       // spoken announcements
inline constexpr std::string_view kVoiceButton = "超级按钮EX_语音配置";  // opens the voice panel
inline constexpr std::string_view kSettingsButton =
    "超级按钮EX_其它设置";  // opens the settings panel
inline constexpr std::string_view kPlayerIcon = "超级按钮EX_在线用户2";
inline constexpr std::string_view kPlayerTitle = "标签EX4";
inline constexpr std::string_view kSongPicture = "Pic";  // picture of the song playing
inline constexpr std::string_view kSongName = "歌曲名称";
inline constexpr std::string_view kLyricLabel = "歌词文本";
inline constexpr std::string_view kProgressSlider = "歌曲进度";
inline constexpr std::string_view kPauseButton = "暂停播放";
inline constexpr std::string_view kSkipButton = "切歌";
inline constexpr std::string_view kSongTime = "歌曲时间";
inline constexpr std::string_view kSkipNoticeLabel = "标签EX_内容6";
inline constexpr std::string_view kPlaylistDetailEdit = "编辑框EX_歌单详情";  // kept out of sight
inline constexpr std::string_view kPopupNotice = "分组框_弹出提示";           // kept out of sight
inline constexpr std::string_view kShade = "图片框EX_阴影";  // dark sheet under an open panel
inline constexpr std::string_view kUserPanel = "分组框EX1";
inline constexpr std::string_view kUserPanelTitle = "标签EX_内容";
inline constexpr std::string_view kUserPanelClose = "用户列表_关闭";
inline constexpr std::string_view kUserList = "用户列表";  // online users
inline constexpr std::string_view kOnlineCountLabel = "标签EX_内容5";
inline constexpr std::string_view kTaskPanel = "分组框EX2";
inline constexpr std::string_view kTaskPanelTitle = "标签EX_内容15";
inline constexpr std::string_view kTaskPanelClose = "添加计划任务_关闭";
inline constexpr std::string_view kTaskKindTitle = "标签EX_内容16";
inline constexpr std::string_view kTaskPlayRadio = "单选框EX1";
inline constexpr std::string_view kTaskPauseRadio = "单选框EX2";
inline constexpr std::string_view kTaskLocalRadio = "单选框EX3";
inline constexpr std::string_view kTaskTimeTitle = "标签EX_内容17";
inline constexpr std::string_view kTaskHourCombo = "组合框EX_小时";
inline constexpr std::string_view kTaskHourUnit = "标签EX_内容18";
inline constexpr std::string_view kTaskMinuteCombo = "组合框EX_分钟";
inline constexpr std::string_view kTaskMinuteUnit = "标签EX_内容19";
inline constexpr std::string_view kTaskRepeatTitle = "标签EX_内容20";
inline constexpr std::string_view kTaskRepeatCombo = "组合框EX_执行次数";
inline constexpr std::string_view kLocalSongEdit = "编辑框EX_本地歌曲";
inline constexpr std::string_view kTaskRandomTitle = "标签EX_内容8";
inline constexpr std::string_view kTaskRandomSwitch = "滑动按钮EX_定时随机";
inline constexpr std::string_view kTaskAddButton = "添加";
inline constexpr std::string_view kSettingsPanel = "分组框EX3";
inline constexpr std::string_view kSettingsPanelTitle = "标签EX_内容1";
inline constexpr std::string_view kSettingsPanelClose = "添加计划任务_关闭1";
inline constexpr std::string_view kPortTitle = "标签EX_内容2";
inline constexpr std::string_view kPortEdit = "编辑框EX_端口";
inline constexpr std::string_view kIntervalTitle = "标签EX_内容3";
inline constexpr std::string_view kIntervalEdit = "编辑框EX_时间间隔";
inline constexpr std::string_view kSaveIntervalButton = "保存";
inline constexpr std::string_view kVoicePanel = "分组框EX4";
inline constexpr std::string_view kVoicePanelTitle = "标签EX_内容4";
inline constexpr std::string_view kVoicePanelClose = "添加计划任务_关闭2";
inline constexpr std::string_view kAppkeyTitle = "标签EX_内容10";
inline constexpr std::string_view kAppkeyEdit = "编辑框EX_appkey";
inline constexpr std::string_view kKeyIdTitle = "标签EX_内容11";
inline constexpr std::string_view kKeyIdEdit = "编辑框EX_accessKeyId";
inline constexpr std::string_view kKeySecretTitle = "标签EX_内容12";
inline constexpr std::string_view kKeySecretEdit = "编辑框EX_accessKeySecret";
inline constexpr std::string_view kVoiceTitle = "标签EX_内容13";
inline constexpr std::string_view kVoiceCombo = "组合框EX_声音";
inline constexpr std::string_view kPreviewVoiceButton = "超级按钮EX_试听";
inline constexpr std::string_view kSaveVoiceButton = "保存配置";

// Every control name above, which the window's form declares as the names its code uses:
// building the window checks each against the form's rows and stops the program at start on
// one the rows lack.
inline constexpr std::array kControlNames = {
    kFrame,
    kTitleRule,
    kAccountAvatar,
    kVipBadge,
    kAccountCaption,
    kMinimiseButton,
    kCloseButton,
    kLogIcon,
    kLogTitle,
    kLogBox,
    kAddressEdit,
    kStartButton,
    kPageIcon,
    kRequestCountLabel,
    kTaskTitle,
    kRequestTabButton,
    kTaskTabButton,
    kPages,
    kRequestList,
    kEmptyQueueHint,
    kTaskList,
    kNoTaskHint,
    kTaskNote,
    kAddTaskButton,
    kUsersButton,
    kUsersTitle,
    kGroupNameTitle,
    kGroupNameEdit,
    kRandomTitle,
    kRandomSwitch,
    kClientSkipTitle,
    kClientSkipSwitch,
    kAnnounceTitle,
    kAnnounceSwitch,
    kVoiceButton,
    kSettingsButton,
    kPlayerIcon,
    kPlayerTitle,
    kSongPicture,
    kSongName,
    kLyricLabel,
    kProgressSlider,
    kPauseButton,
    kSkipButton,
    kSongTime,
    kSkipNoticeLabel,
    kPlaylistDetailEdit,
    kPopupNotice,
    kShade,
    kUserPanel,
    kUserPanelTitle,
    kUserPanelClose,
    kUserList,
    kOnlineCountLabel,
    kTaskPanel,
    kTaskPanelTitle,
    kTaskPanelClose,
    kTaskKindTitle,
    kTaskPlayRadio,
    kTaskPauseRadio,
    kTaskLocalRadio,
    kTaskTimeTitle,
    kTaskHourCombo,
    kTaskHourUnit,
    kTaskMinuteCombo,
    kTaskMinuteUnit,
    kTaskRepeatTitle,
    kTaskRepeatCombo,
    kLocalSongEdit,
    kTaskRandomTitle,
    kTaskRandomSwitch,
    kTaskAddButton,
    kSettingsPanel,
    kSettingsPanelTitle,
    kSettingsPanelClose,
    kPortTitle,
    kPortEdit,
    kIntervalTitle,
    kIntervalEdit,
    kSaveIntervalButton,
    kVoicePanel,
    kVoicePanelTitle,
    kVoicePanelClose,
    kAppkeyTitle,
    kAppkeyEdit,
    kKeyIdTitle,
    kKeyIdEdit,
    kKeySecretTitle,
    kKeySecretEdit,
    kVoiceTitle,
    kVoiceCombo,
    kPreviewVoiceButton,
    kSaveVoiceButton,
};

}  // namespace quarvel::server_names

namespace quarvel::server_names {

// Columns of a row of the online-user list.
enum UserColumn {
    kUserNameColumn = 0,
    kUserAddressColumn,
    kUserHandleColumn,
    kUserTimeColumn,
    kUserStatusColumn
};
inline constexpr int kUserRowHeight = 30;

// Columns of a row of the request list.
enum RequestColumn {
    kRequestNumberColumn = 0,  // 序号
    kRequestSongColumn = 1,    // 歌曲信息: element 0 the name, element 1 the artists
    kRequestByColumn = 2,      // 点歌人
    kRequestIdColumn = 3,      // 歌曲链接: the song id
    kRequestPictureIdColumn = 4,
    kRequestLyricsIdColumn = 5,
    kRequestSourceColumn = 6,  // 来源
    kRequestPinColumn = 7,     // 置顶 button
    kRequestDeleteColumn = 8,  // 删除 button
};
inline constexpr int kRequestRowHeight = 40;

// Rows of the task list: 任务时间, 次数, 任务名称, 是否执行.
inline constexpr int kTaskRowHeight = 26;

}  // namespace quarvel::server_names

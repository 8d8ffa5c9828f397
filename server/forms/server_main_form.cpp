#include "server/forms/server_main_form.h"

#include <array>

#include "platform/ui/pictures.h"
#include "server/forms/server_main_names.h"
#include "server/forms/server_pictures.h"

namespace quarvel {

namespace {

using ui::ControlKind;
using ui::FormRow;
namespace pic = server_pictures;
namespace n = server_names;

constexpr ui::Colour kDark = 0xff3b3b3b;
constexpr ui::Colour kGrey = 0xff9b9b9b;
constexpr ui::Colour kWhite = 0xffffffff;
constexpr ui::Colour kRule = 0xffe6e9ef;

// Rows in stacking order: later rows lie above earlier ones, so the shade covers the window
// and the panels lie above the shade.
// clang-format off
constexpr FormRow kRows[] = {
    // The window's frame and the line under its title bar.
    {.kind = ControlKind::GroupBox, .name = n::kFrame, .left = 0, .top = 0, .width = 708,
     .height = 490},
    {.kind = ControlKind::Label, .name = n::kTitleRule, .left = 29, .top = 52, .width = 651, .height = 1,
     .back_colour = kRule},

    // Title bar: account avatar, VIP badge, account caption (drags the window), chrome buttons.
    {.kind = ControlKind::Picture, .name = n::kAccountAvatar, .left = 29, .top = 14, .width = 32,
     .height = 32, .picture = pic::kAvatar},
    {.kind = ControlKind::Picture, .name = n::kVipBadge, .left = 49, .top = 32, .width = 12,
     .height = 12, .visible = false, .picture = pic::kVip},
    {.kind = ControlKind::Label, .name = n::kAccountCaption, .left = 65, .top = 21, .width = 551, .height = 16,
     .text = "点击登录", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::WindowButton, .name = n::kMinimiseButton, .left = 637, .top = 20, .width = 16,
     .height = 16, .picture = ui::pictures::kMinimise},
    {.kind = ControlKind::WindowButton, .name = n::kCloseButton, .left = 665, .top = 20, .width = 16,
     .height = 16, .picture = ui::pictures::kClose},

    // Log column.
    {.kind = ControlKind::SuperButton, .name = n::kLogIcon, .left = 28, .top = 63, .width = 24,
     .height = 24, .picture = pic::kLog},
    {.kind = ControlKind::Label, .name = n::kLogTitle, .left = 54, .top = 67, .width = 114, .height = 16,
     .text = "日志记录", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::Edit, .name = n::kLogBox, .left = 29, .top = 88, .width = 264,
     .height = 190, .multi_line = true, .read_only = true},
    {.kind = ControlKind::Edit, .name = n::kAddressEdit, .left = 32, .top = 282, .width = 192,
     .height = 30},
    {.kind = ControlKind::SuperButton, .name = n::kStartButton, .left = 213, .top = 282, .width = 80,
     .height = 30, .text = "启动", .text_colour = kWhite},

    // Request and task pages with their tab buttons and titles.
    {.kind = ControlKind::SuperButton, .name = n::kPageIcon, .left = 302, .top = 63, .width = 24,
     .height = 24, .picture = pic::kPlaylist},
    {.kind = ControlKind::Label, .name = n::kRequestCountLabel, .left = 326, .top = 65, .width = 114,
     .height = 16, .text = "点歌列表：0首", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::Label, .name = n::kTaskTitle, .left = 326, .top = 65, .width = 114,
     .height = 16, .text = "定时任务", .visible = false, .text_colour = kDark, .bold = true},
    {.kind = ControlKind::SuperButton, .name = n::kRequestTabButton, .left = 539, .top = 64, .width = 64,
     .height = 24, .text = "点歌列表", .value = 0, .text_colour = kWhite},
    {.kind = ControlKind::SuperButton, .name = n::kTaskTabButton, .left = 607, .top = 64, .width = 64,
     .height = 24, .text = "定时任务", .value = 1, .text_colour = kDark},
    {
        .kind = ControlKind::Tabs,
        .name = n::kPages,
        .left = 304,
        .top = 88,
        .width = 376,
        .height = 224,
    },
    {.kind = ControlKind::SuperList, .name = n::kRequestList, .parent = n::kPages, .page = 0, .left = 0,
     .top = 0, .width = 376, .height = 192},
    {.kind = ControlKind::Label, .name = n::kEmptyQueueHint, .parent = n::kPages, .page = 0, .left = 98,
     .top = 105, .width = 159, .height = 16, .text = "还没有人点歌，快去点一首吧", .text_colour = kGrey,
     .align = 1},
    {.kind = ControlKind::SuperList, .name = n::kTaskList, .parent = n::kPages, .page = 1, .left = 0,
     .top = 0, .width = 376, .height = 184},
    {.kind = ControlKind::Label, .name = n::kNoTaskHint, .parent = n::kPages, .page = 1, .left = 98,
     .top = 105, .width = 159, .height = 16, .text = "暂无定时任务", .text_colour = kGrey, .align = 1},
    {.kind = ControlKind::Label, .name = n::kTaskNote, .parent = n::kPages, .page = 1, .left = 8,
     .top = 200, .width = 264, .height = 14, .text_colour = kGrey},
    {.kind = ControlKind::SuperButton, .name = n::kAddTaskButton, .parent = n::kPages, .page = 1, .left = 284,
     .top = 187, .width = 80, .height = 30, .text = "添加任务", .enabled = false,
     .text_colour = kWhite},

    // Users, group name and switches.
    {.kind = ControlKind::SuperButton, .name = n::kUsersButton, .left = 28, .top = 323, .width = 24,
     .height = 24, .picture = pic::kUsers},
    {.kind = ControlKind::Label, .name = n::kUsersTitle, .left = 54, .top = 327, .width = 114,
     .height = 16, .text = "用户列表", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::Label, .name = n::kGroupNameTitle, .left = 32, .top = 365, .width = 70, .height = 16,
     .text = "群名称", .text_colour = kDark},
    {.kind = ControlKind::Edit, .name = n::kGroupNameEdit, .left = 109, .top = 357, .width = 171, .height = 32,
     .enabled = false},
    {.kind = ControlKind::Label, .name = n::kRandomTitle, .left = 32, .top = 396, .width = 66, .height = 16,
     .text = "随机播放", .text_colour = kDark},
    {.kind = ControlKind::SlideSwitch, .name = n::kRandomSwitch, .left = 100, .top = 392, .width = 56,
     .height = 24, .enabled = false},
    {.kind = ControlKind::Label, .name = n::kClientSkipTitle, .left = 160, .top = 396, .width = 66,
     .height = 16, .text = "客户端切歌", .text_colour = kDark},
    {.kind = ControlKind::SlideSwitch, .name = n::kClientSkipSwitch, .left = 228, .top = 392, .width = 56,
     .height = 24, .enabled = false},
    {.kind = ControlKind::Label, .name = n::kAnnounceTitle, .left = 32, .top = 428, .width = 66, .height = 16,
     .text = "语音播报", .text_colour = kDark},
    {.kind = ControlKind::SlideSwitch, .name = n::kAnnounceSwitch, .left = 100, .top = 424, .width = 56,
     .height = 24, .enabled = false},
    {.kind = ControlKind::SuperButton, .name = n::kVoiceButton, .left = 230, .top = 423, .width = 24,
     .height = 24, .enabled = false, .picture = pic::kVoice},
    {.kind = ControlKind::SuperButton, .name = n::kSettingsButton, .left = 258, .top = 423, .width = 24,
     .height = 24, .enabled = false, .picture = pic::kSettings},

    // Now playing.
    {.kind = ControlKind::SuperButton, .name = n::kPlayerIcon, .left = 302, .top = 323, .width = 24,
     .height = 24, .picture = pic::kPlay},
    {.kind = ControlKind::Label, .name = n::kPlayerTitle, .left = 328, .top = 327, .width = 114,
     .height = 16, .text = "歌曲播放", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::Picture, .name = n::kSongPicture, .left = 311, .top = 355, .width = 96,
     .height = 96, .picture = pic::kPlaylist},
    {.kind = ControlKind::Label, .name = n::kSongName, .left = 420, .top = 360, .width = 250,
     .height = 20, .text = "当前暂无播放歌曲", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::Label, .name = n::kLyricLabel, .left = 420, .top = 380, .width = 250,
     .height = 20, .text = "当前暂无歌词", .text_colour = kGrey},
    {.kind = ControlKind::Slider, .name = n::kProgressSlider, .left = 414, .top = 403, .width = 256,
     .height = 16, .value = 0, .minimum = 0, .maximum = 1000},
    {.kind = ControlKind::SuperButton, .name = n::kPauseButton, .left = 422, .top = 426, .width = 18,
     .height = 18, .enabled = false, .picture = pic::kPlay},
    {.kind = ControlKind::SuperButton, .name = n::kSkipButton, .left = 450, .top = 426, .width = 18,
     .height = 18, .enabled = false, .picture = pic::kNext},
    {.kind = ControlKind::Label, .name = n::kSongTime, .left = 583, .top = 431, .width = 85, .height = 16,
     .text = "00:00/00:00", .text_colour = kGrey, .align = 2},
    {.kind = ControlKind::Label, .name = n::kSkipNoticeLabel, .left = 311, .top = 460, .width = 360,
     .height = 14, .text_colour = kGrey},

    // Controls that stay out of sight.
    {.kind = ControlKind::Edit, .name = n::kPlaylistDetailEdit, .left = 720, .top = 700, .width = 10,
     .height = 10, .visible = false},
    {.kind = ControlKind::GroupBox, .name = n::kPopupNotice, .left = 720, .top = 600, .width = 200,
     .height = 60, .visible = false},

    // The shade laid under an open panel.
    {.kind = ControlKind::Picture, .name = n::kShade, .left = 9, .top = 520, .width = 690,
     .height = 424, .visible = false, .picture = ui::pictures::kShade},

    // User panel.
    {.kind = ControlKind::GroupBox, .name = n::kUserPanel, .left = 760, .top = 40, .width = 678,
     .height = 416, .visible = false},
    {.kind = ControlKind::Label, .name = n::kUserPanelTitle, .parent = n::kUserPanel, .left = 14, .top = 8,
     .width = 200, .height = 16, .text = "在线用户", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::WindowButton, .name = n::kUserPanelClose, .parent = n::kUserPanel, .left = 648,
     .top = 8, .width = 16, .height = 16, .picture = ui::pictures::kClose},
    {.kind = ControlKind::SuperList, .name = n::kUserList, .parent = n::kUserPanel, .left = 10, .top = 28,
     .width = 656, .height = 348},
    {.kind = ControlKind::Label, .name = n::kOnlineCountLabel, .parent = n::kUserPanel, .left = 25, .top = 380,
     .width = 629, .height = 14, .text = "当前在线用户人数为：0人", .text_colour = kGrey},

    // Task panel.
    {.kind = ControlKind::GroupBox, .name = n::kTaskPanel, .left = 1014, .top = 131, .width = 386,
     .height = 268, .visible = false},
    {.kind = ControlKind::Label, .name = n::kTaskPanelTitle, .parent = n::kTaskPanel, .left = 14, .top = 8,
     .width = 200, .height = 16, .text = "添加定时任务", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::WindowButton, .name = n::kTaskPanelClose, .parent = n::kTaskPanel, .left = 356,
     .top = 8, .width = 16, .height = 16, .picture = ui::pictures::kClose},
    {.kind = ControlKind::Label, .name = n::kTaskKindTitle, .parent = n::kTaskPanel, .left = 16, .top = 60,
     .width = 80, .height = 16, .text = "任务类型", .text_colour = kDark},
    {.kind = ControlKind::Radio, .name = n::kTaskPlayRadio, .parent = n::kTaskPanel, .left = 100, .top = 56,
     .width = 80, .height = 24, .text = "播放歌曲"},
    {.kind = ControlKind::Radio, .name = n::kTaskPauseRadio, .parent = n::kTaskPanel, .left = 185, .top = 56,
     .width = 80, .height = 24, .text = "暂停歌曲"},
    {.kind = ControlKind::Radio, .name = n::kTaskLocalRadio, .parent = n::kTaskPanel, .left = 271, .top = 56,
     .width = 80, .height = 24, .text = "本地歌曲"},
    {.kind = ControlKind::Label, .name = n::kTaskTimeTitle, .parent = n::kTaskPanel, .left = 16, .top = 100,
     .width = 80, .height = 16, .text = "执行时间", .text_colour = kDark},
    {.kind = ControlKind::Combo, .name = n::kTaskHourCombo, .parent = n::kTaskPanel, .left = 97, .top = 94,
     .width = 100, .height = 28},
    {.kind = ControlKind::Label, .name = n::kTaskHourUnit, .parent = n::kTaskPanel, .left = 203, .top = 100,
     .width = 30, .height = 16, .text = "时", .text_colour = kDark},
    {.kind = ControlKind::Combo, .name = n::kTaskMinuteCombo, .parent = n::kTaskPanel, .left = 241, .top = 94,
     .width = 100, .height = 28},
    {.kind = ControlKind::Label, .name = n::kTaskMinuteUnit, .parent = n::kTaskPanel, .left = 347, .top = 100,
     .width = 30, .height = 16, .text = "分", .text_colour = kDark},
    {.kind = ControlKind::Label, .name = n::kTaskRepeatTitle, .parent = n::kTaskPanel, .left = 16, .top = 137,
     .width = 80, .height = 16, .text = "执行次数", .text_colour = kDark},
    {.kind = ControlKind::Combo, .name = n::kTaskRepeatCombo, .parent = n::kTaskPanel, .left = 97, .top = 131,
     .width = 244, .height = 28},
    {.kind = ControlKind::Edit, .name = n::kLocalSongEdit, .parent = n::kTaskPanel, .left = 97, .top = 168,
     .width = 244, .height = 28, .text = "双击载入本地歌曲...", .visible = false, .read_only = true},
    {.kind = ControlKind::Label, .name = n::kTaskRandomTitle, .parent = n::kTaskPanel, .left = 16, .top = 176,
     .width = 84, .height = 14, .text = "定时随机", .visible = false, .text_colour = kDark},
    {.kind = ControlKind::SlideSwitch, .name = n::kTaskRandomSwitch, .parent = n::kTaskPanel, .left = 92,
     .top = 170, .width = 56, .height = 24, .visible = false},
    {.kind = ControlKind::SuperButton, .name = n::kTaskAddButton, .parent = n::kTaskPanel, .left = 97, .top = 203,
     .width = 244, .height = 33, .text = "添加", .text_colour = kWhite},

    // Settings panel.
    {.kind = ControlKind::GroupBox, .name = n::kSettingsPanel, .left = 860, .top = 560, .width = 368,
     .height = 200, .visible = false},
    {.kind = ControlKind::Label, .name = n::kSettingsPanelTitle, .parent = n::kSettingsPanel, .left = 14, .top = 8,
     .width = 200, .height = 16, .text = "其它设置", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::WindowButton, .name = n::kSettingsPanelClose, .parent = n::kSettingsPanel, .left = 338,
     .top = 8, .width = 16, .height = 16, .picture = ui::pictures::kClose},
    {.kind = ControlKind::Label, .name = n::kPortTitle, .parent = n::kSettingsPanel, .left = 22, .top = 62,
     .width = 76, .height = 16, .text = "端口", .text_colour = kDark},
    {.kind = ControlKind::Edit, .name = n::kPortEdit, .parent = n::kSettingsPanel, .left = 102, .top = 56,
     .width = 244, .height = 28},
    {.kind = ControlKind::Label, .name = n::kIntervalTitle, .parent = n::kSettingsPanel, .left = 22, .top = 102,
     .width = 76, .height = 16, .text = "点歌间隔(秒)", .text_colour = kDark},
    {.kind = ControlKind::Edit, .name = n::kIntervalEdit, .parent = n::kSettingsPanel, .left = 102, .top = 96,
     .width = 244, .height = 28},
    {.kind = ControlKind::SuperButton, .name = n::kSaveIntervalButton, .parent = n::kSettingsPanel, .left = 102, .top = 138,
     .width = 244, .height = 33, .text = "保存", .text_colour = kWhite},

    // Voice panel.
    {.kind = ControlKind::GroupBox, .name = n::kVoicePanel, .left = 856, .top = 216, .width = 458,
     .height = 358, .visible = false},
    {.kind = ControlKind::Label, .name = n::kVoicePanelTitle, .parent = n::kVoicePanel, .left = 14, .top = 8,
     .width = 200, .height = 16, .text = "语音配置", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::WindowButton, .name = n::kVoicePanelClose, .parent = n::kVoicePanel, .left = 428,
     .top = 8, .width = 16, .height = 16, .picture = ui::pictures::kClose},
    {.kind = ControlKind::Label, .name = n::kAppkeyTitle, .parent = n::kVoicePanel, .left = 20, .top = 62,
     .width = 120, .height = 16, .text = "appkey", .text_colour = kDark, .align = 2},
    {.kind = ControlKind::Edit, .name = n::kAppkeyEdit, .parent = n::kVoicePanel, .left = 145, .top = 56,
     .width = 244, .height = 28},
    {.kind = ControlKind::Label, .name = n::kKeyIdTitle, .parent = n::kVoicePanel, .left = 20, .top = 101,
     .width = 120, .height = 16, .text = "accessKeyId", .text_colour = kDark, .align = 2},
    {.kind = ControlKind::Edit, .name = n::kKeyIdEdit, .parent = n::kVoicePanel, .left = 145,
     .top = 95, .width = 244, .height = 28},
    {.kind = ControlKind::Label, .name = n::kKeySecretTitle, .parent = n::kVoicePanel, .left = 20, .top = 141,
     .width = 120, .height = 16, .text = "accessKeySecret", .text_colour = kDark, .align = 2},
    {.kind = ControlKind::Edit, .name = n::kKeySecretEdit, .parent = n::kVoicePanel, .left = 145,
     .top = 135, .width = 244, .height = 28, .masked = true},
    {.kind = ControlKind::Label, .name = n::kVoiceTitle, .parent = n::kVoicePanel, .left = 20, .top = 182,
     .width = 120, .height = 16, .text = "播报声音", .text_colour = kDark, .align = 2},
    {.kind = ControlKind::Combo, .name = n::kVoiceCombo, .parent = n::kVoicePanel, .left = 145, .top = 176,
     .width = 244, .height = 28},
    {.kind = ControlKind::SuperButton, .name = n::kPreviewVoiceButton, .parent = n::kVoicePanel, .left = 392,
     .top = 178, .width = 24, .height = 24, .picture = pic::kPlay},
    {.kind = ControlKind::SuperButton, .name = n::kSaveVoiceButton, .parent = n::kVoicePanel, .left = 144, .top = 216,
     .width = 244, .height = 33, .text = "保存配置", .text_colour = kWhite},
};
// clang-format on

constexpr ui::FormSpec kForm{
    .title = "QuarvelServer",
    .left = 50,
    .top = 50,
    .width = 708,
    .height = 490,
    .rows = kRows,
    .icon = server_pictures::kAppIcon,
    .used_names = n::kControlNames,
};

}  // namespace

const ui::FormSpec& server_main_form() {
    return kForm;
}

}  // namespace quarvel

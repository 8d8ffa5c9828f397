#include "server/forms/server_main_form.h"

#include <array>

namespace quarvel {

namespace {

using ui::ControlKind;
using ui::FormRow;
using ui::Glyph;

constexpr ui::Colour kDark = 0xff3b3b3b;
constexpr ui::Colour kGrey = 0xff9b9b9b;
constexpr ui::Colour kWhite = 0xffffffff;
constexpr ui::Colour kRule = 0xffe6e9ef;

// Rows in stacking order: later rows lie above earlier ones, so the shade covers the window
// and the panels lie above the shade.
// clang-format off
constexpr FormRow kRows[] = {
    // The window's frame and the line under its title bar.
    {.kind = ControlKind::GroupBox, .name = "窗口EX1", .left = 0, .top = 0, .width = 708,
     .height = 490},
    {.kind = ControlKind::Label, .name = "标签1", .left = 29, .top = 52, .width = 651, .height = 1,
     .back_colour = kRule},

    // Title bar: account avatar, VIP badge, account caption (drags the window), chrome buttons.
    {.kind = ControlKind::Picture, .name = "图片框EX_头像", .left = 29, .top = 14, .width = 32,
     .height = 32, .glyph = Glyph::Avatar},
    {.kind = ControlKind::Picture, .name = "图片框EX_VIP", .left = 49, .top = 32, .width = 12,
     .height = 12, .visible = false, .glyph = Glyph::Vip},
    {.kind = ControlKind::Label, .name = "标签EX5", .left = 65, .top = 21, .width = 551, .height = 16,
     .text = "QuarvelServer · 未登录", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::WindowButton, .name = "按钮EX_最小化", .left = 637, .top = 20, .width = 16,
     .height = 16, .glyph = Glyph::Minimise},
    {.kind = ControlKind::WindowButton, .name = "按钮EX_关闭", .left = 665, .top = 20, .width = 16,
     .height = 16, .glyph = Glyph::Close},

    // Log column.
    {.kind = ControlKind::SuperButton, .name = "超级按钮EX_日志", .left = 28, .top = 63, .width = 24,
     .height = 24, .glyph = Glyph::Log},
    {.kind = ControlKind::Label, .name = "标签EX3", .left = 54, .top = 67, .width = 114, .height = 16,
     .text = "日志记录", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::Edit, .name = "编辑框EX_日志记录", .left = 29, .top = 88, .width = 264,
     .height = 190, .multi_line = true, .read_only = true},
    {.kind = ControlKind::Edit, .name = "编辑框EX_IP地址", .left = 32, .top = 282, .width = 192,
     .height = 30},
    {.kind = ControlKind::SuperButton, .name = "启动服务", .left = 213, .top = 282, .width = 80,
     .height = 30, .text = "启动", .text_colour = kWhite},

    // Request and task pages with their tab buttons and titles.
    {.kind = ControlKind::SuperButton, .name = "超级按钮EX_图标歌单", .left = 302, .top = 63, .width = 24,
     .height = 24, .glyph = Glyph::Playlist},
    {.kind = ControlKind::Label, .name = "标签EX1", .left = 326, .top = 65, .width = 114,
     .height = 16, .text = "点歌列表：0首", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::Label, .name = "标签EX_定时任务", .left = 326, .top = 65, .width = 114,
     .height = 16, .text = "定时任务", .visible = false, .text_colour = kDark, .bold = true},
    {.kind = ControlKind::SuperButton, .name = "超级按钮EX_点歌列表", .left = 539, .top = 64, .width = 64,
     .height = 24, .text = "点歌列表", .value = 0, .text_colour = kWhite},
    {.kind = ControlKind::SuperButton, .name = "超级按钮EX_定时任务", .left = 607, .top = 64, .width = 64,
     .height = 24, .text = "定时任务", .value = 1, .text_colour = kDark},
    {
        .kind = ControlKind::Tabs,
        .name = "选择夹EX1",
        .left = 304,
        .top = 88,
        .width = 376,
        .height = 224,
    },
    {.kind = ControlKind::SuperList, .name = "已点歌曲列表", .parent = "选择夹EX1", .page = 0, .left = 0,
     .top = 0, .width = 376, .height = 192},
    {.kind = ControlKind::Label, .name = "标签EX_内容9", .parent = "选择夹EX1", .page = 0, .left = 98,
     .top = 105, .width = 159, .height = 16, .text = "还没有人点歌，快去点一首吧", .text_colour = kGrey,
     .align = 1},
    {.kind = ControlKind::SuperList, .name = "定时任务列表", .parent = "选择夹EX1", .page = 1, .left = 0,
     .top = 0, .width = 376, .height = 184},
    {.kind = ControlKind::Label, .name = "标签EX_内容14", .parent = "选择夹EX1", .page = 1, .left = 98,
     .top = 105, .width = 159, .height = 16, .text = "暂无定时任务", .text_colour = kGrey, .align = 1},
    {.kind = ControlKind::Label, .name = "标签EX_内容7", .parent = "选择夹EX1", .page = 1, .left = 8,
     .top = 200, .width = 264, .height = 14, .text_colour = kGrey},
    {.kind = ControlKind::SuperButton, .name = "设定", .parent = "选择夹EX1", .page = 1, .left = 284,
     .top = 187, .width = 80, .height = 30, .text = "添加任务", .enabled = false,
     .text_colour = kWhite},

    // Users, group name and switches.
    {.kind = ControlKind::SuperButton, .name = "超级按钮EX_在线用户", .left = 28, .top = 323, .width = 24,
     .height = 24, .glyph = Glyph::Users},
    {.kind = ControlKind::Label, .name = "标签EX2", .left = 54, .top = 327, .width = 114,
     .height = 16, .text = "用户列表", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::Label, .name = "标签EX6", .left = 32, .top = 365, .width = 70, .height = 16,
     .text = "群名称", .text_colour = kDark},
    {.kind = ControlKind::Edit, .name = "编辑框2", .left = 109, .top = 357, .width = 171, .height = 32,
     .enabled = false},
    {.kind = ControlKind::Label, .name = "标签EX7", .left = 32, .top = 396, .width = 66, .height = 16,
     .text = "随机播放", .text_colour = kDark},
    {.kind = ControlKind::SlideSwitch, .name = "滑动按钮EX3", .left = 100, .top = 392, .width = 56,
     .height = 24, .enabled = false},
    {.kind = ControlKind::Label, .name = "标签EX8", .left = 160, .top = 396, .width = 66,
     .height = 16, .text = "客户端切歌", .text_colour = kDark},
    {.kind = ControlKind::SlideSwitch, .name = "滑动按钮EX1", .left = 228, .top = 392, .width = 56,
     .height = 24, .enabled = false},
    {.kind = ControlKind::Label, .name = "标签EX9", .left = 32, .top = 428, .width = 66, .height = 16,
     .text = "语音播报", .text_colour = kDark},
    {.kind = ControlKind::SlideSwitch, .name = "滑动按钮EX2", .left = 100, .top = 424, .width = 56,
     .height = 24, .enabled = false},
    {.kind = ControlKind::SuperButton, .name = "超级按钮EX_语音配置", .left = 230, .top = 423, .width = 24,
     .height = 24, .enabled = false, .glyph = Glyph::Voice},
    {.kind = ControlKind::SuperButton, .name = "超级按钮EX_其它设置", .left = 258, .top = 423, .width = 24,
     .height = 24, .enabled = false, .glyph = Glyph::Settings},

    // Now playing.
    {.kind = ControlKind::SuperButton, .name = "超级按钮EX_在线用户2", .left = 302, .top = 323, .width = 24,
     .height = 24, .glyph = Glyph::Play},
    {.kind = ControlKind::Label, .name = "标签EX4", .left = 328, .top = 327, .width = 114,
     .height = 16, .text = "歌曲播放", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::Picture, .name = "Pic", .left = 311, .top = 355, .width = 96,
     .height = 96, .glyph = Glyph::Playlist},
    {.kind = ControlKind::Label, .name = "歌曲名称", .left = 420, .top = 360, .width = 250,
     .height = 20, .text = "当前暂无播放歌曲", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::Label, .name = "歌词文本", .left = 420, .top = 380, .width = 250,
     .height = 20, .text = "当前暂无歌词", .text_colour = kGrey},
    {.kind = ControlKind::Slider, .name = "歌曲进度", .left = 414, .top = 403, .width = 256,
     .height = 16, .value = 0, .minimum = 0, .maximum = 1000},
    {.kind = ControlKind::SuperButton, .name = "暂停播放", .left = 422, .top = 426, .width = 18,
     .height = 18, .enabled = false, .glyph = Glyph::Play},
    {.kind = ControlKind::SuperButton, .name = "切歌", .left = 450, .top = 426, .width = 18,
     .height = 18, .enabled = false, .glyph = Glyph::Next},
    {.kind = ControlKind::Label, .name = "歌曲时间", .left = 583, .top = 431, .width = 85, .height = 16,
     .text = "00:00/00:00", .text_colour = kGrey, .align = 2},
    {.kind = ControlKind::Label, .name = "标签EX_内容6", .left = 311, .top = 460, .width = 360,
     .height = 14, .text_colour = kGrey},

    // Controls that stay out of sight.
    {.kind = ControlKind::Edit, .name = "编辑框EX_歌单详情", .left = 720, .top = 700, .width = 10,
     .height = 10, .visible = false},
    {.kind = ControlKind::GroupBox, .name = "分组框_弹出提示", .left = 720, .top = 600, .width = 200,
     .height = 60, .visible = false},

    // Clocks.
    {.kind = ControlKind::Clock, .name = "时钟_点播歌曲"},
    {.kind = ControlKind::Clock, .name = "时钟_歌曲进度"},
    {.kind = ControlKind::Clock, .name = "定时时钟"},
    {.kind = ControlKind::Clock, .name = "定时本地歌曲时钟"},

    // The shade laid under an open panel.
    {.kind = ControlKind::Picture, .name = "图片框EX_阴影", .left = 9, .top = 520, .width = 690,
     .height = 424, .visible = false, .glyph = Glyph::Shade},

    // User panel.
    {.kind = ControlKind::GroupBox, .name = "分组框EX1", .left = 760, .top = 40, .width = 678,
     .height = 416, .visible = false},
    {.kind = ControlKind::Label, .name = "标签EX_内容", .parent = "分组框EX1", .left = 14, .top = 8,
     .width = 200, .height = 16, .text = "在线用户", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::WindowButton, .name = "用户列表_关闭", .parent = "分组框EX1", .left = 648,
     .top = 8, .width = 16, .height = 16, .glyph = Glyph::Close},
    {.kind = ControlKind::SuperList, .name = "用户列表", .parent = "分组框EX1", .left = 10, .top = 28,
     .width = 656, .height = 348},
    {.kind = ControlKind::Label, .name = "标签EX_内容5", .parent = "分组框EX1", .left = 25, .top = 380,
     .width = 629, .height = 14, .text = "当前在线用户人数为：0人", .text_colour = kGrey},

    // Task panel.
    {.kind = ControlKind::GroupBox, .name = "分组框EX2", .left = 1014, .top = 131, .width = 386,
     .height = 268, .visible = false},
    {.kind = ControlKind::Label, .name = "标签EX_内容15", .parent = "分组框EX2", .left = 14, .top = 8,
     .width = 200, .height = 16, .text = "添加定时任务", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::WindowButton, .name = "添加计划任务_关闭", .parent = "分组框EX2", .left = 356,
     .top = 8, .width = 16, .height = 16, .glyph = Glyph::Close},
    {.kind = ControlKind::Label, .name = "标签EX_内容16", .parent = "分组框EX2", .left = 16, .top = 60,
     .width = 80, .height = 16, .text = "任务类型", .text_colour = kDark},
    {.kind = ControlKind::Radio, .name = "单选框EX1", .parent = "分组框EX2", .left = 100, .top = 56,
     .width = 80, .height = 24, .text = "播放歌曲"},
    {.kind = ControlKind::Radio, .name = "单选框EX2", .parent = "分组框EX2", .left = 185, .top = 56,
     .width = 80, .height = 24, .text = "暂停歌曲"},
    {.kind = ControlKind::Radio, .name = "单选框EX3", .parent = "分组框EX2", .left = 271, .top = 56,
     .width = 80, .height = 24, .text = "本地歌曲"},
    {.kind = ControlKind::Label, .name = "标签EX_内容17", .parent = "分组框EX2", .left = 16, .top = 100,
     .width = 80, .height = 16, .text = "执行时间", .text_colour = kDark},
    {.kind = ControlKind::Combo, .name = "组合框EX_小时", .parent = "分组框EX2", .left = 97, .top = 94,
     .width = 100, .height = 28},
    {.kind = ControlKind::Label, .name = "标签EX_内容18", .parent = "分组框EX2", .left = 203, .top = 100,
     .width = 30, .height = 16, .text = "时", .text_colour = kDark},
    {.kind = ControlKind::Combo, .name = "组合框EX_分钟", .parent = "分组框EX2", .left = 241, .top = 94,
     .width = 100, .height = 28},
    {.kind = ControlKind::Label, .name = "标签EX_内容19", .parent = "分组框EX2", .left = 347, .top = 100,
     .width = 30, .height = 16, .text = "分", .text_colour = kDark},
    {.kind = ControlKind::Label, .name = "标签EX_内容20", .parent = "分组框EX2", .left = 16, .top = 137,
     .width = 80, .height = 16, .text = "执行次数", .text_colour = kDark},
    {.kind = ControlKind::Combo, .name = "组合框EX_执行次数", .parent = "分组框EX2", .left = 97, .top = 131,
     .width = 244, .height = 28},
    {.kind = ControlKind::Edit, .name = "编辑框EX_本地歌曲", .parent = "分组框EX2", .left = 97, .top = 168,
     .width = 244, .height = 28, .text = "双击载入本地歌曲...", .visible = false, .read_only = true},
    {.kind = ControlKind::Label, .name = "标签EX_内容8", .parent = "分组框EX2", .left = 16, .top = 176,
     .width = 84, .height = 14, .text = "定时随机", .visible = false, .text_colour = kDark},
    {.kind = ControlKind::SlideSwitch, .name = "滑动按钮EX_定时随机", .parent = "分组框EX2", .left = 92,
     .top = 170, .width = 56, .height = 24, .visible = false},
    {.kind = ControlKind::SuperButton, .name = "添加", .parent = "分组框EX2", .left = 97, .top = 203,
     .width = 244, .height = 33, .text = "添加", .text_colour = kWhite},

    // Settings panel.
    {.kind = ControlKind::GroupBox, .name = "分组框EX3", .left = 860, .top = 560, .width = 368,
     .height = 200, .visible = false},
    {.kind = ControlKind::Label, .name = "标签EX_内容1", .parent = "分组框EX3", .left = 14, .top = 8,
     .width = 200, .height = 16, .text = "其它设置", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::WindowButton, .name = "添加计划任务_关闭1", .parent = "分组框EX3", .left = 338,
     .top = 8, .width = 16, .height = 16, .glyph = Glyph::Close},
    {.kind = ControlKind::Label, .name = "标签EX_内容2", .parent = "分组框EX3", .left = 22, .top = 62,
     .width = 76, .height = 16, .text = "端口", .text_colour = kDark},
    {.kind = ControlKind::Edit, .name = "编辑框EX_端口", .parent = "分组框EX3", .left = 102, .top = 56,
     .width = 244, .height = 28},
    {.kind = ControlKind::Label, .name = "标签EX_内容3", .parent = "分组框EX3", .left = 22, .top = 102,
     .width = 76, .height = 16, .text = "点歌间隔(秒)", .text_colour = kDark},
    {.kind = ControlKind::Edit, .name = "编辑框EX_时间间隔", .parent = "分组框EX3", .left = 102, .top = 96,
     .width = 244, .height = 28},
    {.kind = ControlKind::SuperButton, .name = "保存", .parent = "分组框EX3", .left = 102, .top = 138,
     .width = 244, .height = 33, .text = "保存", .text_colour = kWhite},

    // Voice panel.
    {.kind = ControlKind::GroupBox, .name = "分组框EX4", .left = 856, .top = 216, .width = 458,
     .height = 358, .visible = false},
    {.kind = ControlKind::Label, .name = "标签EX_内容4", .parent = "分组框EX4", .left = 14, .top = 8,
     .width = 200, .height = 16, .text = "语音配置", .text_colour = kDark, .bold = true},
    {.kind = ControlKind::WindowButton, .name = "添加计划任务_关闭2", .parent = "分组框EX4", .left = 428,
     .top = 8, .width = 16, .height = 16, .glyph = Glyph::Close},
    {.kind = ControlKind::Label, .name = "标签EX_内容10", .parent = "分组框EX4", .left = 20, .top = 62,
     .width = 120, .height = 16, .text = "appkey", .text_colour = kDark, .align = 2},
    {.kind = ControlKind::Edit, .name = "编辑框EX_appkey", .parent = "分组框EX4", .left = 145, .top = 56,
     .width = 244, .height = 28},
    {.kind = ControlKind::Label, .name = "标签EX_内容11", .parent = "分组框EX4", .left = 20, .top = 101,
     .width = 120, .height = 16, .text = "accessKeyId", .text_colour = kDark, .align = 2},
    {.kind = ControlKind::Edit, .name = "编辑框EX_accessKeyId", .parent = "分组框EX4", .left = 145,
     .top = 95, .width = 244, .height = 28},
    {.kind = ControlKind::Label, .name = "标签EX_内容12", .parent = "分组框EX4", .left = 20, .top = 141,
     .width = 120, .height = 16, .text = "accessKeySecret", .text_colour = kDark, .align = 2},
    {.kind = ControlKind::Edit, .name = "编辑框EX_accessKeySecret", .parent = "分组框EX4", .left = 145,
     .top = 135, .width = 244, .height = 28, .masked = true},
    {.kind = ControlKind::Label, .name = "标签EX_内容13", .parent = "分组框EX4", .left = 20, .top = 182,
     .width = 120, .height = 16, .text = "播报声音", .text_colour = kDark, .align = 2},
    {.kind = ControlKind::Combo, .name = "组合框EX_声音", .parent = "分组框EX4", .left = 145, .top = 176,
     .width = 244, .height = 28},
    {.kind = ControlKind::SuperButton, .name = "超级按钮EX_试听", .parent = "分组框EX4", .left = 392,
     .top = 178, .width = 24, .height = 24, .glyph = Glyph::Play},
    {.kind = ControlKind::SuperButton, .name = "保存配置", .parent = "分组框EX4", .left = 144, .top = 216,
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
};

}  // namespace

const ui::FormSpec& server_main_form() {
    return kForm;
}

}  // namespace quarvel

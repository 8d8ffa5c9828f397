// The hover tips of the main window: one family of handlers, the tip text by member.
#include <array>

#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "platform/ui/hover_tip.h"

namespace quarvel {

namespace n = main_names;

namespace {

struct FixedTip {
    std::string_view control;
    std::string_view text;
};

constexpr std::array<FixedTip, 22> kFixedTips = {{
    {n::kNavSearch, "在线点歌"},
    {n::kNavChat, "聊天室"},
    {n::kNavPlaylists, "歌单广场"},
    {n::kSettingsButton, "服务端连接"},
    {n::kUsersButton, "在线用户"},
    {n::kQueueButton, "已点歌曲"},
    {n::kSkip, "切歌"},
    {n::kSend, "按F5键发送"},
    {n::kEmoticonButton, "表情"},
    {n::kEmoticonTabs[0], "猫猫虫"},
    {n::kEmoticonTabs[1], "甜宝小猪"},
    {n::kEmoticonTabs[2], "小老虎"},
    {n::kEmoticonTabs[3], "小猫咪"},
    {n::kEmoticonTabs[4], "兔兔"},
    {n::kEmoticonTabs[5], "dowdow"},
    {n::kEmoticonTabs[6], "玉桂狗"},
    {n::kAvatar, "点击更换头像"},
    {n::kPlaylistCover, "右键复制图片"},
    {n::kServerAddress, "请输入服务端IP地址"},
    {n::kServerPort, "端口"},
    {n::kClose, "关闭"},
    {n::kMinimise, "最小化"},
}};

// The tips' look: light text on a dark box.
constexpr ui::Colour kTipText = 0xffd2d3d3;
constexpr ui::Colour kTipBack = 0xff2b2b2b;
constexpr ui::Colour kTipBorder = 0xff3a3a3a;
constexpr int kTipMs = 3000;

}  // namespace

void ClientMainWindow::show_tip(std::string_view text) {
    ui::popup_tip(text, kTipMs, kTipText, 255, kTipBack, kTipBorder);
}

std::string ClientMainWindow::tip_text(std::string_view control) const {
    for (const FixedTip& tip : kFixedTips)
        if (tip.control == control) return std::string(tip.text);
    if (control == n::kSoundSwitch)
        return form_->button(control).selection() != 0 ? "关闭声音" : "打开声音";
    if (control == n::kAutoConnect) {
        return form_->button(control).selection() != 0 ? "关闭自动连接"
                                                       : "开启自动连接，打开软件启动会变慢";
    }
    if (control == n::kNickname) return form_->edit(control).text();
    return {};
}

void ClientMainWindow::show_control_tip(std::string_view control, bool entered) {
    if (!entered) {
        ui::close_tip();
        return;
    }
    std::string text = tip_text(control);
    if (!text.empty()) show_tip(text);
}

}  // namespace quarvel

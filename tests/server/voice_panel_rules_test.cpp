// The voice panel's rules: the key check, the announcement switch and the spoken texts.
#include "server/core/voice_panel_rules.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

TEST(VoicePanelRules, SavingAndPreviewWantAllThreeKeys) {
    EXPECT_TRUE(speech_keys_complete("appkey", "id", "secret"));
    EXPECT_FALSE(speech_keys_complete("", "id", "secret"));
    EXPECT_FALSE(speech_keys_complete("appkey", "", "secret"));
    EXPECT_FALSE(speech_keys_complete("appkey", "id", ""));
}

TEST(VoicePanelRules, TheSwitchLogsOrOpensThePanel) {
    struct Case {
        int state;
        const char* appkey;
        bool shade_visible;
        const char* line;
        bool open_panel;
    };
    const Case cases[] = {
        {1, "appkey", false, "【系统】语音播报功能已打开", false},
        {1, "appkey", true, "【系统】语音播报功能已打开", false},
        {1, "", false, "", true},
        {1, "", true, "", false},
        {0, "", false, "【系统】语音播报功能已关闭", false},
        {0, "appkey", true, "【系统】语音播报功能已关闭", false},
    };
    for (const Case& c : cases) {
        const VoiceSwitchAction action = voice_switch_action(c.state, c.appkey, c.shade_visible);
        EXPECT_EQ(action.log_line, c.line) << c.state << " '" << c.appkey << "'";
        EXPECT_EQ(action.open_panel, c.open_panel) << c.state << " '" << c.appkey << "'";
    }
}

TEST(VoicePanelRules, AnnouncementTexts) {
    EXPECT_EQ(request_announcement_text("小明", "晴天"), "即将播放的歌曲来自小明点播的 晴天");
    EXPECT_EQ(random_announcement_text("晴天"), "即将播放的歌曲来自系统随机播放的晴天");
    EXPECT_EQ(kPreviewText, "这是我的声音");
}

}  // namespace
}  // namespace quarvel

#include "server/core/voice_panel_rules.h"

namespace quarvel {

bool speech_keys_complete(std::string_view appkey, std::string_view access_key_id,
                          std::string_view access_key_secret) {
    return !appkey.empty() && !access_key_id.empty() && !access_key_secret.empty();
}

VoiceSwitchAction voice_switch_action(int state, std::string_view saved_appkey,
                                      bool shade_visible) {
    VoiceSwitchAction action;
    if (state == 0) {
        action.log_line = std::string(kVoiceBroadcastOffLine);
    } else if (!saved_appkey.empty()) {
        action.log_line = std::string(kVoiceBroadcastOnLine);
    } else {
        action.open_panel = !shade_visible;
    }
    return action;
}

std::string request_announcement_text(std::string_view requester, std::string_view song_name) {
    return "即将播放的歌曲来自" + std::string(requester) + "点播的 " + std::string(song_name);
}

std::string random_announcement_text(std::string_view song_name) {
    return "即将播放的歌曲来自系统随机播放的" + std::string(song_name);
}

}  // namespace quarvel

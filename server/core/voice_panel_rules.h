#pragma once
// The voice panel's rules without its widgets: when the keys may be saved or a voice previewed,
// what the announcement switch does, and the texts spoken before a song.

#include <string>
#include <string_view>

namespace quarvel {

inline constexpr std::string_view kVoiceBroadcastOnLine = "【系统】语音播报功能已打开";
inline constexpr std::string_view kVoiceBroadcastOffLine = "【系统】语音播报功能已关闭";
inline constexpr std::string_view kPreviewText = "这是我的声音";

// Saving the keys and previewing a voice both want all three edits filled; otherwise nothing
// happens and nothing is shown.
bool speech_keys_complete(std::string_view appkey, std::string_view access_key_id,
                          std::string_view access_key_secret);

// What turning the announcement switch on (state 1) or off (0) does.
struct VoiceSwitchAction {
    std::string log_line;     // "" for none
    bool open_panel = false;  // show the shade and the voice panel so the keys can be entered
};
// On with a saved appkey logs that announcements are on. On without one logs nothing, keeps
// the switch on and opens the panel unless a panel (the shade) is open already. Off always logs.
VoiceSwitchAction voice_switch_action(int state, std::string_view saved_appkey, bool shade_visible);

// The texts spoken before a requested and before a random song.
std::string request_announcement_text(std::string_view requester, std::string_view song_name);
std::string random_announcement_text(std::string_view song_name);

}  // namespace quarvel

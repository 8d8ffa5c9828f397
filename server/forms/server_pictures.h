#pragma once
// The pictures the server's windows show, drawn by us and registered by name at start-up.

#include <string_view>

namespace quarvel::server_pictures {

inline constexpr std::string_view kAppIcon = "server.app";
inline constexpr std::string_view kPlay = "server.play";
inline constexpr std::string_view kPause = "server.pause";
inline constexpr std::string_view kNext = "server.next";
inline constexpr std::string_view kUsers = "server.users";
inline constexpr std::string_view kSettings = "server.settings";
inline constexpr std::string_view kVoice = "server.voice";
inline constexpr std::string_view kPlaylist = "server.playlist";
inline constexpr std::string_view kTimer = "server.timer";
inline constexpr std::string_view kPin = "server.pin";
inline constexpr std::string_view kDelete = "server.delete";
inline constexpr std::string_view kLog = "server.log";
inline constexpr std::string_view kAvatar = "server.avatar";
inline constexpr std::string_view kVip = "server.vip";

// Registers every picture above; more calls change nothing.
void register_server_pictures();

}  // namespace quarvel::server_pictures

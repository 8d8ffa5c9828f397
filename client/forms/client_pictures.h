#pragma once
// The pictures the client's windows show, drawn by us and registered by name at start-up.

#include <array>
#include <string_view>

namespace quarvel::client_pictures {

inline constexpr std::string_view kAppIcon = "client.app";
inline constexpr std::string_view kChat = "client.chat";
inline constexpr std::string_view kSearch = "client.search";
inline constexpr std::string_view kPlaylists = "client.playlists";
inline constexpr std::string_view kSound = "client.sound";
inline constexpr std::string_view kServer = "client.server";
inline constexpr std::string_view kUsers = "client.users";
inline constexpr std::string_view kQueue = "client.queue";
inline constexpr std::string_view kSkip = "client.skip";
inline constexpr std::string_view kLyrics = "client.lyrics";
inline constexpr std::string_view kEmoticon = "client.emoticon";
inline constexpr std::string_view kPicture = "client.picture";
inline constexpr std::string_view kBack = "client.back";
inline constexpr std::string_view kAvatar = "client.avatar";
inline constexpr std::string_view kNoticeSuccess = "client.notice_success";
inline constexpr std::string_view kNoticeFailure = "client.notice_failure";
inline constexpr std::string_view kMenuTick = "client.menu_tick";
inline constexpr std::string_view kMenuEmpty = "client.menu_empty";
// What a playlist cover shows until its picture is in (or when it never comes).
inline constexpr std::string_view kCover = "client.cover";
// The five group pictures of the category window: languages, styles, scenes, moods, themes.
inline constexpr std::array<std::string_view, 5> kCategoryGroups = {
    "client.category_languages", "client.category_styles", "client.category_scenes",
    "client.category_moods", "client.category_themes"};

// Registers every picture above; more calls change nothing.
void register_client_pictures();

}  // namespace quarvel::client_pictures

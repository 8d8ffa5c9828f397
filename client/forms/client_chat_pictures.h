#pragma once
// The pictures of the chat list, drawn by us and registered by name: the bubble pointers of
// both sides, the now-playing card's background and the administrator's default avatar.

#include <string_view>

namespace quarvel::client_pictures {

inline constexpr std::string_view kPointerOther = "client.chat_pointer_other";
inline constexpr std::string_view kPointerOwn = "client.chat_pointer_own";
inline constexpr std::string_view kCardBackground = "client.chat_card";
inline constexpr std::string_view kAdminAvatar = "client.admin_avatar";

// The bubbles' fills, which the pointers share.
inline constexpr unsigned kBubbleOther = 0xff353638;
inline constexpr unsigned kBubbleOwn = 0xff07c160;

// Registers the pictures above; more calls change nothing.
void register_chat_pictures();

}  // namespace quarvel::client_pictures

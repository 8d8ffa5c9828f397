#pragma once
// The random-avatar web service: one request for a kind of avatar ("男", "女", "动漫男",
// "动漫女") answers with JSON whose "imgurl" is the address of a picture.

#include <array>
#include <string>
#include <string_view>

namespace quarvel {

inline constexpr std::array<std::string_view, 4> kAvatarKinds = {"男", "女", "动漫男", "动漫女"};

// The request address behind the service's base address: the kind word percent-encoded as
// UTF-8, so it cannot change the query whatever it holds.
std::string random_avatar_request_url(std::string_view service, std::string_view kind);

// The "imgurl" of an answer (UTF-8 JSON); empty when the answer does not parse or has none.
std::string read_random_avatar_reply(std::string_view body);

}  // namespace quarvel

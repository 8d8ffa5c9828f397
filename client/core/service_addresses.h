#pragma once
// Where the outside services the client talks to run, from "pz.ini": the music web service
// ("music_host", "host" or "host:port" as on the server), the client's update file
// ("update_url", a full http or https address) and the random-avatar service
// ("avatar_service", the http or https address its paths go behind). An empty or unusable
// value gives the default, and an unusable one is logged.

#include <string>
#include <string_view>

#include "client/core/client_log.h"
#include "toolkit/music/music_host.h"

namespace quarvel {

struct ClientSettings;

inline constexpr std::string_view kDefaultClientUpdateUrl = "http://127.0.0.1/gengxin/khdgx.txt";
inline constexpr std::string_view kDefaultAvatarService = "https://127.0.0.1";

struct ServiceAddresses {
    MusicHost music;
    std::string update_url = std::string(kDefaultClientUpdateUrl);
    std::string avatar_service = std::string(kDefaultAvatarService);  // no trailing "/"
};

// An http or https address with a host, and no blanks or control characters.
bool is_service_url(std::string_view text);

ServiceAddresses service_addresses_from(const ClientSettings& settings, const ClientLog& log);

}  // namespace quarvel

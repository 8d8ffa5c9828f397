#pragma once
// Where the speech service runs: the token endpoint and the synthesis endpoint, each a setting
// of sys.ini ("speech_token_host", "speech_tts_host") that holds "https://host[:port]",
// "http://host[:port]" or a bare "host[:port]" (https). Unset, they are the service's own
// cn-shanghai endpoints over https, with certificate checks on.

#include <functional>
#include <string>
#include <string_view>

namespace quarvel {

inline constexpr std::string_view kSpeechTokenHostKey = "speech_token_host";
inline constexpr std::string_view kSpeechTtsHostKey = "speech_tts_host";
inline constexpr std::string_view kDefaultSpeechTokenHost =
    "https://nls-meta.cn-shanghai.aliyuncs.com";
inline constexpr std::string_view kDefaultSpeechTtsHost =
    "https://nls-gateway-cn-shanghai.aliyuncs.com";

// Base URLs ("scheme://host[:port]", no trailing slash) the speech calls put their paths behind.
struct SpeechHosts {
    std::string token_base = std::string(kDefaultSpeechTokenHost);
    std::string tts_base = std::string(kDefaultSpeechTtsHost);
};

// The base URL a setting names. Empty text gives `fallback`; text that is no http(s) origin
// (a path, a query, user info, a bad host or port) gives "" so the caller can say so.
std::string parse_speech_host(std::string_view text, std::string_view fallback);

// Both settings as the server uses them: a setting that cannot be used keeps its default and
// hands one "【系统】" line to `log`.
SpeechHosts speech_hosts_from_settings(std::string_view token_setting, std::string_view tts_setting,
                                       const std::function<void(const std::string&)>& log);

}  // namespace quarvel

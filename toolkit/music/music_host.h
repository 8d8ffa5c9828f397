#pragma once
// Where the music web service runs: "host" or "host:port" as the programs' settings give it
// ("music_host"), with 127.0.0.1 and port 3000 when it is not set.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quarvel {

inline constexpr std::string_view kDefaultMusicHost = "127.0.0.1";
inline constexpr std::uint16_t kDefaultMusicPort = 3000;

struct MusicHost {
    std::string host = std::string(kDefaultMusicHost);  // name, IPv4, or IPv6 without brackets
    std::uint16_t port = kDefaultMusicPort;

    // "http://host:port", IPv6 in brackets; what the web calls put in front of their paths.
    std::string base_url() const;
    // "host:port" as a Host header carries it.
    std::string authority() const;
};

// Parses the setting. Empty gives the default; text that is not a host name, an IPv4 or a
// bracketed IPv6 address with an optional port 1..65535 gives false, so the caller can say so
// and keep the default.
bool parse_music_host(std::string_view text, MusicHost& out);

// The setting as a program uses it: the parsed host, or the default with one line saying so
// ("music_host 设置无效，使用 127.0.0.1:3000") handed to `say` when the text cannot be used.
MusicHost music_host_from_setting(std::string_view text,
                                  const std::function<void(const std::string&)>& say);

// A host name, an IPv4 address or a bracketed IPv6 address with an optional port 1..65535
// (`default_port` when none is given).
bool parse_host_and_port(std::string_view text, std::uint16_t default_port, std::string& host,
                         std::uint16_t& port);

}  // namespace quarvel

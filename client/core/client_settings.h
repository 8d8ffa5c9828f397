#pragma once
// The client's settings file "pz.ini" beside the program, section "Wind": read once when the
// main window is created and written once when it is destroyed. Besides the nine keys the
// window owns (the lyric choices' four among them, whose keys and text form
// lyrics_settings.h keeps), the file may name the addresses of the outside services the client
// talks to; those are read here and kept, never written.

#include <filesystem>
#include <string>
#include <string_view>

#include "client/core/client_log.h"
#include "client/core/lyrics/lyrics_settings.h"

namespace quarvel {

inline constexpr std::string_view kClientSettingsFile = "pz.ini";
inline constexpr std::string_view kClientSettingsSection = "Wind";

// What a first start without a file uses.
inline constexpr std::string_view kDefaultServerAddress = "127.0.0.1";
inline constexpr std::string_view kDefaultClientPort = "800";
inline constexpr std::string_view kDefaultNickname = "你的名字";
inline constexpr std::string_view kDefaultAvatarUrl = "https://127.0.0.1/quarvel/avatar.jpg";

struct ClientSettings {
    std::string address;     // IP: the server's address
    std::string port;        // 端口: the server's port, as typed
    std::string nickname;    // 用户名
    std::string avatar_url;  // 头像
    bool auto_connect = false;
    LyricsSettings lyrics;  // 预设方案, 字体选择索引, 字体大小索引, 字体字形
    // The outside services (see service_addresses.h); empty: the default.
    std::string music_host;
    std::string update_url;
    std::string avatar_service;

    // The values of a first start.
    static ClientSettings defaults();
};

enum class SettingsFileRead {
    kRead,
    kMissing,
    // It exists but could not be read whole (no access, not a plain file, larger than
    // kMaxIniFileBytes): it must not be written over, or whatever it holds would be lost.
    kUnreadable,
};

// Reads the file. A file that exists is read key by key without defaults: a missing key reads
// as the empty text, which makes an int 0 and a bool false. A missing or unreadable file leaves
// `out` as it was; an unreadable one is told to `log`, with its path and why.
SettingsFileRead read_client_settings(const std::filesystem::path& file, ClientSettings& out,
                                      const ClientLog& log = {});

// Writes the nine keys in their order, creating the file when it is missing and keeping every
// other line (every key it does not write among them). A key the window holds empty keeps the
// value the file has: an empty edit never wipes a setting out. A file that exists but cannot
// be read is left as it is. A failed write is told to `log`.
bool write_client_settings(const std::filesystem::path& file, const ClientSettings& settings,
                           const ClientLog& log);

// Removes the temporary files that writes of `file` stopped in the middle left beside it,
// telling `log` of each.
void remove_stale_settings_temporaries(const std::filesystem::path& file, const ClientLog& log);

}  // namespace quarvel

#pragma once
// The server's settings file "sys.ini" (section "Wind"): what the main window reads when it is
// created and writes when it closes or when the voice settings are saved.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quarvel {

class SecretBox;

inline constexpr std::string_view kServerSettingsFile = "sys.ini";
inline constexpr std::string_view kSettingsSection = "Wind";
inline constexpr int kDefaultServerPort = 800;
inline constexpr std::string_view kDefaultVoice = "aixia";
// Where the server's update file lies unless update_url says otherwise.
inline constexpr std::string_view kDefaultUpdateUrl = "https://127.0.0.1/gengxin/fwdgx.txt";

// All values are UTF-8 text, as the window's edits hold them.
struct ServerSettings {
    std::string request_interval;   // 时间间隔, seconds between a listener's requests
    std::string group_name;         // 群名称
    std::string port;               // 端口, as typed; listening_port() turns it into a number
    std::string appkey;             // 应用appkey of the speech service
    std::string access_key_id;      // accessKeyId
    std::string access_key_secret;  // accessKeySecret, in clear only in memory
    std::string voice;              // 声音, voice id
    std::string music_host;         // music_host, "host" or "host:port"; see music_host.h
    std::string speech_token_host;  // speech_token_host; see speech_hosts.h
    std::string speech_tts_host;    // speech_tts_host; see speech_hosts.h
    // update_url, as the file has it; read_update_url takes it in, this is read only to say
    // that a value it cannot use is not used. Never written: the file keeps its own.
    std::string update_url;
};

using SettingsLog = std::function<void(const std::string& line)>;

// Reads every key; a missing key reads as "". The protected secret is opened with `secrets`;
// one that does not open reads as "" and logs a line (never the secret itself). A file that
// holds something but no [Wind] section (not a settings file, or a damaged one) and an
// update_url that is not an http or https address each log a line too. False when the file
// does not exist or cannot be read (which logs a line), in which case `out` is left as it was.
bool read_server_settings(const std::filesystem::path& file, const SecretBox& secrets,
                          ServerSettings& out, const SettingsLog& log);

// Writes the seven keys the window owns, in their order, keeping every other line of the file
// (music_host and the speech hosts among them). The secret is stored protected, never in clear;
// when it cannot be protected the file's accessKeySecret is left as it was (a clear value from an
// older file stays) and a line says why. The file is replaced in one
// step; a file that exists but cannot be read is never replaced (false, with a logged line).
bool write_server_settings(const std::filesystem::path& file, const SecretBox& secrets,
                           const ServerSettings& settings, const SettingsLog& log);

// The update file's address: update_url when it is an http or https address, else the default
// (also without the file or the key). Read on its own, since the update check runs before the
// other settings are read; the key is kept when the file is written.
std::string read_update_url(const std::filesystem::path& file);

// The port the service listens on: 800 for an empty 端口, the number for 1..65535, and 800
// for anything else (never a port nobody asked for); but for a number, a line says which.
int listening_port(std::string_view port_text, const SettingsLog& log);

}  // namespace quarvel

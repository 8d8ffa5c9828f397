#include "client/core/client_settings.h"

#include <cstring>

#include "client/core/text_values.h"
#include "platform/ini/ini_file.h"

namespace quarvel {

namespace {

constexpr std::string_view kKeyAddress = "IP";
constexpr std::string_view kKeyPort = "端口";
constexpr std::string_view kKeyNickname = "用户名";
constexpr std::string_view kKeyAvatar = "头像";
constexpr std::string_view kKeyAutoConnect = "开机启动";
constexpr std::string_view kKeyMusicHost = "music_host";
constexpr std::string_view kKeyUpdateUrl = "update_url";
constexpr std::string_view kKeyAvatarService = "avatar_service";

}  // namespace

ClientSettings ClientSettings::defaults() {
    ClientSettings s;
    s.address = std::string(kDefaultServerAddress);
    s.port = std::string(kDefaultClientPort);
    s.nickname = std::string(kDefaultNickname);
    s.avatar_url = std::string(kDefaultAvatarUrl);
    return s;
}

bool read_client_settings(const std::filesystem::path& file, ClientSettings& out) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return false;
    IniFile ini = IniFile::load(file);
    const auto read = [&](std::string_view key) { return ini.value(kClientSettingsSection, key); };
    ClientSettings s;
    s.address = read(kKeyAddress);
    s.port = read(kKeyPort);
    s.nickname = read(kKeyNickname);
    s.avatar_url = read(kKeyAvatar);
    s.auto_connect = text_to_bool(read(kKeyAutoConnect));
    s.lyrics = lyrics_settings_from_entries(read);
    s.music_host = read(kKeyMusicHost);
    s.update_url = read(kKeyUpdateUrl);
    s.avatar_service = read(kKeyAvatarService);
    out = std::move(s);
    return true;
}

bool write_client_settings(const std::filesystem::path& file, const ClientSettings& s,
                           const ClientLog& log) {
    IniFile ini = IniFile::load(file);
    const auto set = [&](std::string_view key, const std::string& value) {
        ini.set(kClientSettingsSection, key, value);
    };
    set(kKeyAddress, s.address);
    set(kKeyPort, s.port);
    set(kKeyNickname, s.nickname);
    set(kKeyAvatar, s.avatar_url);
    set(kKeyAutoConnect, bool_to_text(s.auto_connect));
    for (const auto& [key, value] : lyrics_settings_entries(s.lyrics)) set(key, value);
    int error = 0;
    if (ini.save(file, &error)) return true;
    if (log) log("设置文件写入失败：" + file.string() + "（" + std::strerror(error) + "）");
    return false;
}

}  // namespace quarvel

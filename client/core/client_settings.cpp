#include "client/core/client_settings.h"

#include <cstring>

#include "client/core/text_values.h"
#include "platform/ini/atomic_file.h"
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

SettingsFileRead read_client_settings(const std::filesystem::path& file, ClientSettings& out,
                                      const ClientLog& log) {
    IniLoad status = IniLoad::kMissing;
    std::string why;
    IniFile ini = IniFile::load(file, &status, &why);
    if (status == IniLoad::kMissing) return SettingsFileRead::kMissing;
    if (status == IniLoad::kUnreadable) {
        if (log)
            log("设置文件无法读取：" + file.string() + "（" + why +
                "），本次使用默认设置，关闭时不会改写它");
        return SettingsFileRead::kUnreadable;
    }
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
    return SettingsFileRead::kRead;
}

bool write_client_settings(const std::filesystem::path& file, const ClientSettings& s,
                           const ClientLog& log) {
    IniLoad status = IniLoad::kMissing;
    std::string why;
    IniFile ini = IniFile::load(file, &status, &why);
    // Writing over a file we could not read would lose everything in it.
    if (status == IniLoad::kUnreadable) {
        if (log) log("设置文件无法读取，未写入设置：" + file.string() + "（" + why + "）");
        return false;
    }
    const auto set = [&](std::string_view key, const std::string& value) {
        if (value.empty() && !ini.value(kClientSettingsSection, key).empty()) return;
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

void remove_stale_settings_temporaries(const std::filesystem::path& file, const ClientLog& log) {
    for (const std::string& name : remove_stale_temporaries(file)) {
        if (log)
            log("已删除上次写入设置时中断留下的临时文件：" + (file.parent_path() / name).string());
    }
}

}  // namespace quarvel

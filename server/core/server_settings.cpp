#include "server/core/server_settings.h"

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "platform/ini/ini_file.h"
#include "server/core/secret_box.h"
#include "server/core/system_reason.h"

namespace quarvel {

namespace {

constexpr std::string_view kKeyInterval = "时间间隔";
constexpr std::string_view kKeyGroupName = "群名称";
constexpr std::string_view kKeyPort = "端口";
constexpr std::string_view kKeyAppkey = "应用appkey";
constexpr std::string_view kKeyAccessKeyId = "accessKeyId";
constexpr std::string_view kKeyAccessKeySecret = "accessKeySecret";
constexpr std::string_view kKeyVoice = "声音";
constexpr std::string_view kKeyMusicHost = "music_host";
constexpr std::string_view kKeySpeechTokenHost = "speech_token_host";
constexpr std::string_view kKeySpeechTtsHost = "speech_tts_host";
constexpr std::string_view kKeyUpdateUrl = "update_url";

void say(const SettingsLog& log, const std::string& line) {
    if (log) log(line);
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Why a settings file that is there could not be read.
std::string unreadable_reason(const std::filesystem::path& file) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (ec) return ec.message();
    if (status.type() == std::filesystem::file_type::directory) return "它是一个文件夹";
    if (status.type() != std::filesystem::file_type::regular) return "它不是普通文件";
    if (std::filesystem::file_size(file, ec) > kMaxIniFileBytes)
        return "大于" + std::to_string(kMaxIniFileBytes >> 20) + " MB";
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return system_reason(errno);
    std::fclose(f);
    return "读取时出错";
}

bool is_update_url(std::string_view url) {
    return starts_with_ignoring_case(url, "http://") || starts_with_ignoring_case(url, "https://");
}

}  // namespace

bool read_server_settings(const std::filesystem::path& file, const SecretBox& secrets,
                          ServerSettings& out, const SettingsLog& log) {
    IniLoad status = IniLoad::kMissing;
    IniFile ini = IniFile::load(file, &status);
    if (status == IniLoad::kMissing) return false;
    if (status == IniLoad::kUnreadable) {
        say(log, "【系统】配置文件" + file.string() + "无法读取（" + unreadable_reason(file) +
                     "），本次使用默认设置，关闭时不会改写它");
        return false;
    }
    const auto read = [&](std::string_view key) { return ini.value(kSettingsSection, key); };
    std::error_code size_error;
    if (!ini.has_section(kSettingsSection) && std::filesystem::file_size(file, size_error) > 0 &&
        !size_error) {
        say(log, "【系统】配置文件" + file.string() +
                     "中没有[Wind]设置（不是本程序的设置文件，或已损坏），本次使用默认设置；"
                     "关闭时会在文件末尾写入[Wind]设置，文件原有内容保留");
    }

    out.request_interval = read(kKeyInterval);
    out.group_name = read(kKeyGroupName);
    out.port = read(kKeyPort);
    out.appkey = read(kKeyAppkey);
    out.access_key_id = read(kKeyAccessKeyId);
    out.voice = read(kKeyVoice);
    out.music_host = read(kKeyMusicHost);
    out.speech_token_host = read(kKeySpeechTokenHost);
    out.speech_tts_host = read(kKeySpeechTtsHost);
    out.update_url = read(kKeyUpdateUrl);
    if (!out.update_url.empty() && !is_update_url(out.update_url)) {
        say(log, "【系统】update_url设置无效（应为http://或https://地址）：" + out.update_url +
                     "，已使用默认地址" + std::string(kDefaultUpdateUrl));
    }

    SecretBox::Opened secret = secrets.reveal(read(kKeyAccessKeySecret));
    out.access_key_secret = std::move(secret.text);
    if (secret.status == SecretBox::Status::kDamaged)
        say(log, "【系统】accessKeySecret 无法解密，已作废，请在语音配置中重新输入");
    return true;
}

bool write_server_settings(const std::filesystem::path& file, const SecretBox& secrets,
                           const ServerSettings& settings, const SettingsLog& log) {
    IniLoad status = IniLoad::kMissing;
    IniFile ini = IniFile::load(file, &status);
    // Writing over a file we could not read would lose everything in it.
    if (status == IniLoad::kUnreadable) {
        say(log, "【系统】配置文件" + file.string() + "无法读取（" + unreadable_reason(file) +
                     "），未写入设置");
        return false;
    }
    std::string why;
    const std::string stored_secret = secrets.protect(settings.access_key_secret, &why);
    // A secret that cannot be protected is never written in clear, and never written over
    // either: whatever the file holds (an older file's clear value among them) stays, so a
    // secret the user gave is not lost to a missing key folder.
    const bool keep_stored = stored_secret.empty() && !settings.access_key_secret.empty();
    if (keep_stored) {
        const std::string previous = ini.value(kSettingsSection, kKeyAccessKeySecret);
        std::string line = "【系统】accessKeySecret 无法加密保存：" + why;
        if (previous.empty())
            line += "；未写入配置文件，下次启动须在语音配置中重新输入";
        else if (previous == settings.access_key_secret)
            line += "；配置文件中原有的值保持不变（仍未加密）";
        else
            line += "；配置文件中原有的值保持不变，新输入的值未保存";
        say(log, line);
    }

    ini.set(kSettingsSection, kKeyInterval, settings.request_interval);
    ini.set(kSettingsSection, kKeyGroupName, settings.group_name);
    ini.set(kSettingsSection, kKeyPort, settings.port);
    ini.set(kSettingsSection, kKeyAppkey, settings.appkey);
    ini.set(kSettingsSection, kKeyAccessKeyId, settings.access_key_id);
    if (!keep_stored) ini.set(kSettingsSection, kKeyAccessKeySecret, stored_secret);
    ini.set(kSettingsSection, kKeyVoice, settings.voice);
    int error = 0;
    if (!ini.save(file, &error)) {
        say(log, "【系统】配置文件写入失败：" + file.string() + "（" + system_reason(error) +
                     "），本次的设置没有保存");
        return false;
    }
    return true;
}

std::string read_update_url(const std::filesystem::path& file) {
    std::error_code ec;
    if (file.empty() || !std::filesystem::exists(file, ec)) return std::string(kDefaultUpdateUrl);
    std::string url = IniFile::load(file).value(kSettingsSection, kKeyUpdateUrl);
    return is_update_url(url) ? url : std::string(kDefaultUpdateUrl);
}

int listening_port(std::string_view port_text, const SettingsLog& log) {
    std::string_view t = port_text;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    if (t.empty()) {
        say(log, "【系统】sys.ini的端口为空，使用默认端口800");
        return kDefaultServerPort;
    }
    unsigned value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec == std::errc() && end == t.data() + t.size() && value >= 1 && value <= 65535)
        return static_cast<int>(value);
    say(log, "【系统】端口设置无效（应为1到65535的数字），已使用默认端口800");
    return kDefaultServerPort;
}

}  // namespace quarvel

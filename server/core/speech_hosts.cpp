#include "server/core/speech_hosts.h"

#include <cctype>

#include "base/text/blanks.h"
#include "toolkit/music/music_host.h"

namespace quarvel {

namespace {

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// Whether the authority names its port ("host:1", "[::1]:1").
bool names_port(std::string_view authority) {
    if (!authority.empty() && authority.front() == '[')
        return authority.find("]:") != std::string_view::npos;
    return authority.find(':') != std::string_view::npos;
}

}  // namespace

std::string parse_speech_host(std::string_view text, std::string_view fallback) {
    text = trim_blanks(text);
    if (text.empty()) return std::string(fallback);
    std::string scheme = "https";
    if (starts_with_ignore_case(text, "https://")) {
        text.remove_prefix(8);
    } else if (starts_with_ignore_case(text, "http://")) {
        scheme = "http";
        text.remove_prefix(7);
    } else if (text.find("://") != std::string_view::npos) {
        return {};
    }
    if (!text.empty() && text.back() == '/') text.remove_suffix(1);
    // parse_music_host refuses paths, queries and user info: only a host and a port pass.
    MusicHost host;
    if (text.empty() || !parse_music_host(text, host)) return {};
    std::string authority = host.authority();
    if (!names_port(text)) authority = authority.substr(0, authority.rfind(':'));
    return scheme + "://" + authority;
}

SpeechHosts speech_hosts_from_settings(std::string_view token_setting, std::string_view tts_setting,
                                       const std::function<void(const std::string&)>& log) {
    SpeechHosts hosts;
    const auto pick = [&](std::string_view setting, std::string_view key, std::string_view fallback,
                          std::string& out) {
        std::string parsed = parse_speech_host(setting, fallback);
        if (parsed.empty()) {
            parsed = std::string(fallback);
            if (log) log("【系统】" + std::string(key) + " 设置无效，使用 " + parsed);
        }
        out = std::move(parsed);
    };
    pick(token_setting, kSpeechTokenHostKey, kDefaultSpeechTokenHost, hosts.token_base);
    pick(tts_setting, kSpeechTtsHostKey, kDefaultSpeechTtsHost, hosts.tts_base);
    return hosts;
}

}  // namespace quarvel

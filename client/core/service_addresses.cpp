#include "client/core/service_addresses.h"

#include "base/text/blanks.h"
#include "client/core/client_settings.h"
#include "toolkit/fetch/fetcher.h"

namespace quarvel {

bool is_service_url(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    }
    return !fetch_host(std::string(text)).empty();
}

ServiceAddresses service_addresses_from(const ClientSettings& settings, const ClientLog& log) {
    ServiceAddresses out;
    const auto say = [&](const std::string& line) {
        if (log) log(line);
    };
    out.music = music_host_from_setting(settings.music_host, say);
    std::string_view update = trim_blanks(settings.update_url);
    if (!update.empty()) {
        if (is_service_url(update)) {
            out.update_url = std::string(update);
        } else {
            say("update_url 设置无效，使用 " + out.update_url);
        }
    }
    std::string_view avatar = trim_blanks(settings.avatar_service);
    while (!avatar.empty() && avatar.back() == '/') avatar.remove_suffix(1);
    if (!avatar.empty()) {
        if (is_service_url(avatar)) {
            out.avatar_service = std::string(avatar);
        } else {
            say("avatar_service 设置无效，使用 " + out.avatar_service);
        }
    }
    return out;
}

}  // namespace quarvel

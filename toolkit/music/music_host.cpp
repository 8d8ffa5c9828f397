/*
 * Parses the music_host setting into a MusicHost and formats one back as an authority or base URL.
 * parse_host_and_port trims blanks, then accepts either a bracketed IPv6 literal checked by
 * inet_pton or a dotted name checked label by label, each with an optional port checked by
 * parse_port. parse_music_host maps blank text to the default host. music_host_from_setting falls
 * back to the default and reports through `say` on failure. The output parameters are written only
 * on success.
 */
#include "toolkit/music/music_host.h"

#include <arpa/inet.h>

#include <charconv>

#include "base/text/blanks.h"

namespace quarvel {

namespace {

bool parse_port(std::string_view text, std::uint16_t& port) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits in 1..65535: "80x" fails on end, "0" and "70000" fail on
    // range, and empty text or "+80" fail through ec.
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// A DNS name: labels of letters, digits and '-', not starting or ending with '-'.
bool is_host_name(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    std::size_t label = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '.') {
            // label counts the characters of the current label, so a leading dot, ".." or a label
            // ending in '-' is refused here.
            if (label == 0 || name[i - 1] == '-') return false;
            label = 0;
            continue;
        }
        // '-' is allowed only once the label has a character, so no label may begin with it.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  (c == '-' && label > 0);
        if (!ok || ++label > 63) return false;
    }
    return name.back() != '-' && name.back() != '.';
}

bool is_ipv6(std::string_view text) {
    in6_addr addr{};
    return ::inet_pton(AF_INET6, std::string(text).c_str(), &addr) == 1;
}

}  // namespace

std::string MusicHost::authority() const {
    // Any colon in host is taken to mean IPv6: "::1" with port 3000 gives "[::1]:3000".
    std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return h + ":" + std::to_string(port);
}

std::string MusicHost::base_url() const {
    return "http://" + authority();
}

bool parse_host_and_port(std::string_view text, std::uint16_t default_port, std::string& host_out,
                         std::uint16_t& port_out) {
    text = trim_blanks(text);
    if (text.empty()) return false;
    std::uint16_t port = default_port;
    std::string_view host = text;
    if (text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string_view::npos) return false;
        host = text.substr(1, close - 1);
        std::string_view rest = text.substr(close + 1);
        if (!is_ipv6(host)) return false;
        if (!rest.empty() && (rest.front() != ':' || !parse_port(rest.substr(1), port)))
            return false;
    } else {
        // Unbracketed text splits at its first colon, so a bare IPv6 address such as "::1" leaves
        // an empty host or an unparseable port and fails.
        auto colon = text.find(':');
        if (colon != std::string_view::npos) {
            host = text.substr(0, colon);
            if (!parse_port(text.substr(colon + 1), port)) return false;
        }
        if (!is_host_name(host)) return false;
    }
    host_out = std::string(host);
    port_out = port;
    return true;
}

bool parse_music_host(std::string_view text, MusicHost& out) {
    MusicHost parsed;
    // Blank text gives the default host and port, not an error.
    if (trim_blanks(text).empty()) {
        out = parsed;
        return true;
    }
    if (!parse_host_and_port(text, kDefaultMusicPort, parsed.host, parsed.port)) return false;
    out = parsed;
    return true;
}

MusicHost music_host_from_setting(std::string_view text,
                                  const std::function<void(const std::string&)>& say) {
    MusicHost host;
    if (!parse_music_host(text, host)) {
        host = MusicHost{};
        if (say) say("music_host 设置无效，使用 " + host.authority());
    }
    return host;
}

}  // namespace quarvel

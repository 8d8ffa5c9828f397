#include "toolkit/update/update_manifest.h"

#include "base/text/text_encoding.h"
#include "platform/http/http_get.h"
#include "toolkit/update/update_text.h"

namespace quarvel {

namespace {

constexpr std::string_view kBodyStart = "////开始";
constexpr std::string_view kBodyEnd = "////结束";
constexpr std::string_view kValueEnd = "</P>";

}  // namespace

std::vector<std::string> split_update_notes(std::string_view notes) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < notes.size()) {
        std::size_t bar = notes.find('|', from);
        if (bar == std::string_view::npos) {
            lines.emplace_back(notes.substr(from));
            break;
        }
        lines.emplace_back(notes.substr(from, bar - from));
        from = bar + 1;
    }
    return lines;
}

UpdateManifest read_update_manifest(std::string_view gbk_text) {
    UpdateManifest m;
    // Cut the UTF-8 form: GBK's two-byte characters could fake a marker across their border.
    const std::string text = gbk_to_utf8(gbk_text);
    m.body = section_between(text, kBodyStart, kBodyEnd);
    const auto value = [&m](std::string_view key) {
        return section_between(m.body, key, kValueEnd);
    };
    m.latest_version = value("最新版本=");
    m.update_address = value("更新地址=");
    m.notes = split_update_notes(value("更新说明="));
    m.admin_name = value("管理员=");
    m.admin_avatar_url = value("管理员头像=");
    m.admin_notice = value("管理员公告=");
    return m;
}

UpdateManifest fetch_update_manifest(const std::string& url, int timeout_ms) {
    return read_update_manifest(http_get_bytes(url, timeout_ms, kMaxUpdateFileBytes));
}

}  // namespace quarvel

#pragma once
// The update file both programs read at start: GBK text whose values stand between "////开始"
// and "////结束", each written as its key (ending in "="), the value and "</P>".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// Update files are a few lines; anything larger is not one.
inline constexpr std::size_t kMaxUpdateFileBytes = 1024 * 1024;

// Every value is UTF-8 text; a key the file lacks gives "".
struct UpdateManifest {
    std::string body;                // between the first "////开始" and the next "////结束"
    std::string latest_version;      // 最新版本=
    std::string update_address;      // 更新地址=, as written (trim_update_address before use)
    std::vector<std::string> notes;  // 更新说明=, one line between each two "|"
    std::string admin_name;          // 管理员= (the client's file)
    std::string admin_avatar_url;    // 管理员头像=
    std::string admin_notice;        // 管理员公告=
};

// Cuts the values out of the file's bytes (GBK). Text outside the markers and unknown keys are
// ignored; each key is looked up by its first occurrence in the body.
UpdateManifest read_update_manifest(std::string_view gbk_text);

// The notes value split at every "|": empty pieces before or between two "|" stay, one after
// a trailing "|" does not; an empty value gives no line.
std::vector<std::string> split_update_notes(std::string_view notes);

// Fetches the update file (http or https) and reads it. Bounded by `timeout_ms` in all, so an
// unreachable update host costs no more than that; any failure reads as an empty file.
UpdateManifest fetch_update_manifest(const std::string& url, int timeout_ms);

}  // namespace quarvel

#include "server/core/music_host.h"

namespace quarvel {

MusicHost music_host_from_setting(std::string_view text,
                                  const std::function<void(const std::string&)>& log) {
    MusicHost host;
    if (!parse_music_host(text, host)) {
        host = MusicHost{};
        if (log) log("【系统】music_host 设置无效，使用 " + host.authority());
    }
    return host;
}

}  // namespace quarvel

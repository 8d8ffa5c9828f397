#pragma once
// The server's "music_host" setting: the parsing lives in the toolkit, shared with the client;
// here the server says in its log when the text cannot be used.

#include <functional>
#include <string>
#include <string_view>

#include "toolkit/http/music_host.h"

namespace quarvel {

// The setting as the server uses it: the parsed host, or the default with a "【系统】" line
// handed to `log` when the text cannot be used.
MusicHost music_host_from_setting(std::string_view text,
                                  const std::function<void(const std::string&)>& log);

}  // namespace quarvel

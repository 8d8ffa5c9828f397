#pragma once
// The texts the music features show: notices of a song request, message boxes of the request
// interval and the song download, the captions of the two list menus.

#include <string_view>

namespace quarvel {

// Notices of a song request (the flag beside each says which icon it slides in with).
inline constexpr std::string_view kRequestSent = "点歌成功！！";       // success icon
inline constexpr std::string_view kRequestNotSent = "点歌失败！！";    // failure icon
inline constexpr std::string_view kVipSong = "当前歌曲是VIP歌曲！";    // success icon
inline constexpr std::string_view kNoCopyright = "亲爱的,暂无版权！";  // failure icon

// Notice (failure icon) when nothing came back from the music service, and the start of the
// log line that names its address.
inline constexpr std::string_view kMusicServiceUnreachable = "音乐服务连接失败！";
inline constexpr std::string_view kMusicServiceUnreachableLog = "无法连接音乐服务：";

// Message box of a request made before the interval has passed: prefix + seconds + suffix.
inline constexpr std::string_view kTooSoonPrefix = "点歌时间间隔过快！请";
inline constexpr std::string_view kTooSoonSuffix = "秒后再点！";

// Message boxes of the song download.
inline constexpr std::string_view kDownloadDone = "歌曲下载完毕，在您的桌面上！";
inline constexpr std::string_view kDownloadNoUrl = "当前歌曲不提供下载！";
inline constexpr std::string_view kDownloadFailed = "歌曲下载失败！";

// The folder on the desktop that downloaded songs go into.
inline constexpr std::string_view kDownloadFolderName = "下载的歌曲";

// Items of the search-list and track-list menus, in order.
inline constexpr std::string_view kMenuSearchArtist = "搜索此歌手";
inline constexpr std::string_view kMenuSearchAlbum = "搜索此专辑";
inline constexpr std::string_view kMenuDownload = "下载歌曲";

// The hint over the empty search list until the first answer that parses.
inline constexpr std::string_view kNoSearchResult = "暂无搜索结果";

// Every stream-URL request asks for this bit rate.
inline constexpr std::string_view kStreamBitRate = "320000";

}  // namespace quarvel

#pragma once
// The commands of the search list's and the track list's menus (搜索此歌手, 搜索此专辑,
// 下载歌曲) on the row the listener right-clicked: the searches put the row's artist or album
// into the search box and search it from page 0; the download saves the row's song.

#include <array>
#include <string>
#include <string_view>

namespace quarvel {

class SongDownloader;
class SongSearch;
struct SongRow;

enum class SongList { Search, Tracks };
enum class ListMenuCommand { None, SearchArtist, SearchAlbum, Download };

// The items of both menus, in order.
inline constexpr std::array<std::string_view, 3> kListMenuItems = {"搜索此歌手", "搜索此专辑",
                                                                   "下载歌曲"};
// The command of a menu item's text; None for any other text.
ListMenuCommand list_menu_command(std::string_view item_text);

// What the window does around a command.
struct ListMenuEffect {
    // The track list's searches first switch to the search page (check 在线点歌, page 1 of
    // the tabs, uncheck 聊天室 and 歌单).
    bool show_search_page = false;
    bool searched = false;        // a search started; the box shows search_box_text
    std::string search_box_text;  // the row's artist or album cell
    bool downloading = false;     // a download started; its message box comes later
};

// Runs the command on a row of a list; nothing without the row.
ListMenuEffect run_list_menu_command(ListMenuCommand command, SongList list, const SongRow* row,
                                     SongSearch& search, SongDownloader& downloader);

}  // namespace quarvel

#include "client/core/music/list_menu.h"

#include "client/core/music/song_download.h"
#include "client/core/music/song_rows.h"
#include "client/core/music/song_search.h"

namespace quarvel {

ListMenuCommand list_menu_command(std::string_view item_text) {
    if (item_text == kListMenuItems[0]) return ListMenuCommand::SearchArtist;
    if (item_text == kListMenuItems[1]) return ListMenuCommand::SearchAlbum;
    if (item_text == kListMenuItems[2]) return ListMenuCommand::Download;
    return ListMenuCommand::None;
}

ListMenuEffect run_list_menu_command(ListMenuCommand command, SongList list, const SongRow* row,
                                     SongSearch& search, SongDownloader& downloader) {
    ListMenuEffect effect;
    if (!row || command == ListMenuCommand::None) return effect;
    if (command == ListMenuCommand::Download) {
        downloader.download_song(*row);
        effect.downloading = true;
        return effect;
    }
    effect.show_search_page = list == SongList::Tracks;
    effect.search_box_text = command == ListMenuCommand::SearchArtist ? row->artists : row->album;
    effect.searched = true;
    search.search_first_page(effect.search_box_text);
    return effect;
}

}  // namespace quarvel

#include "client/core/music/client_music.h"

#include <utility>

namespace quarvel {

ClientMusic::ClientMusic(MusicView& view, const ServerRoom& room, ServerSender& sender,
                         WindowPoster poster, std::string base_url, std::filesystem::path desktop)
    : workers(poster, kMusicWorkers),
      download_workers(std::move(poster), kDownloadWorkers),
      search(view, workers, base_url),
      requester(gate, room, sender, view, workers, base_url),
      square(view, workers, base_url),
      detail(view, workers, base_url),
      downloader(view, download_workers, base_url, std::move(desktop)) {}

void ClientMusic::set_base_url(const std::string& base_url) {
    search.set_base_url(base_url);
    requester.set_base_url(base_url);
    square.set_base_url(base_url);
    detail.set_base_url(base_url);
    downloader.set_base_url(base_url);
}

const SongRow* ClientMusic::row(SongList list, int index) const {
    return list == SongList::Search ? search.row(index) : detail.row(index);
}

void ClientMusic::request_song(SongList list, int index, std::string nickname) {
    const SongRow* song = row(list, index);
    if (!song) return;
    requester.request_song(song->id, std::move(nickname));
}

ListMenuEffect ClientMusic::run_list_menu(ListMenuCommand command, SongList list, int index) {
    return run_list_menu_command(command, list, row(list, index), search, downloader);
}

}  // namespace quarvel

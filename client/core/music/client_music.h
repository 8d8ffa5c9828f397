#pragma once
// The client's music features as one object: song search with the search box's kept text, the
// song request through the gate, the playlist square, playlist detail and the song download.
// The short web calls the listener waits on share one pool of workers; song downloads, which can
// take minutes each, queue for a small pool of their own, so they never hold up a search or a
// request. Each owns its state and the rows of its list; the windows only show them. Window
// thread only.

#include <filesystem>
#include <string>

#include "base/window_thread.h"
#include "client/core/music/list_menu.h"
#include "client/core/music/music_view.h"
#include "client/core/music/playlist_detail.h"
#include "client/core/music/playlist_square.h"
#include "client/core/music/request_gate.h"
#include "client/core/music/song_download.h"
#include "client/core/music/song_requester.h"
#include "client/core/music/song_rows.h"
#include "client/core/music/song_search.h"
#include "platform/runtime/worker_pool.h"

namespace quarvel {

// Web calls at once: a search, a request's checks, a page of the square or a playlist.
inline constexpr int kMusicWorkers = 4;
// Song downloads at once; more wait in their pool's queue, in the order they were asked for.
inline constexpr int kDownloadWorkers = 2;

struct ClientMusic {
    // The features tell `view` what changed. A song request reads the server's rules from
    // `room` and goes out through `sender`. The web calls go to `base_url` ("http://host:port")
    // until set_base_url(); downloads go into the download folder on `desktop`.
    ClientMusic(MusicView& view, const ServerRoom& room, ServerSender& sender, WindowPoster poster,
                std::string base_url, std::filesystem::path desktop);
    ClientMusic(const ClientMusic&) = delete;
    ClientMusic& operator=(const ClientMusic&) = delete;

    void set_base_url(const std::string& base_url);
    // The row of a song list as the core holds it; null for a row it does not hold.
    const SongRow* row(SongList list, int index) const;

    // A double click on a row of a song list: that row's song through the request gate, with
    // the nickname of this moment. Nothing for a row the list does not hold.
    void request_song(SongList list, int index, std::string nickname);
    // A command of a list's menu on a row of that list (nothing without the row).
    ListMenuEffect run_list_menu(ListMenuCommand command, SongList list, int index);

    // The client's one request gate: the times of the requests that passed.
    RequestGate gate;
    // The workers come first, so they are gone (and post nothing more) only after the features
    // that use them.
    runtime::WorkerPool workers;
    runtime::WorkerPool download_workers;
    SongSearch search;
    SearchBoxPlaceholder search_box;
    SongRequester requester;
    PlaylistSquare square;
    PlaylistDetail detail;
    SongDownloader downloader;
};

}  // namespace quarvel

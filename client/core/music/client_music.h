#pragma once
// The client's music features as one object of the client's globals: song search with the
// search box's kept text, the song request through the gate, the playlist square, playlist
// detail and the song download. The short web calls the listener waits on share one pool of
// workers; song downloads, which can take minutes each, queue for a small pool of their own,
// so they never hold up a search or a request. Each owns its state; the windows only show it.
// Whatever shows them is attached to the relay once it exists and detached before it goes, so an
// answer that comes later is dropped. Window thread only.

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

// Hands every call on to the view attached now; nothing while none is.
class MusicViewRelay : public MusicView {
  public:
    void attach(MusicView* view) { target_ = view; }
    void detach(MusicView* view) {
        if (target_ == view) target_ = nullptr;
    }
    MusicView* target() const { return target_; }

    void changed(MusicChange what) override {
        if (target_) target_->changed(what);
    }
    void request_decided(const GateDecision& decision) override {
        if (target_) target_->request_decided(decision);
    }
    void download_finished(const DownloadOutcome& outcome) override {
        if (target_) target_->download_finished(outcome);
    }
    void service_unreachable(std::string_view base_url) override {
        if (target_) target_->service_unreachable(base_url);
    }

  private:
    MusicView* target_ = nullptr;
};

// Web calls at once: a search, a request's checks, a page of the square or a playlist.
inline constexpr int kMusicWorkers = 4;
// Song downloads at once; more wait in their pool's queue, in the order they were asked for.
inline constexpr int kDownloadWorkers = 2;

struct ClientMusic {
    // `gate` is the client's one request gate; it must outlive this object. The web calls go to
    // `base_url` ("http://host:port") until set_base_url(); downloads go into the download
    // folder on `desktop`.
    ClientMusic(RequestGate& gate, WindowPoster poster, std::string base_url,
                std::filesystem::path desktop);
    ClientMusic(const ClientMusic&) = delete;
    ClientMusic& operator=(const ClientMusic&) = delete;

    void set_base_url(const std::string& base_url);
    // The row of a song list as the core holds it; null for a row it does not hold.
    const SongRow* row(SongList list, int index) const;

    // First: the features below tell it what changed. The workers come next, so they are gone
    // (and post nothing more) only after the features that use them.
    MusicViewRelay view;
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

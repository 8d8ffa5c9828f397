#pragma once
// What the music tests share: a view that records what it was told, the window thread's
// stand-in, one worker pool, the fake music service and the client's server link, which the
// requests that pass are handed to.

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/music/music_view.h"
#include "client/core/music/request_gate.h"
#include "client/core/music/song_download.h"
#include "platform/runtime/worker_pool.h"
#include "tests/client_chat/client_link_support.h"
#include "tests/fakes/fake_music_service.h"
#include "tests/fakes/window_queue.h"

namespace quarvel::music_test {

// The changes by kind ("default_word", "square_category"...), with what the last of each kind
// carried where a test reads it.
class RecordingView : public MusicView {
  public:
    void search_rows_changed(const std::vector<SongRow>&) override { note("search_rows"); }
    void search_paging_changed(bool, bool) override { note("search_paging"); }
    void default_word_arrived(std::string_view word) override {
        note("default_word");
        default_word = word;
    }
    void square_items_changed(std::span<const SquareItem>) override { note("square_items"); }
    void square_category_changed(std::string_view category) override {
        note("square_category");
        square_category = category;
    }
    void detail_header_changed(const PlaylistHeader&, std::string_view, bool) override {
        note("detail_header");
    }
    void detail_tracks_changed(const std::vector<SongRow>&) override { note("detail_tracks"); }
    void detail_paging_changed(bool, bool, int) override { note("detail_paging"); }
    void request_decided(const GateDecision& decision) override { decisions.push_back(decision); }
    void download_finished(const DownloadOutcome& outcome) override {
        downloads.push_back(outcome);
    }
    void service_unreachable(std::string_view base_url) override {
        unreachable.emplace_back(base_url);
    }
    bool was_told(std::string_view what) const {
        return std::find(changes.begin(), changes.end(), what) != changes.end();
    }

    std::vector<std::string> changes;
    std::string default_word;
    std::string square_category;
    std::vector<GateDecision> decisions;
    std::vector<DownloadOutcome> downloads;
    std::vector<std::string> unreachable;  // base URLs of the services that did not answer

  private:
    void note(std::string_view what) { changes.emplace_back(what); }
};

// The window thread, a worker pool posting to it, the fake service and the link.
class MusicFixture {
  public:
    // Runs the window's tasks until `done` holds; false when that never happens.
    bool settle(const std::function<bool()>& done) { return window.run_until(done); }
    // Waits until no worker job is left and runs every result they posted.
    bool drain() {
        const bool idle = window.run_until([&] { return workers.busy() == 0; });
        window.run_pending();
        return idle;
    }

    fakes::FakeMusicService service;
    RecordingView view;
    testing::WindowQueue window;
    runtime::WorkerPool workers{window.poster(), 2};
    // The client's server link with its room, not connected: a request that passes is handed
    // to it and goes nowhere. The room holds the server's account type and request interval.
    testing::ClientLinkSide link{window.poster(), nullptr};
};

}  // namespace quarvel::music_test

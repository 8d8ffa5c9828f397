#pragma once
// What the music tests share: a view that records what it was told, the window thread's
// stand-in, one worker pool, the fake music service and the client's server link, which the
// requests that pass are handed to.

#include <algorithm>
#include <functional>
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

class RecordingView : public MusicView {
  public:
    void changed(MusicChange what) override { changes.push_back(what); }
    void request_decided(const GateDecision& decision) override { decisions.push_back(decision); }
    void download_finished(const DownloadOutcome& outcome) override {
        downloads.push_back(outcome);
    }
    void service_unreachable(std::string_view base_url) override {
        unreachable.emplace_back(base_url);
    }
    bool was_told(MusicChange what) const {
        return std::find(changes.begin(), changes.end(), what) != changes.end();
    }

    std::vector<MusicChange> changes;
    std::vector<GateDecision> decisions;
    std::vector<DownloadOutcome> downloads;
    std::vector<std::string> unreachable;  // base URLs of the services that did not answer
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

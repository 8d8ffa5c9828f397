#pragma once
// One song request through the gate: the interval rule at once on the window thread, then the
// copyright and stream-URL checks on a worker, the decision back on the window thread for the
// view to show or send. Window thread only.

#include <string>

#include "client/core/music/request_gate.h"
#include "platform/runtime/continuation.h"

namespace quarvel {

class MusicView;
namespace runtime {
class WorkerPool;
}

class SongRequester {
  public:
    // `gate` is the client's one gate; it must outlive the requester.
    SongRequester(RequestGate& gate, MusicView& view, runtime::WorkerPool& workers,
                  std::string base_url, MonotonicClock clock = steady_monotonic_clock());
    SongRequester(const SongRequester&) = delete;
    SongRequester& operator=(const SongRequester&) = delete;

    void set_base_url(std::string base_url) { base_url_ = std::move(base_url); }
    // The clock the interval is measured on from now on.
    void set_clock(MonotonicClock clock) {
        if (clock) clock_ = std::move(clock);
    }

    // The whole gate for the song of one row (its hidden id) with the nickname of this moment.
    // The view's request_decided gets the decision: at once when the interval refuses it or
    // the account type asks for no check, otherwise once the checks are in. The account type
    // is the one of this moment.
    void request_song(std::string song_id, std::string nickname);

    const RequestGate& gate() const { return gate_; }
    // Requests whose checks are still out.
    int checks_out() const { return checks_out_; }

  private:
    RequestGate& gate_;
    MusicView& view_;
    runtime::WorkerPool& workers_;
    std::string base_url_;
    MonotonicClock clock_;
    int checks_out_ = 0;
    runtime::Lifetime lifetime_;
};

}  // namespace quarvel

#pragma once
// One song request through the gate: the interval rule at once on the window thread, then the
// copyright and stream-URL checks on a worker; back on the window thread a request that passed
// goes to the server over the link as 点播歌曲, and the view shows the outcome. Window thread
// only.

#include <string>

#include "client/core/music/request_gate.h"
#include "platform/runtime/continuation.h"

namespace quarvel {

class ServerSender;
class MusicView;
class ServerRoom;
namespace runtime {
class WorkerPool;
}

class SongRequester {
  public:
    // `gate` is the client's one gate; it must outlive the requester. The server's interval and
    // account type are `room`'s; a request that passes goes out through `sender`.
    SongRequester(RequestGate& gate, const ServerRoom& room, ServerSender& sender, MusicView& view,
                  runtime::WorkerPool& workers, std::string base_url,
                  MonotonicClock clock = steady_monotonic_clock());
    SongRequester(const SongRequester&) = delete;
    SongRequester& operator=(const SongRequester&) = delete;

    void set_base_url(std::string base_url) { base_url_ = std::move(base_url); }
    // The clock the interval is measured on from now on.
    void set_clock(MonotonicClock clock) {
        if (clock) clock_ = std::move(clock);
    }

    // The whole gate for the song of one row (its id) with the nickname of this moment. The
    // decision is made at once when the interval refuses it or the account type asks for no
    // check, otherwise once the checks are in; a request that passed is sent, and the view's
    // request_decided then gets the decision. The account type is the one of this moment.
    void request_song(std::string song_id, std::string nickname);

    const RequestGate& gate() const { return gate_; }
    // Requests whose checks are still out.
    int checks_out() const { return checks_out_; }

  private:
    // Sends a request that passed, then hands the decision to the view.
    void decided(GateDecision decision);

    RequestGate& gate_;
    const ServerRoom& room_;
    ServerSender& sender_;
    MusicView& view_;
    runtime::WorkerPool& workers_;
    std::string base_url_;
    MonotonicClock clock_;
    int checks_out_ = 0;
    runtime::Lifetime lifetime_;
};

}  // namespace quarvel

#pragma once
// Where the room is: the place of the server's song now, as far as this client can tell from
// the positions the server sends. Each position held at a moment this client does not know
// exactly: after it was asked for (when this client asked) and before it came off the socket.
// A position that came late only says the room is at least that far; the freshest of them
// says the most, and one that was asked for and answered quickly also bounds the room from
// above. Positions that cannot all hold at once mean the room's own sound slipped (a glitch
// of its output): the older ones go.
//
// Plain logic on the caller's clock; the caller converts time to the song's bytes by the rate
// it gives.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace quarvel {

class RoomClock {
  public:
    using Time = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    // Positions older than this are let go: a newer one is as good, and the room's own clock
    // drifts from this one a little over time.
    static constexpr std::chrono::seconds kKeepFor{8};

    // A new song: the room plays it, and its place is not known until a position comes.
    void forget();
    // The room stood at `position` when `arrived` came off the socket, and plays on from there
    // unless it is paused: a song start or a seek. It replaces every earlier account.
    void restart(std::int64_t position, Time arrived);
    // A position the server sent in answer to this client's question: it held between `asked`
    // and `arrived` (no `asked`: some time before `arrived`).
    void add(std::int64_t position, std::optional<Time> asked, Time arrived);
    // The room stopped or went on when the message that says so arrived. A pause while paused
    // and a resume while playing change nothing.
    void pause(Time at);
    void resume(Time at);

    bool known() const { return !samples_.empty(); }
    bool paused() const { return paused_since_.has_value(); }
    // Where the room is at `now`, in bytes at `bytes_per_second`; none when not known.
    std::optional<std::int64_t> position_at(Time now, std::int64_t bytes_per_second);

  private:
    struct Sample {
        std::int64_t position = 0;
        std::optional<Time> asked;
        Time arrived{};
        Duration paused_before{};  // the room's paused time before it arrived
    };
    // The room's paused time up to `now`, the current pause included.
    Duration paused_until(Time now) const;

    std::deque<Sample> samples_;  // oldest first
    Duration paused_total_{};
    std::optional<Time> paused_since_;
};

}  // namespace quarvel

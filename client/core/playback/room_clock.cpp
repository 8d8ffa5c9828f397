#include "client/core/playback/room_clock.h"

#include <algorithm>
#include <limits>

namespace quarvel {

namespace {

// Bounds this close are taken to agree: the clocks and the byte rounding are no finer.
constexpr std::chrono::microseconds kAgreement{500};

std::int64_t bytes_in(RoomClock::Duration time, std::int64_t bytes_per_second) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time).count();
    // Seconds and the rest apart, so a long song does not overflow.
    return ns / 1'000'000'000 * bytes_per_second +
           ns % 1'000'000'000 * bytes_per_second / 1'000'000'000;
}

}  // namespace

void RoomClock::forget() {
    samples_.clear();
    paused_total_ = Duration{};
    paused_since_.reset();
}

void RoomClock::restart(std::int64_t position, Time arrived) {
    samples_.clear();
    add(position, std::nullopt, arrived);
}

void RoomClock::add(std::int64_t position, std::optional<Time> asked, Time arrived) {
    if (asked && *asked > arrived) asked.reset();
    samples_.push_back(Sample{position, asked, arrived, paused_until(arrived)});
}

void RoomClock::pause(Time at) {
    if (!paused_since_) paused_since_ = at;
}

void RoomClock::resume(Time at) {
    if (!paused_since_) return;
    paused_total_ += std::max(Duration{}, at - *paused_since_);
    paused_since_.reset();
}

RoomClock::Duration RoomClock::paused_until(Time now) const {
    Duration total = paused_total_;
    if (paused_since_) total += std::max(Duration{}, now - *paused_since_);
    return total;
}

std::optional<std::int64_t> RoomClock::position_at(Time now, std::int64_t bytes_per_second) {
    if (samples_.empty() || bytes_per_second <= 0) return std::nullopt;
    while (samples_.size() > 1 && now - samples_.front().arrived > kKeepFor) samples_.pop_front();
    const Duration paused_now = paused_until(now);
    const std::int64_t slack = bytes_in(kAgreement, bytes_per_second);
    for (;;) {
        // Each position, played on to now, says the room is at least there (it arrived after
        // it held) and, when asked for, at most there plus the time since the question.
        std::int64_t least = std::numeric_limits<std::int64_t>::min();
        std::int64_t most = std::numeric_limits<std::int64_t>::max();
        for (const Sample& s : samples_) {
            const Duration paused_since = paused_now - s.paused_before;
            least = std::max(
                least, s.position + bytes_in(now - s.arrived - paused_since, bytes_per_second));
            if (s.asked) {
                most = std::min(
                    most, s.position + bytes_in(now - *s.asked - paused_since, bytes_per_second));
            }
        }
        // They cannot all hold: the room's sound slipped between them. The older accounts go.
        if (least - slack > most && samples_.size() > 1) {
            samples_.pop_front();
            continue;
        }
        // The freshest account: a position that came late only makes the room seem behind.
        return std::max<std::int64_t>(0, least);
    }
}

}  // namespace quarvel

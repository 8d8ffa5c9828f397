#pragma once
// How long a song may play: its length from the song detail and a margin, so that a stream
// that never ends (a service that keeps sending bytes) still ends and the room moves on. A song
// whose length is not known gets a generous cap instead. Both programs stop their stream there.

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace quarvel {

inline constexpr std::chrono::seconds kSongEndMargin{10};
inline constexpr std::chrono::hours kUnknownLengthCap{2};
// A length beyond this is no song's; it counts as this long.
inline constexpr std::chrono::hours kLongestSong{24};

// The time a song of `length_ms` milliseconds (0: not known) may play.
constexpr std::chrono::milliseconds song_time_limit(std::int64_t length_ms) {
    if (length_ms <= 0) return kUnknownLengthCap;
    const std::chrono::milliseconds length{length_ms};
    return std::min<std::chrono::milliseconds>(length, kLongestSong) + kSongEndMargin;
}

}  // namespace quarvel

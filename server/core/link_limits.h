#pragma once
// How much the server takes from one listener: the length of every text it accepts, logs and
// relays, the size of one message once inflated, and the requests it keeps waiting for their
// song details. Each bound lies far beyond what anybody typing and clicking in the client ever
// sends; a message beyond one is refused whole, as if it had not come. What a listener sends
// before it has joined is bounded by LinkOptions::unjoined_message_limit, on the wire and once
// inflated alike.

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace quarvel {

// Texts, counted in characters.
inline constexpr std::size_t kMaxNicknameChars = 64;
// The address a listener reports when it joins (dotted IPv4 text).
inline constexpr std::size_t kMaxReportedAddressChars = 64;
// One chat line.
inline constexpr std::size_t kMaxChatTextChars = 10000;
// Avatar and emoticon addresses.
inline constexpr std::size_t kMaxAddressUrlChars = 4096;
// 聊天时间: the minutes since midnight.
inline constexpr std::size_t kMaxChatTimeChars = 16;
// A song id goes to the music service and into the log.
inline constexpr std::size_t kMaxSongIdChars = 64;

// One message from a listener that has joined, once inflated: a picture of the largest size a
// client sends (4 MiB that do not compress), Base64 inside its compressed block, fits with its
// other fields at their bounds.
inline constexpr std::size_t kMaxJoinedMessageBytes = 6u * 1024u * 1024u;
// A message larger than this on the wire, or stating more once inflated, is inflated, checked
// and (a picture) compressed again for its relay on a worker: on the window thread a picture
// costs no more than a chat line.
inline constexpr std::size_t kWorkerMessageBytes = 64u * 1024u;

// A listener may run ahead of the request interval by this many requests: the client makes
// its own checks with the music service before it sends, so two honest requests can arrive
// closer together than the interval. Beyond it one request per interval is taken.
inline constexpr int kRequestIntervalBurst = 3;
// What a request may come early besides: the network, the client's checks and the client's own
// clock put honest requests that far either side of the interval. A quarter of the interval,
// at least a second.
inline std::chrono::milliseconds request_interval_margin(std::chrono::seconds interval) {
    return std::max<std::chrono::milliseconds>(interval / 4, std::chrono::seconds(1));
}
// Requests of one listener waiting for their song details; more are refused until one is in.
inline constexpr int kMaxPendingRequestsPerListener = 8;

}  // namespace quarvel

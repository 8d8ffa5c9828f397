#pragma once
// Socket plumbing shared by the link's server and client threads: a wake-up
// descriptor, non-blocking sockets, and the writer that drains one
// connection's framed messages, small ones first.

#include <sys/uio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "base/bytes.h"
#include "toolkit/link/link_framing.h"
#include "toolkit/link/link_memory.h"

namespace quarvel::link_io {

bool set_nonblocking(int fd);

// An eventfd another thread signals to wake a poll or epoll wait.
class WakeFd {
  public:
    WakeFd();
    ~WakeFd();
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void signal();
    void drain();

  private:
    int fd_ = -1;
};

// One message framed once, with the ID left as "0000", and shared by every
// connection it goes to: each connection adds only its own ID.
struct SharedFrames {
    SharedFrames(std::string_view message, std::shared_ptr<LinkMemory> memory);
    ~SharedFrames();
    SharedFrames(const SharedFrames&) = delete;
    SharedFrames& operator=(const SharedFrames&) = delete;

    // What these frames count towards a memory budget.
    std::size_t counted_bytes() const;

    Bytes bytes;
    // The first chunk's header and the envelope's header text: the part that
    // carries the ID, together with every later chunk's header.
    std::size_t head_size = 0;
    std::shared_ptr<LinkMemory> memory;  // none on the client
};

// Room for the first chunk's header and the envelope's header text.
inline constexpr std::size_t kLinkHeadMax = 64;

// A message larger than this on the wire lets smaller ones to the same
// connection go ahead of it: a chat line does not wait behind other
// listeners' pictures.
inline constexpr std::size_t kLinkLargeMessageBytes = 32 * 1024;

// Who a queued message comes from: the server itself, or the listener whose
// message it relays (its connection's handle). Messages of one origin keep
// their order among themselves.
using MessageOrigin = std::int64_t;
inline constexpr MessageOrigin kServerOrigin = 0;

// One message queued for one connection: the shared frames and this
// connection's copy of the bytes that carry its ID.
struct OutMessage {
    OutMessage(std::shared_ptr<const SharedFrames> shared, LinkMessageId id,
               MessageOrigin from = kServerOrigin);

    std::size_t size() const { return frames->bytes.size(); }
    bool large() const { return size() > kLinkLargeMessageBytes; }
    // Puts the ID into this connection's copy of the header bytes.
    void set_id(LinkMessageId id);

    // Adds the pieces of the wire bytes from `offset` on to `parts`, as far as
    // `capacity` allows; returns how many it added.
    std::size_t gather(std::size_t offset, iovec* parts, std::size_t capacity) const;

    std::shared_ptr<const SharedFrames> frames;
    std::array<char, kLinkHeadMax> head{};
    MessageOrigin origin = kServerOrigin;
};

// What a writer let go of: wire bytes and whole messages.
struct Released {
    std::size_t bytes = 0;
    std::size_t messages = 0;
};

// The framed messages of one connection, written one whole message after the
// other. Small messages go ahead of large ones that have not started yet,
// unless a large one of the same origin waits before them: each origin's
// messages leave in the order they came. Only the connection's I/O thread
// touches it.
class FrameWriter {
  public:
    enum class Result { drained, blocked, failed };

    // Numbers each message as it is taken up for writing (the server's
    // connections), so that the IDs run on the wire in the order written,
    // whichever went ahead; without it the IDs they came with stay.
    void number_messages() { numbering_ = true; }

    void push(OutMessage message);
    bool empty() const { return messages_.empty() && small_.empty() && held_.empty(); }

    // Writes as much as the socket takes; `released` grows by every message finished.
    Result write(int fd, Released& released);

    // Gives up the rest of the message being written. Returns true when that
    // leaves a chunk cut short on the wire, after which the peer can no
    // longer find the next chunk and the connection has to go.
    bool abandon_current(Released& released);

    // Forgets everything.
    Released clear();

    // Bytes put on the socket so far, to tell progress from a stall.
    std::size_t written_total() const { return written_total_; }

  private:
    // Takes up the next messages to write: every small one waiting, or else one
    // large one. False when nothing waits.
    bool take_up();
    void commit(OutMessage message);

    std::size_t written_total_ = 0;
    // Taken up, in the order they are written; the front one may be under way.
    std::deque<OutMessage> messages_;
    std::size_t offset_ = 0;  // bytes of the front message already written
    // Small messages free to go ahead.
    std::deque<OutMessage> small_;
    // Per origin whose large message waits: that message and everything of the
    // origin behind it; origins take turns at sending their large ones.
    std::unordered_map<MessageOrigin, std::deque<OutMessage>> held_;
    std::deque<MessageOrigin> large_turns_;
    bool numbering_ = false;
    LinkServerIdSequence ids_;
};

}  // namespace quarvel::link_io

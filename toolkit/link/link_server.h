#pragma once
// The server side of the link: listens for clients, frames every message it
// sends to a connection, and reassembles what each connection sends. Its own
// threads (a few, each connection staying on one) do socket I/O and framing
// only; every event reaches the handler on the window thread, through the
// poster, in the order it happened on its connection.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/window_thread.h"
#include "toolkit/link/link_options.h"

namespace quarvel {

namespace link_io {
class LinkMemory;
struct SharedFrames;
}  // namespace link_io

// refused: connections closed as soon as they were accepted, told once per burst.
enum class LinkServerEventKind { connected = 0, disconnected = 1, data = 2, refused = 3 };

// Why connections were refused.
enum class LinkRefusal {
    per_address,  // their address had max_connections_per_address open
    total,        // the server had as many open as it takes
    descriptors,  // the program had no descriptor left to take them with
};

// Keeps a data event's bytes counted against its connection while its holder has them: the
// link reads no further from a peer whose messages are that far behind. Only the event's own
// hold counts, or the one it was moved into; a copy holds nothing.
class LinkEventHold {
  public:
    LinkEventHold() = default;
    explicit LinkEventHold(std::shared_ptr<const void> counted) : counted_(std::move(counted)) {}
    LinkEventHold(const LinkEventHold&) {}
    LinkEventHold& operator=(const LinkEventHold&) {
        counted_.reset();
        return *this;
    }
    LinkEventHold(LinkEventHold&&) noexcept = default;
    LinkEventHold& operator=(LinkEventHold&&) noexcept = default;
    ~LinkEventHold() = default;

    void reset() { counted_.reset(); }
    bool holds() const { return counted_ != nullptr; }

  private:
    std::shared_ptr<const void> counted_;
};

struct LinkServerEvent {
    LinkServerEventKind kind = LinkServerEventKind::connected;
    LinkHandle handle = 0;
    std::string address;  // the peer's dotted IPv4 text; refused: the first refused of the burst
    Bytes data;           // a data event's link message
    // Counts the event until the handler returns, or as long as the handler keeps it (moved).
    LinkEventHold held;
    // A refused event: why, how many in the burst, and the bound they met.
    LinkRefusal refusal = LinkRefusal::per_address;
    std::size_t refused = 0;
    std::size_t bound = 0;
};

// Runs on the window thread; it may move the event's data and hold out of it, to go on with
// the message elsewhere.
using LinkServerHandler = std::function<void(LinkServerEvent&)>;

// A message framed once and ready to be queued for any number of connections: framing a large
// message copies it, so a worker frames it and the window thread only queues it.
struct LinkFramedMessage {
    std::shared_ptr<const link_io::SharedFrames> frames;
    bool empty() const { return frames == nullptr; }
};

class LinkServer {
  public:
    explicit LinkServer(WindowPoster poster, LinkOptions options = {});
    ~LinkServer();
    LinkServer(const LinkServer&) = delete;
    LinkServer& operator=(const LinkServer&) = delete;

    // Listens on the port (0 lets the system choose; see port()). False for a
    // port outside 0..65535, when already started, or when binding fails;
    // start_error() then says why.
    bool start(int port, LinkServerHandler handler);

    // Why the last start() failed, as an errno value (EADDRINUSE, EACCES,
    // EADDRNOTAVAIL...); EINVAL for a port out of range or a bad bind address,
    // EALREADY when already started; 0 after a start that succeeded.
    int start_error() const;

    // Closes every connection and the listening socket and waits for the
    // link's threads to end. Events not yet handled are dropped, and no
    // disconnected events are raised for the connections it closes.
    void stop();

    bool is_running() const;
    // The port listened on, 0 when stopped.
    int port() const;

    // Queues a copy of the message for the connection and returns at once.
    // False for empty bytes, a stopped server, a handle not connected, or when
    // the memory budget is spent; a connection whose queue would pass
    // max_queued_bytes is closed instead. A message whose connection closes
    // before it is written is dropped.
    //
    // `origin` is whose message this is: the server's own, or the handle of
    // the listener it relays. A connection writes small messages ahead of
    // large ones not yet begun, but never one ahead of an earlier one of the
    // same origin.
    bool send(LinkHandle handle, std::string_view message, LinkHandle origin = 0);

    // The same message to each handle, in the order given, framed once and
    // shared by all of them. Returns how many connections it was queued for;
    // each one refused is refused as send() would refuse it.
    std::size_t broadcast(std::span<const LinkHandle> handles, std::string_view message,
                          LinkHandle origin = 0);
    // The same for a message framed ahead (frame()).
    std::size_t broadcast(std::span<const LinkHandle> handles, const LinkFramedMessage& message,
                          LinkHandle origin = 0);

    // Frames a message for broadcast(); empty for an empty or oversized one. Callable on any
    // thread, also once the server is gone: it needs only what `framer()` handed out.
    class Framer {
      public:
        LinkFramedMessage frame(std::string_view message) const;

      private:
        friend class LinkServer;
        std::shared_ptr<link_io::LinkMemory> memory_;
    };
    Framer framer() const;

    // Closes the connection as soon as everything queued for it has been
    // written to the socket, without waiting for the peer; its disconnected
    // event follows at once. Nothing more can be queued for it.
    bool close_when_sent(LinkHandle handle);

    // The connection has joined: from now on it may send messages up to the
    // full size. Until then it may send only small ones (see LinkOptions): a
    // larger one is held back until the handler has had everything the
    // connection sent before it, so a join on its way still counts, and then
    // closes the connection unless it was marked. A connection not marked
    // within LinkOptions::join_time_limit is closed. False for a handle not
    // connected.
    bool mark_joined(LinkHandle handle);

    // The bytes counted against the memory budget now: queued to send,
    // received but unfinished, and handed to the window thread but not handled.
    std::size_t held_bytes() const;

    // The peer's dotted IPv4 text; empty for a handle not connected.
    std::string client_address(LinkHandle handle) const;
    std::size_t client_count() const;

    // The most connections taken at once since start(): max_connections, or fewer where the
    // open-file limit leaves less room (see LinkOptions::descriptor_reserve).
    std::size_t connection_limit() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarvel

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

enum class LinkServerEventKind { connected = 0, disconnected = 1, data = 2 };

struct LinkServerEvent {
    LinkServerEventKind kind = LinkServerEventKind::connected;
    LinkHandle handle = 0;
    std::string address;  // the peer's dotted IPv4 text
    Bytes data;           // a data event's link message
};

using LinkServerHandler = std::function<void(const LinkServerEvent&)>;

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
    // False for empty bytes, a stopped server, a handle not connected, a
    // connection whose send queue is full, or when the memory budget is spent.
    // A message whose connection closes before it is written is dropped.
    bool send(LinkHandle handle, std::string_view message);

    // The same message to each handle, in the order given, framed once and
    // shared by all of them. Returns how many connections it was queued for;
    // each one refused is refused as send() would refuse it.
    std::size_t broadcast(std::span<const LinkHandle> handles, std::string_view message);

    // Closes the connection as soon as everything queued for it has been
    // written to the socket, without waiting for the peer; its disconnected
    // event follows at once. Nothing more can be queued for it.
    bool close_when_sent(LinkHandle handle);

    // The connection has joined: from now on it may send messages up to the
    // full size. Until then it may send only small ones (see LinkOptions): a
    // larger one is held back until the handler has had everything the
    // connection sent before it, so a join on its way still counts, and then
    // closes the connection unless it was marked. False for a handle not
    // connected.
    bool mark_joined(LinkHandle handle);

    // The bytes counted against the memory budget now: queued to send,
    // received but unfinished, and handed to the window thread but not handled.
    std::size_t held_bytes() const;

    // The peer's dotted IPv4 text; empty for a handle not connected.
    std::string client_address(LinkHandle handle) const;
    std::size_t client_count() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarvel

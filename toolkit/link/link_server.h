#pragma once
// The server side of the link: listens for clients, frames every message it
// sends to a connection, and reassembles what each connection sends. Its own
// thread does socket I/O and framing only; every event reaches the handler on
// the window thread, through the poster, in the order it happened.

#include <cstddef>
#include <functional>
#include <memory>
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
    // port outside 0..65535, when already started, or when binding fails.
    bool start(int port, LinkServerHandler handler);

    // Closes every connection and the listening socket and waits for the
    // link's thread to end. Events not yet handled are dropped, and no
    // disconnected events are raised for the connections it closes.
    void stop();

    bool is_running() const;
    // The port listened on, 0 when stopped.
    int port() const;

    // Queues a copy of the message for the connection and returns at once.
    // False for empty bytes, a stopped server, a handle not connected, or a
    // connection whose send queue is full. A message whose connection closes
    // before it is written is dropped.
    bool send(LinkHandle handle, std::string_view message);

    // Closes the connection once everything queued for it has been written.
    // Nothing more can be queued for it; its disconnected event follows.
    bool close_when_sent(LinkHandle handle);

    // The peer's dotted IPv4 text; empty for a handle not connected.
    std::string client_address(LinkHandle handle) const;
    std::size_t client_count() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarvel

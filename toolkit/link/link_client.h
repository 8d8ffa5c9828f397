#pragma once
// The client side of the link: one connection to the server. Its own thread
// does socket I/O and framing only; events reach the handler on the window
// thread, through the poster, in the order they happened. Messages go out in
// the order they were sent.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/window_thread.h"
#include "toolkit/link/link_options.h"

namespace quarvel {

enum class LinkClientEventKind { connection_lost = 0, data = 1 };

struct LinkClientEvent {
    LinkClientEventKind kind = LinkClientEventKind::connection_lost;
    Bytes data;  // a data event's link message
    // When the link's thread read the message off the socket (steady clock), before it
    // waited for its turn on the window thread; the epoch for events made elsewhere.
    std::chrono::steady_clock::time_point received{};
};

using LinkClientHandler = std::function<void(const LinkClientEvent&)>;

class LinkClient {
  public:
    explicit LinkClient(WindowPoster poster, LinkOptions options = {});
    ~LinkClient();
    LinkClient(const LinkClient&) = delete;
    LinkClient& operator=(const LinkClient&) = delete;

    // Connects to the IPv4 address or host name; blocks until connected or
    // failed (at most the connect time-out). An open link is closed first.
    bool connect(int port, std::string_view address, LinkClientHandler handler);

    // Connects without making the caller wait: the link's own thread resolves
    // the address and connects (at most the connect time-out), then `done` runs
    // on the window thread with the outcome and, on failure, why (the system's
    // words and what usually lies behind them); on success the link's events
    // follow it. An open link is closed first. Sends are refused until the
    // link stands. A disconnect() before the outcome drops the attempt, and
    // `done` does not run.
    using ConnectDone = std::function<void(bool connected, const std::string& failure)>;
    void connect_async(int port, std::string address, LinkClientHandler handler, ConnectDone done);

    // Closes the socket and ends the link's thread; sends not yet written and
    // events not yet handled are dropped.
    void disconnect();

    bool is_connected() const;

    // Queues a copy of the message; true while connected. False for a closed
    // link or a full send queue. An empty message is accepted while connected
    // and dropped when its turn comes: it never reaches the wire.
    bool send(std::string_view message);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarvel

#pragma once
// Settings shared by the link's server and client objects. The defaults are
// what the programs use; tests narrow them (a loopback bind address, short
// stall limits, a small memory budget) to stay quick.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quarvel {

// A connection's handle on the server. Handles count up over the whole run and
// are never given out twice, so a late event cannot be mistaken for a newer
// connection's.
using LinkHandle = std::int64_t;

struct LinkOptions {
    // Server: the IPv4 address to listen on; every interface by default.
    std::string bind_address = "0.0.0.0";
    // How long a half-written message or a half-received chunk may wait for
    // the socket before it is given up (20 waits of one second).
    std::chrono::milliseconds stall_limit{20000};
    // Client: how long connecting may block.
    std::chrono::milliseconds connect_timeout{10000};
    // Bytes queued for sending per connection; sends beyond it are refused.
    std::size_t max_queued_bytes = 64 * 1024 * 1024;
    // Bytes received and handed to the window thread but not yet handled, per
    // connection; beyond it the socket is not read until the handler catches up.
    std::size_t max_pending_event_bytes = 32 * 1024 * 1024;

    // Server: threads that write and read the connections, each connection
    // staying on one of them; 0 picks 2 to 4 by the number of cores.
    int io_threads = 0;
    // Server: how long a thread woken for new messages waits before it writes
    // them, so that messages queued back to back (the clocks send two or three
    // at a time) go to each connection in one write; 0 writes at once.
    std::chrono::microseconds write_gather{200};
    // Server: all bytes held for every connection together (queued to send,
    // received but unfinished, handed to the window thread but not handled).
    // Near it the connections holding the most are closed; at it nothing more
    // is queued or read until it drops.
    std::size_t memory_budget = 256 * 1024 * 1024;
    // Server: the largest message a connection may send before the service
    // marks it joined, on the wire (the service holds it to the same once the
    // message is inflated). A join is a few hundred bytes.
    std::size_t unjoined_message_limit = 64 * 1024;
    // Server: how long one incoming message may take from its first byte to
    // its last before the connection is closed.
    std::chrono::milliseconds message_time_limit{60000};
};

}  // namespace quarvel

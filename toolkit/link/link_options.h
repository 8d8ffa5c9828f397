#pragma once
// Settings shared by the link's server and client objects. The defaults are
// what the programs use; tests narrow them (a loopback bind address, short
// stall limits, a small memory budget, few connections) to stay quick.
//
// What one peer may cost the server is bounded per peer, in total and in
// time: its descriptors (connections per address, connections in all, the
// time to join), its memory (bytes queued for it, bytes it has sent that wait
// for the window thread, the budget of all of them together) and the time a
// message of it may take.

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
    // Bytes queued for sending per connection. Server: a connection whose
    // queue would pass it does not read what it is sent, and is closed
    // (room for several of the largest pictures, so a reader that is only
    // slow keeps up). Client: sends beyond it are refused.
    std::size_t max_queued_bytes = 32 * 1024 * 1024;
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

    // Server: how long a connection may stay without the service marking it
    // joined before it is closed. A connection whose messages still wait for
    // the window thread is not closed for it: its join may be among them.
    std::chrono::milliseconds join_time_limit{10000};
    // Server: connections open at once from one address, and from all
    // together. Beyond either a new connection is closed as soon as it is
    // accepted, before the service hears of it.
    std::size_t max_connections_per_address = 64;
    std::size_t max_connections = 2000;
    // Server: descriptors kept for everything else the program opens (the
    // window system, worker threads, web requests, sound, files). Where the
    // open-file limit leaves less than this beside max_connections, fewer
    // connections are taken.
    std::size_t descriptor_reserve = 256;
    // Server: connections refused closer together than this are one burst,
    // told to the handler in one refused event when it ends (or once a minute
    // while it goes on).
    std::chrono::milliseconds refusal_quiet{1000};
};

}  // namespace quarvel

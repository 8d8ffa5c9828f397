#pragma once
// Socket plumbing shared by the link's server and client threads: a wake-up
// descriptor, non-blocking sockets, and the writer that drains one
// connection's framed messages in order.

#include <cstddef>
#include <deque>
#include <string>

#include "base/bytes.h"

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

// The framed messages of one connection, written front to back. Only the
// connection's I/O thread touches it.
class FrameWriter {
  public:
    enum class Result { drained, blocked, failed };

    void push(Bytes frames);
    bool empty() const { return messages_.empty(); }

    // Writes as much as the socket takes. `released` grows by the bytes of
    // every message finished.
    Result write(int fd, std::size_t& released);

    // Gives up the rest of the message being written. Returns true when that
    // leaves a chunk cut short on the wire, after which the peer can no
    // longer find the next chunk and the connection has to go.
    bool abandon_current(std::size_t& released);

    // Forgets everything; returns the bytes dropped.
    std::size_t clear();

    // Bytes put on the socket so far, to tell progress from a stall.
    std::size_t written_total() const { return written_total_; }

  private:
    std::size_t written_total_ = 0;
    std::deque<Bytes> messages_;
    std::size_t offset_ = 0;  // bytes of the front message already written
};

}  // namespace quarvel::link_io

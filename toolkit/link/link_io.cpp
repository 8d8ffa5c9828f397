#include "toolkit/link/link_io.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "toolkit/link/link_framing.h"

namespace quarvel::link_io {

bool set_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

WakeFd::WakeFd() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeFd::~WakeFd() {
    if (fd_ >= 0) close(fd_);
}

void WakeFd::signal() {
    std::uint64_t one = 1;
    // A full counter already means "wake up"; nothing to do on EAGAIN.
    [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}

void WakeFd::drain() {
    std::uint64_t value;
    [[maybe_unused]] ssize_t n = ::read(fd_, &value, sizeof value);
}

void FrameWriter::push(Bytes frames) {
    messages_.push_back(std::move(frames));
}

FrameWriter::Result FrameWriter::write(int fd, std::size_t& released) {
    // Several queued messages go out in one call: a broadcast often leaves a
    // connection with more than one waiting.
    constexpr std::size_t kMaxBatch = 64;
    while (!messages_.empty()) {
        iovec parts[kMaxBatch];
        std::size_t count = 0;
        for (auto it = messages_.begin(); it != messages_.end() && count < kMaxBatch;
             ++it, ++count) {
            const std::size_t skip = count == 0 ? offset_ : 0;
            parts[count].iov_base = const_cast<char*>(it->data() + skip);
            parts[count].iov_len = it->size() - skip;
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return Result::blocked;
            return Result::failed;
        }
        auto written = static_cast<std::size_t>(n);
        written_total_ += written;
        while (written > 0) {
            const std::size_t left = messages_.front().size() - offset_;
            if (written < left) {
                offset_ += written;
                break;
            }
            written -= left;
            released += messages_.front().size();
            messages_.pop_front();
            offset_ = 0;
        }
    }
    return Result::drained;
}

bool FrameWriter::abandon_current(std::size_t& released) {
    if (messages_.empty()) return false;
    const bool cut = offset_ % kLinkChunkWireMax != 0;
    released += messages_.front().size();
    messages_.pop_front();
    offset_ = 0;
    return cut;
}

std::size_t FrameWriter::clear() {
    std::size_t dropped = 0;
    for (const Bytes& m : messages_) dropped += m.size();
    messages_.clear();
    offset_ = 0;
    return dropped;
}

}  // namespace quarvel::link_io

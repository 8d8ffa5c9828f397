#include "toolkit/link/link_io.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace quarvel::link_io {

namespace {

// Pieces handed to one sendmsg; well under the system's limit of 1024.
constexpr std::size_t kMaxParts = 256;
// Writes up to this size are copied into one piece first: the system takes one piece for
// less than it takes several, and most messages (the clocks' ticks, chat lines) are small.
constexpr std::size_t kCopyMax = 4096;
// The bookkeeping around a frame's bytes: the shared control block and the
// allocation itself.
constexpr std::size_t kSharedFramesOverhead = 128;

}  // namespace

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

SharedFrames::SharedFrames(std::string_view message, std::shared_ptr<LinkMemory> m)
    : bytes(frame_link_message(LinkMessageId{}, message)), memory(std::move(m)) {
    // "<Msg" ID ">" digits "</Msg" ID ">": 19 bytes and the digits of the length.
    head_size = kLinkChunkHeaderSize + 19 + std::to_string(message.size()).size();
    if (memory) memory->add(counted_bytes());
}

SharedFrames::~SharedFrames() {
    if (memory) memory->sub(counted_bytes());
}

std::size_t SharedFrames::counted_bytes() const {
    return bytes.capacity() + kSharedFramesOverhead;
}

OutMessage::OutMessage(std::shared_ptr<const SharedFrames> shared, LinkMessageId id,
                       MessageOrigin from)
    : frames(std::move(shared)), origin(from) {
    // Never empty: an empty message is not framed.
    const std::size_t n = std::min({frames->head_size, head.size(), frames->bytes.size()});
    std::memcpy(head.data(), frames->bytes.data(), n);
    set_id(id);
}

void OutMessage::set_id(LinkMessageId id) {
    // The ID in the chunk header, after "<Msg", and after "</Msg".
    const std::size_t digits = frames->head_size - kLinkChunkHeaderSize - 19;
    for (std::size_t at :
         {std::size_t{4}, kLinkChunkHeaderSize + 4, kLinkChunkHeaderSize + 9 + digits + 5}) {
        std::memcpy(head.data() + at, id.digits.data(), 4);
    }
}

std::size_t OutMessage::gather(std::size_t offset, iovec* parts, std::size_t capacity) const {
    const Bytes& wire = frames->bytes;
    std::size_t count = 0;
    // Adds wire bytes [from, to) taken from `source`, which stands for wire[from].
    auto add = [&](std::size_t from, std::size_t to, const char* source) {
        if (to <= offset || count == capacity) return;
        const std::size_t skip = offset > from ? offset - from : 0;
        parts[count].iov_base = const_cast<char*>(source + skip);
        parts[count].iov_len = to - from - skip;
        ++count;
    };
    for (std::size_t chunk = offset / kLinkChunkWireMax; count < capacity; ++chunk) {
        const std::size_t start = chunk * kLinkChunkWireMax;
        if (start >= wire.size()) break;
        const std::size_t end = std::min(wire.size(), start + kLinkChunkWireMax);
        if (chunk == 0) {
            add(0, frames->head_size, head.data());
            add(frames->head_size, end, wire.data() + frames->head_size);
        } else {
            // A later chunk's header differs from the shared one in its ID only.
            add(start, start + 4, wire.data() + start);
            add(start + 4, start + 8, head.data() + 4);
            add(start + 8, end, wire.data() + start + 8);
        }
    }
    return count;
}

void FrameWriter::push(OutMessage message) {
    const MessageOrigin origin = message.origin;
    if (auto it = held_.find(origin); it != held_.end()) {
        it->second.push_back(std::move(message));
    } else if (message.large()) {
        held_[origin].push_back(std::move(message));
        large_turns_.push_back(origin);
    } else {
        small_.push_back(std::move(message));
    }
}

void FrameWriter::commit(OutMessage message) {
    if (numbering_) message.set_id(ids_.next());
    messages_.push_back(std::move(message));
}

bool FrameWriter::take_up() {
    if (!small_.empty()) {
        for (OutMessage& m : small_) commit(std::move(m));
        small_.clear();
        return true;
    }
    if (large_turns_.empty()) return false;
    const MessageOrigin origin = large_turns_.front();
    large_turns_.pop_front();
    auto it = held_.find(origin);
    std::deque<OutMessage>& waiting = it->second;
    commit(std::move(waiting.front()));
    waiting.pop_front();
    // What the origin sent behind it is free to go once it has gone, up to its next large one.
    while (!waiting.empty() && !waiting.front().large()) {
        small_.push_back(std::move(waiting.front()));
        waiting.pop_front();
    }
    if (waiting.empty()) {
        held_.erase(it);
    } else {
        large_turns_.push_back(origin);
    }
    return true;
}

FrameWriter::Result FrameWriter::write(int fd, Released& released) {
    // Several queued messages go out in one call: a broadcast often leaves a
    // connection with more than one waiting.
    while (!messages_.empty() || take_up()) {
        iovec parts[kMaxParts];
        std::size_t count = 0;
        std::size_t skip = offset_;
        for (auto it = messages_.begin(); it != messages_.end() && count < kMaxParts; ++it) {
            count += it->gather(skip, parts + count, kMaxParts - count);
            skip = 0;
        }
        std::size_t total = 0;
        for (std::size_t i = 0; i < count; ++i) total += parts[i].iov_len;
        ssize_t n;
        if (total <= kCopyMax) {
            char copy[kCopyMax];
            char* out = copy;
            for (std::size_t i = 0; i < count; ++i) {
                std::memcpy(out, parts[i].iov_base, parts[i].iov_len);
                out += parts[i].iov_len;
            }
            n = ::send(fd, copy, total, MSG_NOSIGNAL);
        } else {
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = count;
            n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        }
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
            released.bytes += messages_.front().size();
            ++released.messages;
            messages_.pop_front();
            offset_ = 0;
        }
    }
    return Result::drained;
}

bool FrameWriter::abandon_current(Released& released) {
    if (messages_.empty() && !take_up()) return false;
    const bool cut = offset_ % kLinkChunkWireMax != 0;
    released.bytes += messages_.front().size();
    ++released.messages;
    messages_.pop_front();
    offset_ = 0;
    return cut;
}

Released FrameWriter::clear() {
    Released dropped;
    const auto drop = [&dropped](const std::deque<OutMessage>& messages) {
        for (const OutMessage& m : messages) dropped.bytes += m.size();
        dropped.messages += messages.size();
    };
    drop(messages_);
    drop(small_);
    for (const auto& [origin, messages] : held_) drop(messages);
    messages_.clear();
    small_.clear();
    held_.clear();
    large_turns_.clear();
    offset_ = 0;
    return dropped;
}

}  // namespace quarvel::link_io

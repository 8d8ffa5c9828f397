// The writer under every connection: frames shared by several connections go
// out with each connection's own ID, whole and in order, however the socket
// takes them.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/link/link_framing.h"
#include "toolkit/link/link_io.h"

namespace quarvel {
namespace {

using link_io::FrameWriter;
using link_io::OutMessage;
using link_io::Released;
using link_io::SharedFrames;

class SocketPair {
  public:
    SocketPair() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            writer_ = fds[0];
            reader_ = fds[1];
            link_io::set_nonblocking(writer_);
            // A small buffer, so long messages go out in many partial writes.
            int size = 4096;
            setsockopt(writer_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        }
    }
    ~SocketPair() {
        if (writer_ >= 0) close(writer_);
        if (reader_ >= 0) close(reader_);
    }
    int writer() const { return writer_; }

    // Writes everything queued, reading the other end whenever the socket is full.
    Bytes drain(FrameWriter& w, Released& released) {
        Bytes got;
        char buffer[65536];
        for (;;) {
            const auto result = w.write(writer_, released);
            for (;;) {
                ssize_t n = recv(reader_, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n <= 0) break;
                got.append(buffer, static_cast<std::size_t>(n));
            }
            if (result != FrameWriter::Result::blocked) return got;
        }
    }

  private:
    int writer_ = -1;
    int reader_ = -1;
};

TEST(FrameWriter, SharedFramesGoOutWithEachConnectionsOwnId) {
    const LinkMessageId six = LinkMessageId::from_counter(6);
    const LinkMessageId nine = LinkMessageId::from_counter(9);
    // One chunk, exactly one full chunk, one byte into a second, many chunks.
    for (std::size_t size :
         {std::size_t{1}, std::size_t{8192 - 23}, std::size_t{8192 - 22}, std::size_t{100000}}) {
        const Bytes payload(size, static_cast<char>('a' + size % 26));
        auto shared = std::make_shared<const SharedFrames>(payload, nullptr);
        SocketPair pair;
        FrameWriter w;
        w.push(OutMessage(shared, six));
        w.push(OutMessage(shared, nine));
        w.push(OutMessage(std::make_shared<const SharedFrames>("next", nullptr), six));
        Released released;
        const Bytes wire = pair.drain(w, released);
        EXPECT_EQ(wire, frame_link_message(six, payload) + frame_link_message(nine, payload) +
                            frame_link_message(six, "next"))
            << size;
        EXPECT_EQ(released.messages, 3u);
        EXPECT_EQ(released.bytes, wire.size());
        EXPECT_TRUE(w.empty());
    }
}

TEST(FrameWriter, SharedFramesCountTowardsTheMemoryOnceWhileAnyConnectionHoldsThem) {
    auto memory = std::make_shared<link_io::LinkMemory>();
    {
        auto shared = std::make_shared<const SharedFrames>(Bytes(50000, 's'), memory);
        const auto counted = static_cast<std::int64_t>(shared->counted_bytes());
        EXPECT_GE(counted, 50000);
        std::vector<OutMessage> queues;
        for (std::uint32_t i = 5; i < 10; ++i)
            queues.emplace_back(shared, LinkMessageId::from_counter(i));
        shared.reset();
        EXPECT_EQ(memory->held(), counted);
        queues.erase(queues.begin() + 1, queues.end());
        EXPECT_EQ(memory->held(), counted);
    }
    EXPECT_EQ(memory->held(), 0);
}

TEST(FrameWriter, AbandoningCutsTheConnectionOnlyInsideAChunk) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ASSERT_TRUE(link_io::set_nonblocking(fds[0]));
    FrameWriter writer;
    auto big = std::make_shared<const SharedFrames>(Bytes(8 * 1024 * 1024, 'f'), nullptr);
    writer.push(OutMessage(big, LinkMessageId::from_counter(6)));
    writer.push(OutMessage(std::make_shared<const SharedFrames>("next", nullptr),
                           LinkMessageId::from_counter(7)));
    Released released;
    ASSERT_EQ(writer.write(fds[0], released), FrameWriter::Result::blocked);
    const std::size_t written = writer.written_total();
    ASSERT_GT(written, 0u);
    ASSERT_LT(written, big->bytes.size());
    EXPECT_EQ(writer.abandon_current(released), written % kLinkChunkWireMax != 0);
    EXPECT_EQ(released.bytes, big->bytes.size());
    // The next message has not started: giving it up leaves the wire in step.
    EXPECT_FALSE(writer.abandon_current(released));
    EXPECT_EQ(released.messages, 2u);
    EXPECT_TRUE(writer.empty());
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
}  // namespace quarvel

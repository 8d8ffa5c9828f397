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
using link_io::MessageOrigin;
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

// Whose message each is, and its payload: a letter for the origin, "L" or "S" for its size.
struct Queued {
    MessageOrigin origin;
    std::string name;
};

TEST(FrameWriter, SmallMessagesGoAheadOfLargeOnesButNeverAheadOfTheirOwnOrigin) {
    const auto payload = [](const std::string& name) {
        return name[1] == 'L' ? name + Bytes(100 * 1024, 'l') : name;
    };
    SocketPair pair;
    FrameWriter w;
    w.number_messages();
    Released released;
    // A large message under way when the others come: it is not cut short for them.
    w.push(OutMessage(std::make_shared<const SharedFrames>(payload("zL"), nullptr), {}, 9));
    ASSERT_EQ(w.write(pair.writer(), released), FrameWriter::Result::blocked);
    for (const Queued& q : std::vector<Queued>{
             {1, "aL"}, {2, "bL"}, {3, "cS"}, {1, "aS"}, {4, "dS"}, {2, "bS"}, {2, "bL2"}}) {
        w.push(OutMessage(std::make_shared<const SharedFrames>(payload(q.name), nullptr), {},
                          q.origin));
    }
    LinkReceiver receiver(LinkSide::client);
    std::vector<LinkReceived> got;
    ASSERT_TRUE(receiver.feed(pair.drain(w, released), got));
    ASSERT_EQ(got.size(), 8u);
    // Each origin in the order it sent; other origins' small ones ahead of large ones not yet
    // begun; origins take turns at their large ones.
    const std::vector<std::string> order = {"zL", "cS", "dS", "aL", "aS", "bL", "bS", "bL2"};
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].payload, payload(order[i])) << i;
        // Numbered in the order written, as the server numbers its messages to a client.
        EXPECT_EQ(got[i].id, LinkMessageId::from_counter(i % 5 == 4 ? 5 : 6 + i % 5)) << i;
    }
    EXPECT_EQ(released.messages, 8u);
    EXPECT_TRUE(w.empty());
}

TEST(FrameWriter, MessagesOfOneOriginKeepTheirOrderAndIdsWithoutNumbering) {
    SocketPair pair;
    FrameWriter w;
    Released released;
    const Bytes large(200 * 1024, 'L');
    w.push(OutMessage(std::make_shared<const SharedFrames>(large, nullptr),
                      LinkMessageId::from_counter(11)));
    w.push(OutMessage(std::make_shared<const SharedFrames>("small", nullptr),
                      LinkMessageId::from_counter(12)));
    LinkReceiver receiver(LinkSide::client);
    std::vector<LinkReceived> got;
    ASSERT_TRUE(receiver.feed(pair.drain(w, released), got));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].payload, large);
    EXPECT_EQ(got[0].id.text(), "0011");
    EXPECT_EQ(got[1].payload, "small");
    EXPECT_EQ(got[1].id.text(), "0012");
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

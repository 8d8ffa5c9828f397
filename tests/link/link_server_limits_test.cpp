// A real LinkServer on 127.0.0.1 under peers that do not play along: one that
// keeps its side open after being sent away, ones that send large messages
// before joining or never finish a message, ones that never read. And the
// broadcast that shares one framing between many connections on several
// threads.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/raw_socket.h"
#include "tests/fakes/window_queue.h"
#include "tests/fakes/wire_bytes.h"
#include "toolkit/link/link_client.h"
#include "toolkit/link/link_framing.h"
#include "toolkit/link/link_message.h"
#include "toolkit/link/link_server.h"

namespace quarvel {
namespace {

using testing::loopback_link_options;
using testing::RawSocket;
using testing::WindowQueue;

// Reads whole chunks from a raw socket and reassembles them as a client would.
std::vector<LinkReceived> read_messages(const RawSocket& socket, std::size_t count) {
    // Decodes as a client, since every caller here reads what the server wrote; it returns fewer
    // than count messages when a header read comes up short or feed fails.
    LinkReceiver receiver(LinkSide::client);
    std::vector<LinkReceived> out;
    while (out.size() < count) {
        const Bytes header = socket.read_bytes(kLinkChunkHeaderSize);
        if (header.size() != kLinkChunkHeaderSize) break;
        // The length sits little-endian in header bytes 16 to 19; e.g. 0xB8 0x0B 0x00 0x00 gives
        // 3000.
        std::uint32_t length = 0;
        for (int i = 3; i >= 0; --i)
            length = (length << 8) | static_cast<unsigned char>(header[16 + i]);
        const Bytes data = socket.read_bytes(length);
        if (!receiver.feed(header + data, out)) break;
    }
    return out;
}

// A server whose events the test keeps, with a hook run on each as it comes.
class LinkServerLimitsTest : public ::testing::Test {
  protected:
    // Each call builds a new LinkServer on a free port, destroying any earlier one; the callback
    // records the event before the hook runs, so on_event already finds it in events.
    void start(LinkOptions options = loopback_link_options()) {
        server = std::make_unique<LinkServer>(window.poster(), std::move(options));
        ASSERT_TRUE(server->start(0, [this](const LinkServerEvent& e) {
            events.push_back(e);
            if (on_event) on_event(e);
        }));
    }

    // handle 0 means any connection, so a call with only a kind counts across all handles.
    std::size_t count(LinkServerEventKind kind, LinkHandle handle = 0) const {
        std::size_t n = 0;
        for (const auto& e : events) n += e.kind == kind && (handle == 0 || e.handle == handle);
        return n;
    }

    // Waits for a connected event newer than those already seen and returns the newest one's
    // handle, or 0 if the wait timed out.
    LinkHandle wait_for_connection() {
        const std::size_t before = count(LinkServerEventKind::connected);
        EXPECT_TRUE(
            window.run_until([&] { return count(LinkServerEventKind::connected) > before; }));
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->kind == LinkServerEventKind::connected) return it->handle;
        }
        return 0;
    }

    bool disconnected(LinkHandle handle) const {
        return count(LinkServerEventKind::disconnected, handle) > 0;
    }

    std::vector<Bytes> data_from(LinkHandle handle) const {
        std::vector<Bytes> out;
        for (const auto& e : events) {
            if (e.kind == LinkServerEventKind::data && e.handle == handle) out.push_back(e.data);
        }
        return out;
    }

    WindowQueue window;  // outlives the link objects below
    std::vector<LinkServerEvent> events;
    // Empty until a test sets it; it runs on every event, so tests use it to answer events as a
    // service would, such as marking a join.
    std::function<void(const LinkServerEvent&)> on_event;
    std::unique_ptr<LinkServer> server;
};

// A peer sent away with close_when_sent must count as disconnected within a second of reading the
// last message though it never closes its own side, and what it writes afterwards raises no data
// and no second disconnected.
TEST_F(LinkServerLimitsTest, PeerSentAwayIsGoneOnceTheLastMessageIsWrittenWhateverItDoes) {
    start();
    RawSocket peer = RawSocket::connect_to(server->port());
    const LinkHandle handle = wait_for_connection();
    const Bytes last = build_link_message("卸载", Bytes("\0", 1));
    ASSERT_TRUE(server->send(handle, last));
    ASSERT_TRUE(server->close_when_sent(handle));

    // The peer reads the message and the end of the stream, and keeps its own side open.
    const auto got = read_messages(peer, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, last);
    EXPECT_TRUE(peer.peer_closed());
    EXPECT_TRUE(
        window.run_until([&] { return disconnected(handle); }, std::chrono::milliseconds(1000)));
    EXPECT_EQ(server->client_count(), 0u);
    EXPECT_FALSE(server->send(handle, "after"));
    // Whatever the peer still sends is dropped without a word.
    EXPECT_TRUE(peer.write_all(frame_link_message(LinkMessageId::from_counter(11), "late")));
    // This run_until overload just runs the queue for 50 ms, so late data would be recorded if any
    // were raised.
    window.run_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
    EXPECT_TRUE(data_from(handle).empty());
    EXPECT_EQ(count(LinkServerEventKind::disconnected, handle), 1u);
}

// broadcast returns how many connections took the message: two of three, since hb + 1000 belongs
// to no one, and 0 for an empty payload. Each copy takes its connection's next ID: "0007" on a
// after "only for a", "0006" on b.
TEST_F(LinkServerLimitsTest, BroadcastReachesEachConnectionWithItsOwnIds) {
    start();
    RawSocket a = RawSocket::connect_to(server->port());
    const LinkHandle ha = wait_for_connection();
    RawSocket b = RawSocket::connect_to(server->port());
    const LinkHandle hb = wait_for_connection();
    ASSERT_TRUE(server->send(ha, "only for a"));

    const Bytes shared(30000, 'x');
    const std::vector<LinkHandle> to = {ha, hb + 1000, hb};
    EXPECT_EQ(server->broadcast(to, shared), 2u);
    EXPECT_EQ(server->broadcast(to, ""), 0u);

    const auto at_a = read_messages(a, 2);
    ASSERT_EQ(at_a.size(), 2u);
    EXPECT_EQ(at_a[0].payload, "only for a");
    EXPECT_EQ(at_a[1].id.text(), "0007");
    EXPECT_EQ(at_a[1].payload, shared);
    const auto at_b = read_messages(b, 1);
    ASSERT_EQ(at_b.size(), 1u);
    EXPECT_EQ(at_b[0].id.text(), "0006");
    EXPECT_EQ(at_b[0].payload, shared);
}

// Three I/O threads, 8 clients and 40 rounds: each client should receive 80 messages alternating
// broadcast and its own, and the server 40 from each client, all in order.
TEST_F(LinkServerLimitsTest, EveryConnectionKeepsItsOrderAcrossSeveralThreads) {
    LinkOptions options = loopback_link_options();
    options.io_threads = 3;
    start(options);
    constexpr int kClients = 8;
    constexpr int kRounds = 40;
    std::vector<std::unique_ptr<LinkClient>> clients;
    std::vector<std::vector<Bytes>> received(kClients);
    std::vector<LinkHandle> handles;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<LinkClient>(window.poster(), loopback_link_options()));
        ASSERT_TRUE(clients.back()->connect(
            server->port(), "127.0.0.1",
            [&received, i](const LinkClientEvent& e) { received[i].push_back(e.data); }));
        handles.push_back(wait_for_connection());
    }
    std::vector<std::vector<Bytes>> expected(kClients);
    for (int round = 0; round < kRounds; ++round) {
        // Every fourth round the broadcast carries 20000 extra bytes, so large and small messages
        // mix on the same connections.
        const Bytes shared =
            "all " + std::to_string(round) + Bytes(round % 4 == 0 ? 20000 : 0, 's');
        ASSERT_EQ(server->broadcast(handles, shared), handles.size());
        for (int i = 0; i < kClients; ++i) {
            expected[i].push_back(shared);
            const Bytes own = "to " + std::to_string(i) + " in " + std::to_string(round);
            ASSERT_TRUE(server->send(handles[i], own));
            expected[i].push_back(own);
            ASSERT_TRUE(clients[i]->send(own));
        }
    }
    ASSERT_TRUE(window.run_until([&] {
        for (int i = 0; i < kClients; ++i) {
            if (received[i].size() < expected[i].size()) return false;
            // Only the count of server-side data is waited on; its content and order are checked
            // below.
            if (data_from(handles[i]).size() < kRounds) return false;
        }
        return true;
    }));
    for (int i = 0; i < kClients; ++i) {
        EXPECT_EQ(received[i], expected[i]) << i;
        std::vector<Bytes> up;
        for (int round = 0; round < kRounds; ++round)
            up.push_back("to " + std::to_string(i) + " in " + std::to_string(round));
        EXPECT_EQ(data_from(handles[i]), up) << i;
    }
}

// Before a connection is marked joined, a message over the 4096-byte limit closes it; the earlier
// small one is still delivered and the peer sees its socket closed.
TEST_F(LinkServerLimitsTest, LargeMessageBeforeJoiningClosesTheConnection) {
    LinkOptions options = loopback_link_options();
    options.unjoined_message_limit = 4096;
    start(options);
    RawSocket stranger = RawSocket::connect_to(server->port());
    const LinkHandle handle = wait_for_connection();
    ASSERT_TRUE(stranger.write_all(frame_link_message(LinkMessageId::from_counter(11), "small")));
    ASSERT_TRUE(stranger.write_all(
        frame_link_message(LinkMessageId::from_counter(12), Bytes(100000, 'L'))));
    ASSERT_TRUE(window.run_until([&] { return disconnected(handle); }));
    EXPECT_EQ(data_from(handle), std::vector<Bytes>{"small"});
    EXPECT_TRUE(stranger.peer_closed());
}

// With mark_joined called from the hook as the join is handled, the 100000-byte message that
// follows must be delivered and the connection kept; mark_joined on an unknown handle returns
// false.
TEST_F(LinkServerLimitsTest, JoinedConnectionMaySendLargeMessagesEvenRightBehindItsJoin) {
    LinkOptions options = loopback_link_options();
    options.unjoined_message_limit = 4096;
    start(options);
    // The service marks a connection joined when it handles the join.
    on_event = [this](const LinkServerEvent& e) {
        if (e.kind == LinkServerEventKind::data && e.data == "join") {
            EXPECT_TRUE(server->mark_joined(e.handle));
        }
    };
    RawSocket member = RawSocket::connect_to(server->port());
    const LinkHandle handle = wait_for_connection();
    const Bytes big(100000, 'J');
    // Both in one write: the large one reaches the server before the join is handled.
    ASSERT_TRUE(member.write_all(frame_link_message(LinkMessageId::from_counter(11), "join") +
                                 frame_link_message(LinkMessageId::from_counter(12), big)));
    ASSERT_TRUE(window.run_until([&] { return data_from(handle).size() == 2; }));
    EXPECT_EQ(data_from(handle)[1], big);
    EXPECT_FALSE(disconnected(handle));
    EXPECT_FALSE(server->mark_joined(handle + 1000));
}

// With a 300 ms limit and about 20 ms between bytes, the message of over 3000 bytes would need
// over a minute, so the server must close before the last byte is sent and deliver nothing.
TEST_F(LinkServerLimitsTest, MessageThatDoesNotCompleteInTimeClosesTheConnection) {
    LinkOptions options = loopback_link_options();
    options.message_time_limit = std::chrono::milliseconds(300);
    start(options);
    RawSocket slow = RawSocket::connect_to(server->port());
    const LinkHandle handle = wait_for_connection();
    const Bytes wire = frame_link_message(LinkMessageId::from_counter(11), Bytes(3000, 'T'));
    // A byte at a time, never long enough apart for the stall limit.
    std::size_t sent = 0;
    while (sent < wire.size() && !disconnected(handle)) {
        // A write can fail once the server has closed; the || accepts that case instead of failing
        // the test.
        ASSERT_TRUE(slow.write_all(wire.substr(sent, 1)) || disconnected(handle));
        ++sent;
        window.run_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(window.run_until([&] { return disconnected(handle); }));
    EXPECT_LT(sent, wire.size());
    EXPECT_TRUE(data_from(handle).empty());
}

// Three peers that never read are offered 100 rounds of over 256 KiB each, about 75 MiB against an
// 8 MiB budget; sends may be refused and idle peers closed, but held_bytes must stay within budget
// and the reader keep getting ticks.
TEST_F(LinkServerLimitsTest, PeersThatNeverReadAreClosedWhenTheBudgetRunsOut) {
    LinkOptions options = loopback_link_options();
    options.memory_budget = 8 * 1024 * 1024;
    start(options);
    std::vector<RawSocket> idle;
    std::vector<LinkHandle> idle_handles;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(RawSocket::connect_to(server->port()));
        idle_handles.push_back(wait_for_connection());
    }
    std::vector<Bytes> at_reader;
    LinkClient reader(window.poster(), loopback_link_options());
    ASSERT_TRUE(reader.connect(server->port(), "127.0.0.1",
                               [&](const LinkClientEvent& e) { at_reader.push_back(e.data); }));
    const LinkHandle reader_handle = wait_for_connection();

    // Far more than the budget and the sockets' buffers, different for every peer.
    std::size_t refused = 0;
    std::size_t peak = 0;
    std::vector<Bytes> to_reader;
    for (int round = 0; round < 100; ++round) {
        for (std::size_t i = 0; i < idle_handles.size(); ++i) {
            const Bytes message =
                std::to_string(round) + Bytes(256 * 1024, static_cast<char>('a' + i));
            refused += server->send(idle_handles[i], message) ? 0 : 1;
        }
        to_reader.push_back("tick " + std::to_string(round));
        // A refused tick is removed from to_reader, so the list stays what the reader should
        // receive; at least 75 of the 100 must be accepted.
        if (!server->send(reader_handle, to_reader.back())) to_reader.pop_back();
        // Running the queue each round keeps the reader's events handled while the sends go on.
        window.run_pending();
        peak = std::max(peak, server->held_bytes());
    }
    // The budget closes the ones holding the most until it has room again.
    std::size_t closed = 0;
    // The wait ends once at least one idle peer is closed and every accepted tick has reached the
    // reader.
    ASSERT_TRUE(window.run_until([&] {
        closed = 0;
        for (LinkHandle h : idle_handles) closed += disconnected(h) ? 1 : 0;
        return closed > 0 && at_reader.size() == to_reader.size();
    }));
    EXPECT_GT(refused, 0u);
    EXPECT_LE(peak, options.memory_budget);
    EXPECT_EQ(at_reader, to_reader);
    EXPECT_GE(to_reader.size(), 75u);
    EXPECT_FALSE(disconnected(reader_handle));
    EXPECT_TRUE(reader.is_connected());

    // What was queued for the peers is no longer held once they are gone.
    idle.clear();
    // Closing the raw sockets lets the server drop the closed peers' queued bytes, leaving the
    // reader as the only client and nothing held.
    EXPECT_TRUE(
        window.run_until([&] { return server->client_count() == 1 && server->held_bytes() == 0; }));
}

// Four joined peers each leave 3 MiB of an unfinished message, 12 MiB against an 8 MiB budget; at
// least two must be closed, and a new peer's short message must still get through.
TEST_F(LinkServerLimitsTest, UnfinishedMessagesAreClosedWhenTheBudgetRunsOut) {
    LinkOptions options = loopback_link_options();
    options.memory_budget = 8 * 1024 * 1024;
    start(options);
    on_event = [this](const LinkServerEvent& e) {
        // Marking each connection joined as it arrives keeps the unjoined size limit out of this
        // test, so only the budget can close the holders.
        if (e.kind == LinkServerEventKind::connected) server->mark_joined(e.handle);
    };
    // Each holds the first 3 MiB of a 16 MiB message and sends no more.
    const Bytes wire =
        frame_link_message(LinkMessageId::from_counter(11), Bytes(kLinkEnvelopeMax - 64, 'U'))
            .substr(0, 3 * 1024 * 1024);
    std::vector<RawSocket> holders;
    std::vector<LinkHandle> handles;
    for (int i = 0; i < 4; ++i) {
        holders.push_back(RawSocket::connect_to(server->port()));
        handles.push_back(wait_for_connection());
        ASSERT_TRUE(holders.back().write_all(wire));
    }
    ASSERT_TRUE(window.run_until([&] {
        std::size_t gone = 0;
        for (LinkHandle h : handles) gone += disconnected(h) ? 1 : 0;
        return gone >= 2;
    }));
    // Someone with an ordinary message is still heard.
    RawSocket member = RawSocket::connect_to(server->port());
    const LinkHandle member_handle = wait_for_connection();
    ASSERT_TRUE(member.write_all(frame_link_message(LinkMessageId::from_counter(11), "hello")));
    ASSERT_TRUE(window.run_until([&] { return !data_from(member_handle).empty(); }));
    EXPECT_EQ(data_from(member_handle)[0], "hello");

    // Once they are all gone, nothing is held for them any more.
    holders.clear();
    // reset closes the member's socket so the client count can reach 0.
    member.reset();
    ASSERT_TRUE(window.run_until([&] { return server->client_count() == 0; }));
    // An I/O thread settles what it let go at the end of its pass, just after the last close.
    EXPECT_TRUE(window.run_until([&] { return server->held_bytes() == 0; }));
}

}  // namespace
}  // namespace quarvel

// A real LinkServer and LinkClient on 127.0.0.1: order, IDs on the wire,
// handles, and how each side closes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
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
std::vector<LinkReceived> read_messages(const RawSocket& socket, std::size_t count,
                                        LinkSide side = LinkSide::client) {
    // The side tells the receiver whose bytes it decodes: the default suits bytes written by a
    // server, and tests reading what a LinkClient wrote pass LinkSide::server.
    LinkReceiver receiver(side);
    std::vector<LinkReceived> out;
    // The result can hold fewer than count messages, because a short header or a failed feed ends
    // the loop early; callers check the size before indexing.
    while (out.size() < count) {
        const Bytes header = socket.read_bytes(kLinkChunkHeaderSize);
        if (header.size() != kLinkChunkHeaderSize) break;
        std::uint32_t length = 0;
        // The chunk's data length is the little-endian 32-bit value in header bytes 16 to 19,
        // folded in from the highest byte down: bytes 0x14, 0x00, 0x00, 0x00 give 20.
        for (int i = 3; i >= 0; --i)
            length = (length << 8) | static_cast<unsigned char>(header[16 + i]);
        // Reading exactly the declared length keeps the next read_bytes aligned on the following
        // chunk header.
        const Bytes data = socket.read_bytes(length);
        // out grows only when feed completes a message, so a payload split across several chunks
        // counts once; a false return stops reading instead of skipping the chunk.
        if (!receiver.feed(header + data, out)) break;
    }
    return out;
}

// Each test gets a LinkServer already listening on a free loopback port; events from both sides
// are appended only when the WindowQueue runs them, so every wait goes through window.run_until.
class LinkServerClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, and server.port() reports the one actually
        // bound; an ASSERT here aborts the test before its body runs.
        ASSERT_TRUE(
            server.start(0, [this](const LinkServerEvent& e) { server_events.push_back(e); }));
        port = server.port();
        ASSERT_GT(port, 0);
    }

    // Returns the client's own connect result; the server-side handle is known only once its
    // connected event has been run, which is what wait_for_connection waits for.
    bool connect(LinkClient& client) {
        return client.connect(port, "127.0.0.1",
                              [this](const LinkClientEvent& e) { client_events.push_back(e); });
    }

    std::size_t count_server(LinkServerEventKind kind) const {
        std::size_t n = 0;
        for (const auto& e : server_events) n += e.kind == kind;
        return n;
    }

    // Counting connected events first makes the wait be for a new connection, not one seen
    // earlier; the newest connected event's handle is returned, or 0 if the wait timed out and
    // none exists.
    LinkHandle wait_for_connection() {
        const std::size_t before = count_server(LinkServerEventKind::connected);
        EXPECT_TRUE(window.run_until(
            [&] { return count_server(LinkServerEventKind::connected) > before; }));
        for (auto it = server_events.rbegin(); it != server_events.rend(); ++it) {
            if (it->kind == LinkServerEventKind::connected) return it->handle;
        }
        return 0;
    }

    // Members are destroyed in reverse order of declaration, so the server below is torn down
    // before the queue its poster refers to.
    WindowQueue window;  // outlives the link objects below
    std::vector<LinkServerEvent> server_events;
    std::vector<LinkClientEvent> client_events;
    // The poster routes the server's events onto the queue, so the callback set in SetUp runs
    // inside run_until or run_pending.
    LinkServer server{window.poster(), loopback_link_options()};
    int port = 0;
};

// Sends the same 60 messages each way in interleaved calls and checks that both ends saw exactly
// that list, in order, with no other event kind.
TEST_F(LinkServerClientTest, MessagesArriveWholeAndInOrderBothWays) {
    LinkClient client(window.poster(), loopback_link_options());
    ASSERT_TRUE(connect(client));
    const LinkHandle handle = wait_for_connection();
    EXPECT_EQ(server.client_address(handle), "127.0.0.1");
    EXPECT_EQ(server.client_count(), 1u);

    std::vector<Bytes> sent;
    for (int i = 0; i < 60; ++i) {
        // Every tenth message spans several chunks.
        const Bytes payload = i % 10 == 0 ? Bytes(30000 + i, static_cast<char>('a' + i % 26))
                                          : "message " + std::to_string(i);
        // i == 0 gives 30000 bytes of 'a' and i == 10 gives 30010 bytes of 'k'; the rest are
        // short. The identical built message goes both ways, so one list is the expected result
        // for each end.
        sent.push_back(build_link_message("聊天时间", payload));
        ASSERT_TRUE(client.send(sent.back()));
        ASSERT_TRUE(server.send(handle, sent.back()));
    }
    // The >= lets the wait end as soon as everything arrived; the exact comparisons below then
    // catch extra or missing messages.
    ASSERT_TRUE(window.run_until([&] {
        return client_events.size() >= sent.size() &&
               count_server(LinkServerEventKind::data) >= sent.size();
    }));
    std::vector<Bytes> at_server;
    for (const auto& e : server_events) {
        if (e.kind == LinkServerEventKind::data) {
            // Every data event must carry the single connection's handle, since only one client is
            // connected.
            EXPECT_EQ(e.handle, handle);
            at_server.push_back(e.data);
        }
    }
    std::vector<Bytes> at_client;
    for (const auto& e : client_events) {
        // A connection_lost or any other kind on the client side fails here rather than being
        // skipped.
        EXPECT_EQ(e.kind, LinkClientEventKind::data);
        at_client.push_back(e.data);
    }
    // Vector equality compares order too, so a reordered or duplicated message fails.
    EXPECT_EQ(at_server, sent);
    EXPECT_EQ(at_client, sent);
}

// A raw socket lets the test read the message IDs the server puts on the wire.
TEST_F(LinkServerClientTest, ServerNumbersItsMessagesPerConnection) {
    RawSocket first = RawSocket::connect_to(port);
    const LinkHandle first_handle = wait_for_connection();
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(server.send(first_handle, "m" + std::to_string(i)));
    std::vector<std::string> ids;
    for (const auto& m : read_messages(first, 6)) ids.emplace_back(m.id.text());
    // The test fixes the exact ID sequence for the first six messages of a connection.
    EXPECT_EQ(ids, (std::vector<std::string>{"0006", "0007", "0008", "0009", "0005", "0006"}));

    // A second connection gets "0006" for its first message again, so the count from the first
    // connection does not carry over.
    RawSocket later = RawSocket::connect_to(port);
    const LinkHandle later_handle = wait_for_connection();
    ASSERT_TRUE(server.send(later_handle, "x"));
    const auto got = read_messages(later, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id.text(), "0006");
    EXPECT_EQ(got[0].payload, "x");
}

// The client numbers its messages with its own counter: "0011" and "0012" on the first connection,
// then "0013" after reconnecting, so a reconnect does not restart it.
TEST(LinkClientWire, CountsItsIdsAcrossReconnects) {
    WindowQueue window;
    int port = 0;
    // listen_any fills in port with the port it bound.
    RawSocket listener = RawSocket::listen_any(port);
    LinkClient client(window.poster(), loopback_link_options());
    auto ignore = [](const LinkClientEvent&) {};

    ASSERT_TRUE(client.connect(port, "127.0.0.1", ignore));
    RawSocket first = listener.accept_one();
    ASSERT_TRUE(client.send("one"));
    ASSERT_TRUE(client.send("two"));
    // LinkSide::server because these bytes were written by a client.
    const auto got = read_messages(first, 2, LinkSide::server);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id.text(), "0011");
    EXPECT_EQ(got[1].id.text(), "0012");
    EXPECT_EQ(got[1].payload, "two");

    client.disconnect();
    // While disconnected every send is refused, even an empty one that is accepted while
    // connected.
    EXPECT_FALSE(client.send("while closed"));
    EXPECT_FALSE(client.send(""));
    ASSERT_TRUE(client.connect(port, "127.0.0.1", ignore));
    RawSocket second = listener.accept_one();
    ASSERT_TRUE(client.send("three"));
    const auto again = read_messages(second, 1, LinkSide::server);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].id.text(), "0013");
}

// While connected, an empty send returns true but writes nothing and consumes no ID: "before"
// takes "0011" and "after" takes "0012".
TEST(LinkClientWire, EmptyMessageIsAcceptedWhileConnectedAndNeverWritten) {
    WindowQueue window;
    int port = 0;
    RawSocket listener = RawSocket::listen_any(port);
    LinkClient client(window.poster(), loopback_link_options());
    ASSERT_TRUE(client.connect(port, "127.0.0.1", [](const LinkClientEvent&) {}));
    RawSocket server = listener.accept_one();
    ASSERT_TRUE(client.send("before"));
    EXPECT_TRUE(client.send(""));
    ASSERT_TRUE(client.send("after"));
    // Nothing of the empty one on the wire, and it took no ID.
    const auto got = read_messages(server, 2, LinkSide::server);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].payload, "before");
    EXPECT_EQ(got[1].payload, "after");
    EXPECT_EQ(got[1].id.text(), "0012");
}

// Three connect and disconnect cycles, then one more connection after a server restart; each
// handle must be larger than the one before, and a handle from the first run reaches no one.
TEST_F(LinkServerClientTest, HandlesAreNeverGivenOutTwice) {
    std::vector<LinkHandle> handles;
    for (int i = 0; i < 3; ++i) {
        LinkClient client(window.poster(), loopback_link_options());
        ASSERT_TRUE(connect(client));
        handles.push_back(wait_for_connection());
        client.disconnect();
        // After cycle n exactly n disconnected events must have been run, e.g. two after the
        // second cycle; a duplicate event would push the count past the target and time the wait
        // out.
        ASSERT_TRUE(window.run_until(
            [&] { return count_server(LinkServerEventKind::disconnected) == handles.size(); }));
        // The newest event must be the disconnect of the client just closed.
        EXPECT_EQ(server_events.back().handle, handles.back());
    }
    // Restarting binds a new free port, so port is refreshed before connect() uses it.
    server.stop();
    ASSERT_TRUE(server.start(0, [this](const LinkServerEvent& e) { server_events.push_back(e); }));
    port = server.port();
    LinkClient client(window.poster(), loopback_link_options());
    ASSERT_TRUE(connect(client));
    handles.push_back(wait_for_connection());
    // Strict increase across the restart shows the handle counter survives stop and start on the
    // same LinkServer object.
    for (std::size_t i = 1; i < handles.size(); ++i) EXPECT_GT(handles[i], handles[i - 1]);
    EXPECT_FALSE(server.send(handles[0], "to a handle long gone"));
}

// Each refusal is checked separately: no connection yet, an empty payload from the server, a
// handle no one holds, a payload of kLinkEnvelopeMax bytes, and any send after stop.
TEST_F(LinkServerClientTest, SendsThatCannotGoAreRefused) {
    LinkClient client(window.poster(), loopback_link_options());
    EXPECT_FALSE(client.send("not connected"));
    EXPECT_FALSE(client.send(""));
    ASSERT_TRUE(connect(client));
    const LinkHandle handle = wait_for_connection();
    EXPECT_FALSE(server.send(handle, ""));
    EXPECT_FALSE(server.send(handle + 1000, "nobody"));
    EXPECT_FALSE(server.send(handle, Bytes(kLinkEnvelopeMax, 'x')));
    server.stop();
    EXPECT_FALSE(server.send(handle, "stopped"));
    // After stop the server reports no clients and port 0, so port() does not keep the last bound
    // port.
    EXPECT_EQ(server.client_count(), 0u);
    EXPECT_EQ(server.port(), 0);
}

// start_error keeps the errno value of the most recent failed start and returns to 0 after a
// successful one.
TEST(LinkServerStart, RefusesPortsOutOfRangeAndPortsInUseAndSaysWhy) {
    WindowQueue window;
    auto ignore = [](const LinkServerEvent&) {};
    LinkServer server(window.poster(), loopback_link_options());
    EXPECT_EQ(server.start_error(), 0);
    EXPECT_FALSE(server.start(-1, ignore));
    EXPECT_EQ(server.start_error(), EINVAL);
    EXPECT_FALSE(server.start(65536, ignore));
    EXPECT_EQ(server.start_error(), EINVAL);
    ASSERT_TRUE(server.start(0, ignore));
    EXPECT_EQ(server.start_error(), 0) << "a start that works forgets the last failure";
    // The failed second start leaves the running server bound, which the EADDRINUSE check on its
    // port below relies on.
    EXPECT_FALSE(server.start(0, ignore));  // already running
    EXPECT_EQ(server.start_error(), EALREADY);
    LinkServer second(window.poster(), loopback_link_options());
    EXPECT_FALSE(second.start(server.port(), ignore));
    EXPECT_EQ(second.start_error(), EADDRINUSE);
}

// A well-formed address held by no local interface gives EADDRNOTAVAIL; a string that is not an
// address at all gives EINVAL.
TEST(LinkServerStart, AnAddressThisMachineDoesNotHaveIsNotAvailable) {
    WindowQueue window;
    LinkOptions options;
    options.bind_address = "192.0.2.1";  // a documentation address: bind fails, nothing is sent
    LinkServer server(window.poster(), options);
    EXPECT_FALSE(server.start(0, [](const LinkServerEvent&) {}));
    EXPECT_EQ(server.start_error(), EADDRNOTAVAIL);
    options.bind_address = "not an address";
    LinkServer unparsable(window.poster(), options);
    EXPECT_FALSE(unparsable.start(0, [](const LinkServerEvent&) {}));
    EXPECT_EQ(unparsable.start_error(), EINVAL);
}

TEST(LinkServerStart, APrivilegedPortWithoutThePrivilegeIsPermissionDenied) {
    WindowQueue window;
    LinkServer server(window.poster(), loopback_link_options());
    auto ignore = [](const LinkServerEvent&) {};
    // Unprivileged runs check directly; a system that allows binding port 1 is skipped, since no
    // error can be seen there.
    if (::geteuid() != 0) {
        if (server.start(1, ignore)) GTEST_SKIP() << "this system lets anyone bind low ports";
        EXPECT_EQ(server.start_error(), EACCES);
        return;
    }
    // As root: try it as nobody in a child, so the test still sees the unprivileged case.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is dropped first because once the user ID is no longer root the process may
        // not change its group; _exit ends the child without running exit handlers.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        if (server.start(1, ignore)) ::_exit(3);
        ::_exit(server.start_error() == EACCES ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become an unprivileged user here";
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "this system lets anyone bind low ports";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the error was not EACCES";
}

// A refused connection, a port above 65535 and an empty host all fail synchronously and leave the
// client disconnected.
TEST(LinkClientConnect, FailsWithoutAServer) {
    WindowQueue window;
    const int port = testing::closed_port();
    LinkClient client(window.poster(), loopback_link_options());
    EXPECT_FALSE(client.connect(port, "127.0.0.1", [](const LinkClientEvent&) {}));
    EXPECT_FALSE(client.connect(70000, "127.0.0.1", [](const LinkClientEvent&) {}));
    EXPECT_FALSE(client.connect(port, "", [](const LinkClientEvent&) {}));
    EXPECT_FALSE(client.is_connected());
}

// stop must return within two seconds, give each connected client one connection_lost and post no
// server event of its own.
TEST_F(LinkServerClientTest, StoppingClosesEveryConnectionPromptlyWithoutServerEvents) {
    LinkClient a(window.poster(), loopback_link_options());
    LinkClient b(window.poster(), loopback_link_options());
    ASSERT_TRUE(connect(a));
    wait_for_connection();
    ASSERT_TRUE(connect(b));
    wait_for_connection();
    const std::size_t events_before = server_events.size();

    const auto started = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_FALSE(server.is_running());

    // Waiting for exactly two client events relies on each of the two clients getting one.
    ASSERT_TRUE(window.run_until([&] { return client_events.size() == 2; }));
    for (const auto& e : client_events) EXPECT_EQ(e.kind, LinkClientEventKind::connection_lost);
    EXPECT_FALSE(a.is_connected());
    EXPECT_EQ(server_events.size(), events_before);
}

TEST_F(LinkServerClientTest, EventsNotYetHandledWhenStoppedAreDropped) {
    LinkClient client(window.poster(), loopback_link_options());
    ASSERT_TRUE(connect(client));
    wait_for_connection();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(client.send("late " + std::to_string(i)));
    // Let the messages reach the server's thread without running its events.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The sleep lets the server's thread post data events the queue has not run; stop must discard
    // them, so run_pending adds nothing.
    const std::size_t before = server_events.size();
    server.stop();
    window.run_pending();
    EXPECT_EQ(server_events.size(), before);
}

// A client's own disconnect raises disconnected on the server only; afterwards the handle has no
// address and the client count is back to 0.
TEST_F(LinkServerClientTest, ClientLeavingRaisesDisconnected) {
    LinkClient client(window.poster(), loopback_link_options());
    ASSERT_TRUE(connect(client));
    const LinkHandle handle = wait_for_connection();
    client.disconnect();
    ASSERT_TRUE(
        window.run_until([&] { return count_server(LinkServerEventKind::disconnected) == 1; }));
    EXPECT_EQ(server_events.back().handle, handle);
    EXPECT_EQ(server.client_count(), 0u);
    EXPECT_EQ(server.client_address(handle), "");
    EXPECT_TRUE(client_events.empty());  // a disconnect by our own hand raises nothing
}

// The 50000-byte message, the last message and connection_lost make the three client events; send
// is refused as soon as close_when_sent is accepted.
TEST_F(LinkServerClientTest, CloseWhenSentDeliversTheLastMessageThenCloses) {
    LinkClient client(window.poster(), loopback_link_options());
    ASSERT_TRUE(connect(client));
    const LinkHandle handle = wait_for_connection();
    // The length argument makes the payload the single zero byte; the literal alone would stop at
    // the NUL.
    const Bytes last = build_link_message("卸载", Bytes("\0", 1));
    ASSERT_TRUE(server.send(handle, Bytes(50000, 'w')));
    ASSERT_TRUE(server.send(handle, last));
    ASSERT_TRUE(server.close_when_sent(handle));
    EXPECT_FALSE(server.send(handle, "too late"));
    ASSERT_TRUE(window.run_until([&] {
        return client_events.size() == 3 && count_server(LinkServerEventKind::disconnected) == 1;
    }));
    EXPECT_EQ(client_events[1].data, last);
    EXPECT_EQ(client_events[2].kind, LinkClientEventKind::connection_lost);
}

// After a normal "hi" message, the server sends a hand-built chunk whose middle 32-bit field is
// zero; the client must deliver "hi", then report connection_lost and close its socket.
TEST(LinkClientWire, EmptyEnvelopeFromTheServerEndsTheLink) {
    WindowQueue window;
    int port = 0;
    RawSocket listener = RawSocket::listen_any(port);
    LinkClient client(window.poster(), loopback_link_options());
    std::vector<LinkClientEvent> events;
    ASSERT_TRUE(
        client.connect(port, "127.0.0.1", [&](const LinkClientEvent& e) { events.push_back(e); }));
    RawSocket server = listener.accept_one();
    const Bytes unit = "<Msg0001>0</Msg0001>";
    Bytes chunk = "EMSG0001";
    // Each value is written low byte first: the unit is 20 bytes long, so its fields come out as
    // 0x14 0x00 0x00 0x00.
    for (std::uint32_t v : {std::uint32_t(unit.size()), 0u, std::uint32_t(unit.size())}) {
        for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    ASSERT_TRUE(
        server.write_all(frame_link_message(LinkMessageId::from_counter(6), "hi") + chunk + unit));
    ASSERT_TRUE(window.run_until([&] { return events.size() == 2; }));
    EXPECT_EQ(events[0].data, "hi");
    EXPECT_EQ(events[1].kind, LinkClientEventKind::connection_lost);
    EXPECT_FALSE(client.is_connected());
    EXPECT_TRUE(server.peer_closed());
}

// The sleep gives the client's thread time to post the data event; disconnect must drop it before
// the queue runs it, so handled stays 0.
TEST(LinkClientWire, DisconnectDropsEventsNotYetHandled) {
    WindowQueue window;
    int port = 0;
    RawSocket listener = RawSocket::listen_any(port);
    LinkClient client(window.poster(), loopback_link_options());
    int handled = 0;
    ASSERT_TRUE(client.connect(port, "127.0.0.1", [&](const LinkClientEvent&) { ++handled; }));
    RawSocket server = listener.accept_one();
    ASSERT_TRUE(server.write_all(frame_link_message(LinkMessageId::from_counter(6), "queued")));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client.disconnect();
    window.run_pending();
    EXPECT_EQ(handled, 0);
}

// The fixture's server is stopped and replaced by one with a 200 ms stall limit that records into
// the same events vector; port is updated so connect() reaches it.
TEST_F(LinkServerClientTest, PeerThatStopsReadingDoesNotHoldUpOthers) {
    LinkOptions options = loopback_link_options();
    options.stall_limit = std::chrono::milliseconds(200);
    server.stop();
    LinkServer quick(window.poster(), options);
    ASSERT_TRUE(quick.start(0, [this](const LinkServerEvent& e) { server_events.push_back(e); }));
    port = quick.port();

    RawSocket stalled = RawSocket::connect_to(port);
    const LinkHandle stalled_handle = wait_for_connection();
    LinkClient reader(window.poster(), loopback_link_options());
    ASSERT_TRUE(connect(reader));
    const LinkHandle reader_handle = wait_for_connection();

    // Far more than the socket buffers hold; the stalled peer never reads.
    // (Once the stall limit passes, the server may give the peer up and refuse more.)
    for (int i = 0; i < 4; ++i) quick.send(stalled_handle, Bytes(4 * 1024 * 1024, 's'));
    // All 20 reader messages must arrive while the stalled peer's 16 MiB sits unread, so one slow
    // peer does not block the others.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(quick.send(reader_handle, "tick " + std::to_string(i)));
    ASSERT_TRUE(window.run_until([&] { return client_events.size() == 20; }));
    EXPECT_EQ(client_events.back().data, "tick 19");
}

// Both ends get a 16 KiB limit on unhandled event bytes and each message is about 4 KB (for i =
// 199 it is "199" plus 4000 bytes, 4003), so 200 of them far exceed it and reading must pause and
// resume without loss.
TEST(LinkBackPressure, ReadingPausesWhileTheWindowThreadIsBehindAndResumesIntact) {
    WindowQueue window;
    LinkOptions options = loopback_link_options();
    options.max_pending_event_bytes = 16 * 1024;  // a few messages' worth
    std::vector<LinkServerEvent> at_server;
    std::vector<LinkClientEvent> at_client;
    LinkServer server(window.poster(), options);
    ASSERT_TRUE(server.start(0, [&](const LinkServerEvent& e) { at_server.push_back(e); }));
    LinkClient client(window.poster(), options);
    // Reached by name too, as a listener may type it.
    ASSERT_TRUE(client.connect(server.port(), "localhost",
                               [&](const LinkClientEvent& e) { at_client.push_back(e); }));
    // The first server event is the connection's connected event, whose handle the sends below
    // use.
    ASSERT_TRUE(window.run_until([&] { return !at_server.empty(); }));
    const LinkHandle handle = at_server.front().handle;

    std::vector<Bytes> sent;
    for (int i = 0; i < 200; ++i) {
        sent.push_back(std::to_string(i) + Bytes(4000, static_cast<char>('a' + i % 26)));
        ASSERT_TRUE(client.send(sent.back()));
        ASSERT_TRUE(server.send(handle, sent.back()));
    }
    // Both link threads stop reading once their share of unhandled events is full.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // at_server ends with 201 events because index 0 is that connected event, hence the i + 1
    // below.
    ASSERT_TRUE(
        window.run_until([&] { return at_server.size() == 201 && at_client.size() == 200; }));
    for (std::size_t i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(at_server[i + 1].data, sent[i]) << i;
        ASSERT_EQ(at_client[i].data, sent[i]) << i;
    }
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// connect_async reports its outcome through the queue before any event from the link; the server
// sends only after the connection is seen, so "event" must follow "connected".
TEST_F(LinkServerClientTest, ConnectingWithoutWaitingReportsFirstThenCarriesEvents) {
    LinkClient client(window.poster(), loopback_link_options());
    std::vector<std::string> seen;
    client.connect_async(
        port, "127.0.0.1", [&](const LinkClientEvent&) { seen.push_back("event"); },
        [&](bool ok, const std::string&) { seen.push_back(ok ? "connected" : "failed"); });
    const LinkHandle handle = wait_for_connection();
    ASSERT_TRUE(server.send(handle, build_link_message("聊天时间获取", "1")));
    ASSERT_TRUE(window.run_until([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"connected", "event"}));
    EXPECT_TRUE(client.is_connected());
    EXPECT_TRUE(client.send(build_link_message("聊天时间", "1")));
}

// Failures arrive through the queue rather than as a return value: the refused attempt's text
// starts with the strerror text for ECONNREFUSED, and the bad port gets the fixed message checked
// below.
TEST(LinkClientConnectAsync, ReportsAFailureWithoutAServerOrWithABadPort) {
    WindowQueue window;
    const int port = testing::closed_port();
    LinkClient client(window.poster(), loopback_link_options());
    std::vector<bool> outcomes;
    std::vector<std::string> failures;
    const auto done = [&](bool ok, const std::string& failure) {
        outcomes.push_back(ok);
        failures.push_back(failure);
    };
    client.connect_async(
        port, "127.0.0.1", [](const LinkClientEvent&) {}, done);
    ASSERT_TRUE(window.run_until([&] { return outcomes.size() == 1; }));
    client.connect_async(
        70000, "127.0.0.1", [](const LinkClientEvent&) {}, done);
    ASSERT_TRUE(window.run_until([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes, (std::vector<bool>{false, false}));
    EXPECT_TRUE(failures[0].starts_with(std::strerror(ECONNREFUSED))) << failures[0];
    EXPECT_EQ(failures[1], "端口70000无效（应为1到65535）");
    EXPECT_FALSE(client.is_connected());
}

// disconnect right after connect_async drops the attempt, so no outcome callback runs at all.
TEST_F(LinkServerClientTest, ADisconnectBeforeTheOutcomeDropsTheAttempt) {
    LinkClient client(window.poster(), loopback_link_options());
    int outcomes = 0;
    client.connect_async(
        port, "127.0.0.1", [](const LinkClientEvent&) {},
        [&](bool, const std::string&) { ++outcomes; });
    client.disconnect();
    // Whatever the link's thread managed to post before it ended is dropped.
    window.run_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    // The timed run_until overload just runs the queue for 200 ms, giving any stray outcome the
    // chance to show up.
    EXPECT_EQ(outcomes, 0);
    EXPECT_FALSE(client.is_connected());
}

}  // namespace
}  // namespace quarvel

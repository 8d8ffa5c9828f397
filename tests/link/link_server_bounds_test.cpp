// What the server link spends on peers that never join, that open many connections, that run
// it out of descriptors, or that never read: each is bounded per peer, in total and in time,
// and the peers that play along go on being served. Every bound is narrowed here through the
// options, on 127.0.0.1 and 127.0.0.2 (every 127/8 address reaches the loopback).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/raw_socket.h"
#include "tests/fakes/window_queue.h"
#include "tests/fakes/wire_bytes.h"
#include "toolkit/link/link_framing.h"
#include "toolkit/link/link_server.h"

namespace quarvel {
namespace {

using std::chrono::milliseconds;
using testing::loopback_link_options;
using testing::RawSocket;
using testing::WindowQueue;

// A peer on the loopback from the address given.
RawSocket connect_from(const char* source, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return RawSocket();
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return RawSocket();
    }
    return RawSocket(fd);
}

// Sets the soft open-file limit for the test and puts the old one back after it.
class OpenFileLimit {
  public:
    explicit OpenFileLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &before_);
        rlimit lowered = before_;
        lowered.rlim_cur = std::min(soft, before_.rlim_max);
        ok_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~OpenFileLimit() { setrlimit(RLIMIT_NOFILE, &before_); }
    bool ok() const { return ok_; }

  private:
    rlimit before_{};
    bool ok_ = false;
};

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

class LinkServerBoundsTest : public ::testing::Test {
  protected:
    void start(LinkOptions options) {
        server = std::make_unique<LinkServer>(window.poster(), std::move(options));
        ASSERT_TRUE(server->start(0, [this](const LinkServerEvent& e) { events.push_back(e); }));
    }

    std::size_t count(LinkServerEventKind kind) const {
        std::size_t n = 0;
        for (const auto& e : events) n += e.kind == kind;
        return n;
    }
    std::vector<LinkServerEvent> of_kind(LinkServerEventKind kind) const {
        std::vector<LinkServerEvent> out;
        for (const auto& e : events) {
            if (e.kind == kind) out.push_back(e);
        }
        return out;
    }
    bool disconnected(LinkHandle handle) const {
        for (const auto& e : events) {
            if (e.kind == LinkServerEventKind::disconnected && e.handle == handle) return true;
        }
        return false;
    }
    // The handle of the connection made next.
    LinkHandle next_connection() {
        const std::size_t before = count(LinkServerEventKind::connected);
        EXPECT_TRUE(
            window.run_until([&] { return count(LinkServerEventKind::connected) > before; }));
        return of_kind(LinkServerEventKind::connected).back().handle;
    }
    bool has_data(LinkHandle handle, std::string_view payload) const {
        for (const auto& e : events) {
            if (e.kind == LinkServerEventKind::data && e.handle == handle && e.data == payload)
                return true;
        }
        return false;
    }
    // A peer the service has let join.
    RawSocket joined_peer(LinkHandle& handle) {
        RawSocket peer = RawSocket::connect_to(server->port());
        handle = next_connection();
        EXPECT_TRUE(server->mark_joined(handle));
        return peer;
    }
    // The peer's message reaches the server as a data event.
    bool heard(const RawSocket& peer, LinkHandle handle, std::string_view payload) {
        if (!peer.write_all(frame_link_message(LinkMessageId::from_counter(11), payload)))
            return false;
        return window.run_until([&] { return has_data(handle, payload); });
    }

    WindowQueue window;  // outlives the server below
    std::vector<LinkServerEvent> events;
    std::unique_ptr<LinkServer> server;
};

TEST_F(LinkServerBoundsTest, AConnectionThatNeverJoinsIsClosedAtTheJoinLimitAndAJoinedOneStays) {
    LinkOptions options = loopback_link_options();
    options.join_time_limit = milliseconds(300);
    start(options);
    RawSocket idle = RawSocket::connect_to(server->port());
    const LinkHandle idle_handle = next_connection();
    LinkHandle joined_handle = 0;
    RawSocket joined = joined_peer(joined_handle);

    ASSERT_TRUE(window.run_until([&] { return disconnected(idle_handle); }));
    EXPECT_TRUE(idle.peer_closed());
    // Well past the limit for the joined one too: it stays, and is heard.
    window.run_until(std::chrono::steady_clock::now() + milliseconds(700));
    EXPECT_FALSE(disconnected(joined_handle));
    EXPECT_TRUE(heard(joined, joined_handle, "still here"));
    EXPECT_EQ(server->client_count(), 1u);
}

TEST_F(LinkServerBoundsTest, ConnectionsBeyondTheBoundsAreClosedAtOnceAndToldOncePerBurst) {
    LinkOptions options = loopback_link_options();
    options.max_connections_per_address = 3;
    options.max_connections = 5;
    // Wide enough that the refusals of this test are one burst however slow the machine.
    options.refusal_quiet = milliseconds(1500);
    start(options);
    EXPECT_EQ(server->connection_limit(), 5u);

    std::vector<RawSocket> first;
    std::vector<LinkHandle> first_handles;
    for (int i = 0; i < 3; ++i) {
        first.push_back(connect_from("127.0.0.1", server->port()));
        first_handles.push_back(next_connection());
    }
    std::vector<RawSocket> refused;
    for (int i = 0; i < 3; ++i) refused.push_back(connect_from("127.0.0.1", server->port()));
    std::vector<RawSocket> second;
    for (int i = 0; i < 2; ++i) {
        second.push_back(connect_from("127.0.0.2", server->port()));
        next_connection();
    }
    refused.push_back(connect_from("127.0.0.2", server->port()));
    // Each refused peer is closed at once; the service never hears of it.
    for (const RawSocket& peer : refused) {
        ASSERT_TRUE(peer.valid());
        EXPECT_TRUE(peer.peer_closed());
    }
    ASSERT_TRUE(window.run_until([&] { return count(LinkServerEventKind::refused) == 2; }));
    EXPECT_EQ(count(LinkServerEventKind::connected), 5u);
    EXPECT_EQ(server->client_count(), 5u);
    for (const LinkServerEvent& e : of_kind(LinkServerEventKind::refused)) {
        if (e.refusal == LinkRefusal::per_address) {
            EXPECT_EQ(e.refused, 3u);
            EXPECT_EQ(e.bound, 3u);
            EXPECT_EQ(e.address, "127.0.0.1");
        } else {
            EXPECT_EQ(e.refusal, LinkRefusal::total);
            EXPECT_EQ(e.refused, 1u);
            EXPECT_EQ(e.bound, 5u);
        }
    }
    // The ones taken are served; once one of them goes, its address may connect again.
    EXPECT_TRUE(heard(second[0], of_kind(LinkServerEventKind::connected)[3].handle, "served"));
    first[0].reset();
    ASSERT_TRUE(window.run_until([&] { return disconnected(first_handles[0]); }));
    RawSocket again = connect_from("127.0.0.1", server->port());
    EXPECT_TRUE(heard(again, next_connection(), "back"));
    EXPECT_EQ(count(LinkServerEventKind::refused), 2u);
}

TEST_F(LinkServerBoundsTest, TheTotalBoundLeavesTheReservedDescriptorsFree) {
    const OpenFileLimit limit(600);
    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    if (!limit.ok() || now.rlim_cur != 600) GTEST_SKIP() << "the open-file limit cannot be set";
    LinkOptions options = loopback_link_options();
    options.descriptor_reserve = 256;
    start(options);
    EXPECT_EQ(server->connection_limit(), 600u - 256u);
    server->stop();
    // Below twice the reserve, half of what there is.
    options.descriptor_reserve = 400;
    start(options);
    EXPECT_EQ(server->connection_limit(), 300u);
}

TEST_F(LinkServerBoundsTest, OutOfDescriptorsNewConnectionsAreShedAndServedAgainOnceThereAreSome) {
    LinkOptions options = loopback_link_options();
    options.refusal_quiet = milliseconds(200);
    start(options);
    LinkHandle joined_handle = 0;
    RawSocket joined = joined_peer(joined_handle);
    ASSERT_TRUE(heard(joined, joined_handle, "before"));

    {
        // Every descriptor the limit allows is taken but one, which the next peer takes: the
        // server has none left to accept it with. The test does nothing else meanwhile (the
        // sanitizers' own checks want descriptors too).
        const OpenFileLimit limit(open_descriptors() + 64);
        ASSERT_TRUE(limit.ok());
        std::vector<int> taken;
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
        const int error = errno;
        close(taken.back());
        taken.pop_back();
        RawSocket shed = RawSocket::connect_to(server->port());
        const bool connected = shed.valid();
        const bool closed_at_once = connected && shed.peer_closed();
        shed.reset();
        for (int fd : taken) close(fd);
        ASSERT_EQ(error, EMFILE);
        ASSERT_TRUE(connected);
        EXPECT_TRUE(closed_at_once);
    }
    // The server went on: the peer already there is heard and answered, the shed one was
    // told of, and a new one is served.
    EXPECT_TRUE(heard(joined, joined_handle, "after"));
    EXPECT_TRUE(server->send(joined_handle, "answer"));
    const std::string answer = frame_link_message(LinkMessageId::from_counter(6), "answer");
    EXPECT_EQ(joined.read_bytes(answer.size()), answer);
    ASSERT_TRUE(window.run_until([&] { return count(LinkServerEventKind::refused) > 0; }));
    EXPECT_EQ(of_kind(LinkServerEventKind::refused)[0].refusal, LinkRefusal::descriptors);
    EXPECT_EQ(count(LinkServerEventKind::connected), 1u);
    RawSocket later = RawSocket::connect_to(server->port());
    EXPECT_TRUE(heard(later, next_connection(), "in again"));
}

TEST_F(LinkServerBoundsTest, APeerThatDoesNotReadIsDroppedOnceItsQueuePassesTheBound) {
    LinkOptions options = loopback_link_options();
    options.max_queued_bytes = 512 * 1024;
    start(options);
    RawSocket stalled = RawSocket::connect_to(server->port());
    const LinkHandle handle = next_connection();
    // Far more than the socket buffers hold, a message at a time, each numbered. The first is
    // in the peer's socket whole before the rest come, so that what the peer finds is never
    // nothing, however late the link's thread got to write.
    const std::string filler(64 * 1024, 'q');
    const auto numbered = [&](int n) { return std::to_string(n) + ":" + filler; };
    ASSERT_TRUE(server->send(handle, numbered(0)));
    const std::size_t first_size =
        frame_link_message(LinkMessageId::from_counter(1), numbered(0)).size();
    const auto first_arrived = [&] {
        int waiting = 0;
        return ioctl(stalled.fd(), FIONREAD, &waiting) == 0 &&
               static_cast<std::size_t>(waiting) >= first_size;
    };
    for (int i = 0; i < 10000 && !first_arrived(); ++i)
        std::this_thread::sleep_for(milliseconds(1));
    ASSERT_TRUE(first_arrived());
    int sent = 1;
    for (; sent < 1000 && server->send(handle, numbered(sent)); ++sent) {
    }
    ASSERT_TRUE(window.run_until([&] { return disconnected(handle); }));
    EXPECT_FALSE(server->send(handle, "after"));
    EXPECT_LT(sent, 1000);

    // What did reach the peer is every message from the first on, whole and in order, and
    // then the end: nothing was left out in the middle.
    LinkReceiver receiver(LinkSide::client);
    std::vector<LinkReceived> got;
    for (std::string bytes; !(bytes = stalled.read_bytes(65536, milliseconds(5000))).empty();) {
        if (!receiver.feed(bytes, got)) break;
    }
    ASSERT_FALSE(got.empty());
    ASSERT_LE(got.size(), static_cast<std::size_t>(sent));
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i].payload, numbered(static_cast<int>(i))) << i;
}

}  // namespace
}  // namespace quarvel

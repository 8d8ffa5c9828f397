#pragma once
// Inside the link server: the state its public calls and its I/O threads
// share, and what each of them may touch.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "toolkit/link/link_framing.h"
#include "toolkit/link/link_io.h"
#include "toolkit/link/link_memory.h"
#include "toolkit/link/link_server.h"

namespace quarvel::link_server_detail {

using Clock = std::chrono::steady_clock;

// What one queued message costs besides its shared frames.
inline constexpr std::size_t kQueuedMessageCost = sizeof(link_io::OutMessage) + 32;
// What one event waiting for the window thread costs besides its bytes.
inline constexpr std::size_t kPendingEventCost = 256;
// What one read may add to the bytes held: the read and one step of growth.
inline constexpr std::int64_t kReadReserve =
    static_cast<std::int64_t>(kLinkReadSize + kLinkGrowthStepMax);

struct IoThread;

struct Connection {
    LinkHandle handle = 0;
    int fd = -1;
    std::string address;
    std::uint32_t address_key = 0;  // the IPv4 address, for the count per address
    IoThread* owner = nullptr;
    std::shared_ptr<link_io::WakeFd> owner_wake;
    Clock::time_point accepted_at;

    // Guarded by Impl::mutex.
    std::vector<link_io::OutMessage> incoming;
    bool open = true;    // false once its disconnection is decided
    bool evict = false;  // chosen to close for the memory budget
    bool dirty = false;  // on its thread's list of work
    // Set under Impl::mutex, read without it.
    std::atomic<bool> closing{false};  // to close once everything is written
    // Wire bytes queued or being written; its thread takes off what it writes.
    std::atomic<std::size_t> queued_bytes{0};

    // Shared with the events waiting for the window thread and the budget.
    std::atomic<std::size_t> pending_event_bytes{0};
    std::atomic<std::size_t> pending_events{0};
    std::atomic<bool> read_paused{false};
    std::atomic<std::size_t> receive_held{0};
    std::atomic<std::size_t> message_limit{kLinkEnvelopeMax};
    std::atomic<bool> joined{false};

    // Its I/O thread's alone.
    LinkReceiver receiver{LinkSide::server};
    link_io::FrameWriter writer;
    bool adopted = false;
    bool retired = false;
    Clock::time_point last_read;
    bool write_blocked = false;
    Clock::time_point blocked_since;
    bool draining = false;
    Clock::time_point drain_deadline;
    bool partial = false;  // part of a message is held
    Clock::time_point partial_since;
    std::uint64_t messages_ended = 0;
    std::uint32_t mask = 0;
    // Why reading is paused.
    bool wait_backlog = false;  // the window thread is behind with it
    bool wait_limit = false;    // a large message before joining: the window thread may mark it
    bool wait_memory = false;   // the memory budget is spent
};

struct IoThread {
    int index = 0;
    int epoll_fd = -1;
    std::shared_ptr<link_io::WakeFd> wake;
    std::thread thread;

    // Guarded by Impl::mutex: connections handed over and connections with work.
    std::vector<std::shared_ptr<Connection>> adopted;
    std::vector<std::shared_ptr<Connection>> dirty;

    // The thread's own.
    std::unordered_map<LinkHandle, std::shared_ptr<Connection>> connections;
    std::vector<std::shared_ptr<Connection>> paused;
    // What one pass takes over, kept with their room from pass to pass: the lists of work,
    // and empty queues of a few messages' room, given to connections in exchange for the
    // queues taken from them, so that queueing a message seldom allocates.
    std::vector<std::shared_ptr<Connection>> taking_adopted;
    std::vector<std::shared_ptr<Connection>> taking_dirty;
    std::vector<std::vector<link_io::OutMessage>> taking_queues;
    std::vector<char> taking_evict;
    std::vector<std::vector<link_io::OutMessage>> spare_queues;
    // Messages written in this pass, taken off the shared memory count at its end.
    std::size_t written_messages = 0;
};

// What an event waiting for the window thread may still touch after the
// server has been stopped or destroyed.
struct Session {
    std::atomic<bool> active{true};
    LinkServerHandler handler;
    std::size_t resume_below = 0;
};

// An event of the connection, for the window thread.
inline LinkServerEvent connection_event(LinkServerEventKind kind, const Connection& c,
                                        Bytes data = {}) {
    LinkServerEvent event;
    event.kind = kind;
    event.handle = c.handle;
    event.address = c.address;
    event.data = std::move(data);
    return event;
}

// Connections refused for one reason since the burst began (the accepting thread's own).
struct RefusalBurst {
    std::size_t count = 0;
    std::string first_address;
    Clock::time_point began;
    Clock::time_point last;
};

}  // namespace quarvel::link_server_detail

namespace quarvel {

struct LinkServer::Impl {
    using Connection = link_server_detail::Connection;
    using IoThread = link_server_detail::IoThread;
    using ConnectionPtr = std::shared_ptr<Connection>;
    using Wakes = std::vector<std::shared_ptr<link_io::WakeFd>>;

    WindowPoster poster;
    LinkOptions options;
    std::shared_ptr<link_io::LinkMemory> memory = std::make_shared<link_io::LinkMemory>();

    mutable std::mutex mutex;
    std::unordered_map<LinkHandle, ConnectionPtr> connections;
    std::shared_ptr<link_server_detail::Session> session;
    std::size_t evicting = 0;  // connections chosen for the budget and not yet closed
    // How the last pick went: what was held and needed then, and how much
    // more than the need the next pick takes.
    std::int64_t relief_held_before = 0;
    std::int64_t relief_need = 0;
    std::int64_t relief_factor = 1;

    // Sockets open (accepted and not yet closed, those closing included), in all and per
    // address (guarded by mutex), and the most taken at once.
    std::size_t open_sockets = 0;
    std::unordered_map<std::uint32_t, std::size_t> open_per_address;
    std::atomic<std::size_t> connection_limit{0};

    std::vector<std::unique_ptr<IoThread>> threads;
    // A broadcast's holders of its frames, one per I/O thread (guarded by mutex).
    std::vector<std::shared_ptr<const link_io::SharedFrames>> frame_holders;
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};
    std::atomic<int> bound_port{0};
    int listen_fd = -1;
    int start_error = 0;  // errno of the last failed start, 0 after one that worked

    // The accepting thread's alone.
    std::size_t next_owner = 0;
    bool listen_paused = false;
    link_server_detail::Clock::time_point listen_retry_at;
    // A descriptor held in reserve: out of descriptors, it is let go to accept a connection and
    // close it, so the backlog does not fill with connections nobody takes.
    int spare_fd = -1;
    std::array<link_server_detail::RefusalBurst, 3> refusals;

    Impl(WindowPoster p, LinkOptions o) : poster(std::move(p)), options(std::move(o)) {}

    // Reading stops above the read limit, so that one more read cannot pass
    // the budget; above the relief threshold, which stays below the read
    // limit, the connections holding the most are closed down to the target.
    std::int64_t budget() const { return static_cast<std::int64_t>(options.memory_budget); }
    std::int64_t read_limit() const { return budget() - link_server_detail::kReadReserve; }
    std::int64_t relief_threshold() const {
        return std::max(budget() / 4, std::min(budget() / 4 * 3,
                                               budget() - 2 * link_server_detail::kReadReserve));
    }
    std::int64_t relief_target() const { return relief_threshold() / 3 * 2; }

    // Shared by the public calls and the threads (link_server.cpp).
    std::shared_ptr<link_io::WakeFd> mark_dirty(const ConnectionPtr& c);
    void relieve_memory_locked(Wakes& wakes);
    void maybe_relieve();
    void post(const ConnectionPtr& c, LinkServerEvent event);
    void post_refusal(LinkServerEvent event);
    void retire(const ConnectionPtr& c, bool raise_event);
    void discard_queues(Connection& c);

    // The I/O threads (link_server_io.cpp).
    void run(IoThread& t);
    void accept_clients(IoThread& t);
    void take_work(IoThread& t);
    void adopt(IoThread& t, const ConnectionPtr& c);
    void service(IoThread& t, const ConnectionPtr& c, bool evict);
    bool read_from(IoThread& t, const ConnectionPtr& c);
    bool consume(IoThread& t, const ConnectionPtr& c, std::string_view bytes);
    void flush(IoThread& t, const ConnectionPtr& c);
    void pause_reading(IoThread& t, const ConnectionPtr& c);
    void resume_paused(IoThread& t);
    void check_timers(IoThread& t, link_server_detail::Clock::time_point now);
    void begin_drain(IoThread& t, const ConnectionPtr& c);
    void close_connection(IoThread& t, const ConnectionPtr& c, bool raise_event);
    void set_mask(IoThread& t, Connection& c, std::uint32_t mask);
    void update_receive_held(Connection& c);
    void release_written(Connection& c, const link_io::Released& released);
    void settle_written(IoThread& t);
    void close_socket(Connection& c);
    bool shed_connection();
    void note_refusal(LinkRefusal why, const std::string& address);
    void report_refusals(link_server_detail::Clock::time_point now, bool all);
    std::size_t refusal_bound(LinkRefusal why) const;
};

}  // namespace quarvel

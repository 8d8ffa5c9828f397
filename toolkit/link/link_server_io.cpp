// The link server's I/O threads: each waits on its own connections, reads and
// reassembles what they send, writes what is queued for them, and keeps the
// time limits. The first one also accepts and hands new connections round.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <thread>

#include "toolkit/link/link_server_impl.h"

namespace quarvel {

namespace {

using link_server_detail::Clock;
using link_server_detail::Connection;
using link_server_detail::IoThread;
using link_server_detail::kQueuedMessageCost;

// Handles count up over the whole run, across restarts of the service.
std::atomic<LinkHandle> g_next_handle{1};

constexpr std::uint64_t kListenTag = ~std::uint64_t{0};
constexpr std::uint64_t kWakeTag = ~std::uint64_t{0} - 1;
// Reads per readiness report, so one busy peer cannot starve the others.
constexpr int kReadsPerTurn = 8;
// After running out of descriptors, accepting pauses this long instead of spinning.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
// How long a connection closed after its last message is kept half-open so
// the peer can read the end before the socket goes.
constexpr auto kDrainLimit = std::chrono::seconds(5);
// How often a thread with connections waiting on the budget looks again.
constexpr auto kBudgetRecheck = std::chrono::milliseconds(10);
// Refusals that go on without a pause are told this often.
constexpr auto kRefusalReportMax = std::chrono::seconds(60);

}  // namespace

void LinkServer::Impl::run(IoThread& t) {
    const std::string name = "link-io-" + std::to_string(t.index);
    pthread_setname_np(pthread_self(), name.c_str());
    std::array<epoll_event, 64> events;
    const auto shortest =
        std::min({options.stall_limit, options.message_time_limit, options.join_time_limit});
    const auto check_every = std::clamp<Clock::duration>(
        shortest / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
    auto next_check = Clock::now() + check_every;
    while (!stopping.load()) {
        auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(next_check - Clock::now());
        if (!t.paused.empty()) wait = std::min<std::chrono::milliseconds>(wait, kBudgetRecheck);
        if (t.index == 0) {
            for (const auto& burst : refusals) {
                if (burst.count > 0) wait = std::min(wait, options.refusal_quiet);
            }
        }
        const int timeout = static_cast<int>(std::max<std::int64_t>(0, wait.count()) + 1);
        const int n =
            epoll_wait(t.epoll_fd, events.data(), static_cast<int>(events.size()), timeout);
        if (n < 0 && errno != EINTR) break;
        bool woken = false;
        for (int i = 0; i < n; ++i) {
            const std::uint64_t tag = events[i].data.u64;
            if (tag == kListenTag) {
                accept_clients(t);
            } else if (tag == kWakeTag) {
                t.wake->drain();
                woken = true;
            } else {
                auto it = t.connections.find(static_cast<LinkHandle>(tag));
                if (it == t.connections.end()) continue;
                const ConnectionPtr c = it->second;
                const std::uint32_t ev = events[i].events;
                if ((ev & (EPOLLIN | EPOLLERR | EPOLLHUP | EPOLLRDHUP)) && !read_from(t, c))
                    continue;
                if (ev & EPOLLOUT) flush(t, c);
            }
        }
        if (woken && options.write_gather.count() > 0 && !stopping.load()) {
            // Woken for new work: what else is queued right behind it (the other messages of
            // a clock's tick) goes out in the same write to each connection, one send and
            // one wake-up of the peer instead of several.
            std::this_thread::sleep_for(options.write_gather);
        }
        take_work(t);
        settle_written(t);
        resume_paused(t);
        const auto now = Clock::now();
        if (now >= next_check) {
            check_timers(t, now);
            next_check = now + check_every;
        }
        if (t.index == 0) report_refusals(now, false);
        if (t.index == 0 && listen_paused && now >= listen_retry_at) {
            if (spare_fd < 0) spare_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            epoll_event lev{};
            lev.events = EPOLLIN;
            lev.data.u64 = kListenTag;
            epoll_ctl(t.epoll_fd, EPOLL_CTL_MOD, listen_fd, &lev);
            listen_paused = false;
        }
    }
    settle_written(t);
    if (t.index == 0) report_refusals(Clock::now(), true);
    // Stopping: every connection goes without an event.
    for (auto& [handle, c] : t.connections) {
        close_socket(*c);
        release_written(*c, c->writer.clear());
        c->receiver.release_all();
        update_receive_held(*c);
        std::lock_guard lock(mutex);
        c->open = false;
        discard_queues(*c);
    }
    t.connections.clear();
    t.paused.clear();
}

void LinkServer::Impl::accept_clients(IoThread& t) {
    for (;;) {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        int fd = accept4(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len,
                         SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            if ((errno == EMFILE || errno == ENFILE) && shed_connection()) continue;
            // Out of memory, or of descriptors with none in reserve: the pending connection
            // stays in the backlog; try again shortly rather than spin on it.
            epoll_event lev{};
            lev.data.u64 = kListenTag;
            epoll_ctl(t.epoll_fd, EPOLL_CTL_MOD, listen_fd, &lev);
            listen_paused = true;
            listen_retry_at = Clock::now() + kAcceptRetry;
            return;
        }
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
        const std::uint32_t key = addr.sin_addr.s_addr;
        std::optional<LinkRefusal> refused;
        {
            std::lock_guard lock(mutex);
            std::size_t& from_address = open_per_address[key];
            if (open_sockets >= connection_limit.load()) {
                refused = LinkRefusal::total;
            } else if (from_address >= options.max_connections_per_address) {
                refused = LinkRefusal::per_address;
            } else {
                ++open_sockets;
                ++from_address;
            }
            if (from_address == 0) open_per_address.erase(key);
        }
        if (refused) {
            close(fd);
            note_refusal(*refused, text);
            continue;
        }
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);

        auto c = std::make_shared<Connection>();
        c->handle = g_next_handle.fetch_add(1);
        c->fd = fd;
        c->address = text;
        c->address_key = key;
        c->owner = threads[next_owner++ % threads.size()].get();
        c->owner_wake = c->owner->wake;
        c->message_limit = std::min(options.unjoined_message_limit, kLinkEnvelopeMax);
        c->accepted_at = Clock::now();
        c->last_read = c->accepted_at;
        c->writer.number_messages();
        {
            std::lock_guard lock(mutex);
            connections[c->handle] = c;
        }
        // Posted before its thread may read: the connected event comes first.
        post(c, connection_event(LinkServerEventKind::connected, *c));
        bool first;
        {
            std::lock_guard lock(mutex);
            c->owner->adopted.push_back(c);
            first = c->owner->adopted.size() == 1;
        }
        if (first && c->owner != &t) c->owner->wake->signal();
    }
}

// Out of descriptors: the one in reserve is let go to take the next connection off the backlog
// and close it at once, so that it is refused rather than left waiting there, and is taken
// back. False when there is none to let go, or it cannot be taken back.
bool LinkServer::Impl::shed_connection() {
    if (spare_fd < 0) return false;
    close(spare_fd);
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    const int fd = accept4(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
        note_refusal(LinkRefusal::descriptors, text);
    }
    spare_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    return fd >= 0 && spare_fd >= 0;
}

void LinkServer::Impl::note_refusal(LinkRefusal why, const std::string& address) {
    link_server_detail::RefusalBurst& burst = refusals[static_cast<std::size_t>(why)];
    const auto now = Clock::now();
    if (burst.count == 0) {
        burst.began = now;
        burst.first_address = address;
    }
    ++burst.count;
    burst.last = now;
}

std::size_t LinkServer::Impl::refusal_bound(LinkRefusal why) const {
    switch (why) {
        case LinkRefusal::per_address:
            return options.max_connections_per_address;
        case LinkRefusal::total:
            return connection_limit.load();
        case LinkRefusal::descriptors:
            break;
    }
    return 0;
}

// One event per burst of refusals, once it has ended (or has gone on for a while), never one
// per connection: a peer opening thousands must not flood the operator's log.
void LinkServer::Impl::report_refusals(Clock::time_point now, bool all) {
    for (std::size_t i = 0; i < refusals.size(); ++i) {
        link_server_detail::RefusalBurst& burst = refusals[i];
        if (burst.count == 0) continue;
        if (!all && now - burst.last < options.refusal_quiet &&
            now - burst.began < kRefusalReportMax)
            continue;
        LinkServerEvent event;
        event.kind = LinkServerEventKind::refused;
        event.address = burst.first_address;
        event.refusal = static_cast<LinkRefusal>(i);
        event.refused = burst.count;
        event.bound = refusal_bound(event.refusal);
        burst = {};
        post_refusal(std::move(event));
    }
}

void LinkServer::Impl::take_work(IoThread& t) {
    // Each queue is taken whole and replaced by an empty one of a few messages' room, so it
    // starts small again rather than keeping the room of its longest burst for the rest of
    // the connection.
    constexpr std::size_t kSpareRoom = 8;
    std::vector<ConnectionPtr>& adopted = t.taking_adopted;
    std::vector<ConnectionPtr>& dirty = t.taking_dirty;
    std::vector<std::vector<link_io::OutMessage>>& taken = t.taking_queues;
    std::vector<char>& evict = t.taking_evict;
    {
        std::lock_guard lock(mutex);
        if (t.adopted.empty() && t.dirty.empty()) return;
        adopted.swap(t.adopted);
        dirty.swap(t.dirty);
        if (taken.size() < dirty.size()) taken.resize(dirty.size());
        evict.resize(dirty.size());
        for (std::size_t i = 0; i < dirty.size(); ++i) {
            dirty[i]->dirty = false;
            if (!t.spare_queues.empty()) {
                taken[i].swap(t.spare_queues.back());
                t.spare_queues.pop_back();
            }
            taken[i].swap(dirty[i]->incoming);
            evict[i] = dirty[i]->evict;
        }
    }
    // The messages go into their writers before anything is served: a connection taken up
    // in this same pass is served by its adoption, and a close asked for after a send must
    // find that send in the writer, not in a queue taken out of the connection's sight.
    for (std::size_t i = 0; i < dirty.size(); ++i) {
        const ConnectionPtr& c = dirty[i];
        for (link_io::OutMessage& m : taken[i]) c->writer.push(std::move(m));
        taken[i].clear();
        if (taken[i].capacity() > 0 && taken[i].capacity() <= kSpareRoom) {
            t.spare_queues.push_back(std::move(taken[i]));
        }
        taken[i] = {};
    }
    for (auto& c : adopted) adopt(t, c);
    adopted.clear();
    for (std::size_t i = 0; i < dirty.size(); ++i) {
        // One not yet taken up is served when it is.
        if (dirty[i]->adopted) service(t, dirty[i], evict[i] != 0);
    }
    dirty.clear();
}

void LinkServer::Impl::adopt(IoThread& t, const ConnectionPtr& c) {
    c->adopted = true;
    c->mask = EPOLLIN | EPOLLRDHUP;
    epoll_event cev{};
    cev.events = c->mask;
    cev.data.u64 = static_cast<std::uint64_t>(c->handle);
    if (epoll_ctl(t.epoll_fd, EPOLL_CTL_ADD, c->fd, &cev) != 0) {
        close_socket(*c);
        release_written(*c, c->writer.clear());
        retire(c, true);
        return;
    }
    t.connections[c->handle] = c;
    bool evict;
    {
        std::lock_guard lock(mutex);
        evict = c->evict;
    }
    service(t, c, evict);
}

void LinkServer::Impl::service(IoThread& t, const ConnectionPtr& c, bool evict) {
    if (t.connections.count(c->handle) == 0 || c->draining) return;
    if (evict) {
        close_connection(t, c, true);
        return;
    }
    if (!c->write_blocked) flush(t, c);
}

bool LinkServer::Impl::read_from(IoThread& t, const ConnectionPtr& c) {
    char buffer[kLinkReadSize];
    for (int turn = 0; turn < kReadsPerTurn; ++turn) {
        if (!c->draining && memory->held() > read_limit()) {
            // Nothing more comes in until the budget has room again.
            c->wait_memory = true;
            pause_reading(t, c);
            maybe_relieve();
            return true;
        }
        ssize_t n = recv(c->fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            close_connection(t, c, true);
            return false;
        }
        if (n == 0) {
            close_connection(t, c, true);
            return false;
        }
        if (c->draining) continue;  // the peer is on its way out; nothing it says matters now
        c->last_read = Clock::now();
        if (!consume(t, c, std::string_view(buffer, static_cast<std::size_t>(n)))) return false;
        if (c->read_paused.load()) return true;
    }
    return true;
}

// Feeds received bytes to the connection's receiver and hands on what they
// complete. Returns false when that closed the connection.
bool LinkServer::Impl::consume(IoThread& t, const ConnectionPtr& c, std::string_view bytes) {
    const std::size_t limit = c->message_limit.load();
    c->receiver.set_message_limit(limit);
    std::vector<LinkReceived> received;
    const bool alive = c->receiver.feed(bytes, received);
    update_receive_held(*c);
    for (LinkReceived& r : received) {
        post(c, connection_event(LinkServerEventKind::data, *c, std::move(r.payload)));
    }
    if (!alive) {
        close_connection(t, c, true);
        return false;
    }

    // The time limit runs from the first byte of the message held now.
    if (!c->receiver.holds_partial()) {
        c->partial = false;
    } else if (!c->partial || c->receiver.messages_ended() != c->messages_ended) {
        c->partial = true;
        c->partial_since = Clock::now();
    }
    c->messages_ended = c->receiver.messages_ended();

    if (c->receiver.stopped_at_limit()) {
        // A large message from a connection not marked joined. Its join may
        // still be waiting for the window thread: decide once that has
        // handled everything this connection sent before.
        if (c->pending_events.load() > 0) {
            c->wait_limit = true;
            pause_reading(t, c);
        } else if (c->message_limit.load() > limit) {
            return consume(t, c, {});
        } else {
            close_connection(t, c, true);
            return false;
        }
    }
    if (c->pending_event_bytes.load() > options.max_pending_event_bytes) {
        // The window thread is behind with this peer: stop reading it until
        // it catches up, and let TCP hold the peer back.
        c->wait_backlog = true;
        pause_reading(t, c);
    }
    if (memory->held() > relief_threshold()) maybe_relieve();
    return true;
}

void LinkServer::Impl::pause_reading(IoThread& t, const ConnectionPtr& c) {
    if (c->read_paused.load()) return;
    c->read_paused = true;
    set_mask(t, *c, c->mask & ~(EPOLLIN | EPOLLRDHUP));
    t.paused.push_back(c);
}

void LinkServer::Impl::resume_paused(IoThread& t) {
    if (t.paused.empty()) return;
    std::vector<ConnectionPtr> waiting;
    std::vector<ConnectionPtr> ready;
    const std::size_t resume_below = options.max_pending_event_bytes / 2;
    for (auto& c : t.paused) {
        if (t.connections.count(c->handle) == 0) continue;
        const bool still = (c->wait_backlog && c->pending_event_bytes.load() > resume_below) ||
                           (c->wait_memory && memory->held() > relief_threshold()) ||
                           (c->wait_limit && c->pending_events.load() > 0);
        (still ? waiting : ready).push_back(c);
    }
    t.paused.swap(waiting);
    for (auto& c : ready) {
        const bool at_limit = c->wait_limit;
        c->wait_backlog = c->wait_memory = c->wait_limit = false;
        c->read_paused = false;
        set_mask(t, *c, c->mask | EPOLLIN | EPOLLRDHUP);
        // Time spent held back by us does not count against the peer.
        if (c->partial) c->partial_since = Clock::now();
        if (at_limit) consume(t, c, {});
    }
}

void LinkServer::Impl::flush(IoThread& t, const ConnectionPtr& c) {
    if (t.connections.count(c->handle) == 0 || c->draining) return;
    const std::size_t before = c->writer.written_total();
    link_io::Released released;
    const auto result = c->writer.write(c->fd, released);
    // The shared count is settled once per pass (settle_written).
    c->queued_bytes -= released.bytes;
    t.written_messages += released.messages;
    switch (result) {
        case link_io::FrameWriter::Result::drained: {
            if (c->write_blocked) {
                c->write_blocked = false;
                set_mask(t, *c, c->mask & ~EPOLLOUT);
            }
            bool close_now = false;
            if (c->closing.load()) {
                std::lock_guard lock(mutex);
                close_now = c->incoming.empty();
            }
            if (close_now) begin_drain(t, c);
            break;
        }
        case link_io::FrameWriter::Result::blocked:
            if (!c->write_blocked) {
                c->write_blocked = true;
                c->blocked_since = Clock::now();
                set_mask(t, *c, c->mask | EPOLLOUT);
            } else if (c->writer.written_total() != before) {
                c->blocked_since = Clock::now();
            }
            break;
        case link_io::FrameWriter::Result::failed:
            close_connection(t, c, true);
            break;
    }
}

void LinkServer::Impl::check_timers(IoThread& t, Clock::time_point now) {
    std::vector<ConnectionPtr> all;
    all.reserve(t.connections.size());
    for (auto& [handle, c] : t.connections) all.push_back(c);
    for (auto& c : all) {
        if (c->draining) {
            if (now >= c->drain_deadline) close_connection(t, c, false);
            continue;
        }
        if (c->receiver.has_incomplete_chunk() && now - c->last_read >= options.stall_limit) {
            c->receiver.on_read_stall();
            update_receive_held(*c);
            if (!c->receiver.holds_partial()) c->partial = false;
        }
        if (!c->joined.load() && now - c->accepted_at >= options.join_time_limit &&
            c->pending_events.load() == 0) {
            // Never joined: a descriptor held for nothing. Not while its messages still wait
            // for the window thread, where a join may be.
            close_connection(t, c, true);
            continue;
        }
        if (c->partial && !c->read_paused.load() &&
            now - c->partial_since >= options.message_time_limit) {
            // A message kept unfinished this long is holding memory, not arriving.
            close_connection(t, c, true);
            continue;
        }
        if (c->write_blocked && now - c->blocked_since >= options.stall_limit) {
            link_io::Released released;
            const bool cut = c->writer.abandon_current(released);
            release_written(*c, released);
            if (cut) {
                // Half a chunk is on the wire: the peer could never find the
                // next chunk header, so the connection cannot carry on.
                close_connection(t, c, true);
                continue;
            }
            c->blocked_since = now;
            if (c->writer.empty()) {
                c->write_blocked = false;
                set_mask(t, *c, c->mask & ~EPOLLOUT);
            }
        }
    }
    if (t.index == 0) maybe_relieve();
}

void LinkServer::Impl::begin_drain(IoThread& t, const ConnectionPtr& c) {
    // Everything is written: for the service the connection is gone now,
    // whatever the peer does. The socket stays half-closed a little longer,
    // reading and dropping what the peer still sends, so that closing it does
    // not reset the connection while the last message is still on its way.
    shutdown(c->fd, SHUT_WR);
    c->draining = true;
    c->drain_deadline = Clock::now() + std::min<Clock::duration>(kDrainLimit, options.stall_limit);
    c->partial = false;
    c->receiver.release_all();
    update_receive_held(*c);
    if (c->read_paused.load()) {
        c->read_paused = false;
        c->wait_backlog = c->wait_memory = c->wait_limit = false;
        set_mask(t, *c, c->mask | EPOLLIN | EPOLLRDHUP);
    }
    retire(c, true);
}

void LinkServer::Impl::close_connection(IoThread& t, const ConnectionPtr& c, bool raise_event) {
    if (t.connections.erase(c->handle) == 0) return;
    epoll_ctl(t.epoll_fd, EPOLL_CTL_DEL, c->fd, nullptr);
    close_socket(*c);
    release_written(*c, c->writer.clear());
    c->receiver.release_all();
    update_receive_held(*c);
    retire(c, raise_event);
}

void LinkServer::Impl::set_mask(IoThread& t, Connection& c, std::uint32_t mask) {
    if (mask == c.mask) return;
    c.mask = mask;
    epoll_event ev{};
    ev.events = mask;
    ev.data.u64 = static_cast<std::uint64_t>(c.handle);
    epoll_ctl(t.epoll_fd, EPOLL_CTL_MOD, c.fd, &ev);
}

void LinkServer::Impl::close_socket(Connection& c) {
    if (c.fd < 0) return;
    close(c.fd);
    c.fd = -1;
    std::lock_guard lock(mutex);
    if (open_sockets > 0) --open_sockets;
    auto it = open_per_address.find(c.address_key);
    if (it != open_per_address.end() && --it->second == 0) open_per_address.erase(it);
}

void LinkServer::Impl::update_receive_held(Connection& c) {
    const std::size_t now_held = c.receiver.held_bytes();
    const std::size_t before = c.receive_held.exchange(now_held);
    if (now_held > before) memory->add(now_held - before);
    if (now_held < before) memory->sub(before - now_held);
}

void LinkServer::Impl::settle_written(IoThread& t) {
    if (t.written_messages == 0) return;
    memory->sub(t.written_messages * kQueuedMessageCost);
    t.written_messages = 0;
}

void LinkServer::Impl::release_written(Connection& c, const link_io::Released& released) {
    if (released.messages == 0) return;
    memory->sub(released.messages * kQueuedMessageCost);
    c.queued_bytes -= released.bytes;
}

}  // namespace quarvel

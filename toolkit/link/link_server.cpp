#include "toolkit/link/link_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "toolkit/link/link_framing.h"
#include "toolkit/link/link_io.h"

namespace quarvel {

namespace {

using Clock = std::chrono::steady_clock;

// Handles count up over the whole run, across restarts of the service.
std::atomic<LinkHandle> g_next_handle{1};

constexpr std::uint64_t kListenTag = ~std::uint64_t{0};
constexpr std::uint64_t kWakeTag = ~std::uint64_t{0} - 1;
constexpr int kListenBacklog = 10;
// Reads per readiness report, so one busy peer cannot starve the others.
constexpr int kReadsPerTurn = 8;
// After running out of descriptors, accepting pauses this long instead of spinning.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
// How long a connection closed after its last message waits for the peer to go.
constexpr auto kDrainLimit = std::chrono::seconds(5);

struct Connection {
    LinkHandle handle = 0;
    int fd = -1;
    std::string address;

    // Guarded by Impl::mutex.
    LinkServerIdSequence ids;
    std::deque<Bytes> incoming;
    std::size_t queued_bytes = 0;
    bool open = true;
    bool closing = false;
    bool dirty = false;

    // The I/O thread's alone.
    LinkReceiver receiver{LinkSide::server};
    link_io::FrameWriter writer;
    Clock::time_point last_read;
    bool write_blocked = false;
    Clock::time_point blocked_since;
    bool draining = false;
    Clock::time_point drain_deadline;
    std::uint32_t mask = 0;

    // Shared with events waiting for the window thread.
    std::atomic<std::size_t> pending_event_bytes{0};
    std::atomic<bool> read_paused{false};
};

// What an event waiting for the window thread may still touch after the
// server has been stopped or destroyed.
struct Session {
    std::atomic<bool> active{true};
    LinkServerHandler handler;
    std::shared_ptr<link_io::WakeFd> wake;
    std::size_t resume_below = 0;
};

}  // namespace

struct LinkServer::Impl {
    WindowPoster poster;
    LinkOptions options;

    mutable std::mutex mutex;
    std::unordered_map<LinkHandle, std::shared_ptr<Connection>> connections;
    std::vector<std::shared_ptr<Connection>> dirty;
    std::shared_ptr<Session> session;
    std::shared_ptr<link_io::WakeFd> wake;

    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};
    std::atomic<int> bound_port{0};
    int listen_fd = -1;
    int epoll_fd = -1;

    // The I/O thread's alone.
    std::unordered_map<LinkHandle, std::shared_ptr<Connection>> io_connections;
    std::vector<std::shared_ptr<Connection>> paused;
    bool listen_paused = false;
    Clock::time_point listen_retry_at;

    Impl(WindowPoster p, LinkOptions o) : poster(std::move(p)), options(std::move(o)) {}

    void run();
    void accept_clients();
    bool read_from(const std::shared_ptr<Connection>& c);
    void flush(const std::shared_ptr<Connection>& c);
    std::shared_ptr<link_io::WakeFd> mark_dirty(const std::shared_ptr<Connection>& c);
    void take_dirty();
    void resume_paused();
    void check_stalls(Clock::time_point now);
    void begin_drain(const std::shared_ptr<Connection>& c);
    void close_connection(const std::shared_ptr<Connection>& c, bool raise_event);
    void set_mask(Connection& c, std::uint32_t mask);
    void post(const std::shared_ptr<Connection>& c, LinkServerEvent event);
};

LinkServer::LinkServer(WindowPoster poster, LinkOptions options)
    : impl_(std::make_unique<Impl>(std::move(poster), std::move(options))) {}

LinkServer::~LinkServer() {
    stop();
}

bool LinkServer::start(int port, LinkServerHandler handler) {
    Impl& d = *impl_;
    if (port < 0 || port > 65535 || d.running.load()) return false;

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, d.options.bind_address.c_str(), &addr.sin_addr) != 1) return false;

    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd, kListenBacklog) != 0) {
        close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

    auto wake = std::make_shared<link_io::WakeFd>();
    int ep = epoll_create1(EPOLL_CLOEXEC);
    epoll_event lev{};
    lev.events = EPOLLIN;
    lev.data.u64 = kListenTag;
    epoll_event wev{};
    wev.events = EPOLLIN;
    wev.data.u64 = kWakeTag;
    if (!wake->valid() || ep < 0 || epoll_ctl(ep, EPOLL_CTL_ADD, fd, &lev) != 0 ||
        epoll_ctl(ep, EPOLL_CTL_ADD, wake->fd(), &wev) != 0) {
        if (ep >= 0) close(ep);
        close(fd);
        return false;
    }

    auto session = std::make_shared<Session>();
    session->handler = std::move(handler);
    session->wake = wake;
    session->resume_below = d.options.max_pending_event_bytes / 2;
    {
        std::lock_guard lock(d.mutex);
        d.session = session;
        d.wake = wake;
    }
    d.listen_fd = fd;
    d.epoll_fd = ep;
    d.listen_paused = false;
    d.bound_port = ntohs(addr.sin_port);
    d.stopping = false;
    d.running = true;
    d.thread = std::thread([&d] { d.run(); });
    return true;
}

void LinkServer::stop() {
    Impl& d = *impl_;
    if (!d.running.load()) return;
    std::shared_ptr<link_io::WakeFd> wake;
    {
        std::lock_guard lock(d.mutex);
        d.session->active = false;
        wake = d.wake;
    }
    d.stopping = true;
    wake->signal();
    d.thread.join();
    close(d.listen_fd);
    close(d.epoll_fd);
    d.listen_fd = d.epoll_fd = -1;
    std::lock_guard lock(d.mutex);
    d.connections.clear();
    d.dirty.clear();
    d.session.reset();
    d.wake.reset();
    d.bound_port = 0;
    d.running = false;
}

bool LinkServer::is_running() const {
    return impl_->running.load();
}

int LinkServer::port() const {
    return impl_->bound_port.load();
}

bool LinkServer::send(LinkHandle handle, std::string_view message) {
    Impl& d = *impl_;
    // An envelope larger than any receiver accepts would only be thrown away there.
    if (message.empty() || message.size() > kLinkEnvelopeMax - 32) return false;
    // Framed outside the lock; the connection's ID is stamped in under it.
    Bytes frames = frame_link_message(LinkMessageId{}, message);
    std::shared_ptr<link_io::WakeFd> wake;
    {
        std::lock_guard lock(d.mutex);
        if (!d.running.load()) return false;
        auto it = d.connections.find(handle);
        if (it == d.connections.end()) return false;
        Connection& c = *it->second;
        if (!c.open || c.closing) return false;
        if (c.queued_bytes + frames.size() > d.options.max_queued_bytes) return false;
        restamp_link_frames(frames, c.ids.next());
        c.queued_bytes += frames.size();
        c.incoming.push_back(std::move(frames));
        wake = d.mark_dirty(it->second);
    }
    if (wake) wake->signal();
    return true;
}

bool LinkServer::close_when_sent(LinkHandle handle) {
    Impl& d = *impl_;
    std::shared_ptr<link_io::WakeFd> wake;
    {
        std::lock_guard lock(d.mutex);
        if (!d.running.load()) return false;
        auto it = d.connections.find(handle);
        if (it == d.connections.end() || !it->second->open) return false;
        Connection& c = *it->second;
        c.closing = true;
        wake = d.mark_dirty(it->second);
    }
    if (wake) wake->signal();
    return true;
}

std::string LinkServer::client_address(LinkHandle handle) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->connections.find(handle);
    return it == impl_->connections.end() ? std::string() : it->second->address;
}

std::size_t LinkServer::client_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connections.size();
}

void LinkServer::Impl::run() {
    pthread_setname_np(pthread_self(), "link-server");
    std::array<epoll_event, 64> events;
    const auto check_every = std::clamp<Clock::duration>(
        options.stall_limit / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
    auto next_check = Clock::now() + check_every;
    while (!stopping.load()) {
        auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(next_check - Clock::now());
        int timeout = static_cast<int>(std::max<std::int64_t>(0, wait.count()) + 1);
        int n = epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), timeout);
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            const std::uint64_t tag = events[i].data.u64;
            if (tag == kListenTag) {
                accept_clients();
            } else if (tag == kWakeTag) {
                wake->drain();
            } else {
                auto it = io_connections.find(static_cast<LinkHandle>(tag));
                if (it == io_connections.end()) continue;
                std::shared_ptr<Connection> c = it->second;
                const std::uint32_t ev = events[i].events;
                if ((ev & (EPOLLIN | EPOLLERR | EPOLLHUP | EPOLLRDHUP)) && !read_from(c)) continue;
                if (ev & EPOLLOUT) flush(c);
            }
        }
        take_dirty();
        resume_paused();
        const auto now = Clock::now();
        if (now >= next_check) {
            check_stalls(now);
            next_check = now + check_every;
        }
        if (listen_paused && now >= listen_retry_at) {
            epoll_event lev{};
            lev.events = EPOLLIN;
            lev.data.u64 = kListenTag;
            epoll_ctl(epoll_fd, EPOLL_CTL_MOD, listen_fd, &lev);
            listen_paused = false;
        }
    }
    // Stopping: every connection goes without an event.
    for (auto& [handle, c] : io_connections) {
        close(c->fd);
        std::lock_guard lock(mutex);
        c->open = false;
        c->incoming.clear();
        c->queued_bytes = 0;
    }
    io_connections.clear();
    paused.clear();
}

void LinkServer::Impl::accept_clients() {
    for (;;) {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        int fd = accept4(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len,
                         SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            // Out of descriptors or memory: the pending connection stays in the
            // backlog; try again shortly rather than spin on it.
            epoll_event lev{};
            lev.data.u64 = kListenTag;
            epoll_ctl(epoll_fd, EPOLL_CTL_MOD, listen_fd, &lev);
            listen_paused = true;
            listen_retry_at = Clock::now() + kAcceptRetry;
            return;
        }
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);

        auto c = std::make_shared<Connection>();
        c->handle = g_next_handle.fetch_add(1);
        c->fd = fd;
        c->address = text;
        c->last_read = Clock::now();
        c->mask = EPOLLIN | EPOLLRDHUP;
        epoll_event cev{};
        cev.events = c->mask;
        cev.data.u64 = static_cast<std::uint64_t>(c->handle);
        if (epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &cev) != 0) {
            close(fd);
            continue;
        }
        {
            std::lock_guard lock(mutex);
            connections[c->handle] = c;
        }
        io_connections[c->handle] = c;
        post(c, {LinkServerEventKind::connected, c->handle, c->address, {}});
    }
}

bool LinkServer::Impl::read_from(const std::shared_ptr<Connection>& c) {
    char buffer[kLinkReadSize];
    std::vector<LinkReceived> received;
    for (int turn = 0; turn < kReadsPerTurn; ++turn) {
        ssize_t n = recv(c->fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            close_connection(c, true);
            return false;
        }
        if (n == 0) {
            close_connection(c, true);
            return false;
        }
        if (c->draining) continue;  // the peer is on its way out; nothing it says matters now
        c->last_read = Clock::now();
        received.clear();
        const bool alive =
            c->receiver.feed(std::string_view(buffer, static_cast<std::size_t>(n)), received);
        for (LinkReceived& r : received) {
            post(c, {LinkServerEventKind::data, c->handle, c->address, std::move(r.payload)});
        }
        if (!alive) {
            close_connection(c, true);
            return false;
        }
        if (c->pending_event_bytes.load() > options.max_pending_event_bytes) {
            // The window thread is behind with this peer: stop reading it until
            // it catches up, and let TCP hold the peer back.
            c->read_paused = true;
            set_mask(*c, c->mask & ~(EPOLLIN | EPOLLRDHUP));
            paused.push_back(c);
            return true;
        }
    }
    return true;
}

void LinkServer::Impl::resume_paused() {
    if (paused.empty()) return;
    auto still =
        std::remove_if(paused.begin(), paused.end(), [&](const std::shared_ptr<Connection>& c) {
            if (io_connections.count(c->handle) == 0) return true;
            if (c->pending_event_bytes.load() > options.max_pending_event_bytes / 2) return false;
            c->read_paused = false;
            set_mask(*c, c->mask | EPOLLIN | EPOLLRDHUP);
            return true;
        });
    paused.erase(still, paused.end());
}

void LinkServer::Impl::flush(const std::shared_ptr<Connection>& c) {
    if (io_connections.count(c->handle) == 0 || c->draining) return;
    const std::size_t before = c->writer.written_total();
    std::size_t released = 0;
    const auto result = c->writer.write(c->fd, released);
    if (released > 0) {
        std::lock_guard lock(mutex);
        c->queued_bytes -= released;
    }
    switch (result) {
        case link_io::FrameWriter::Result::drained: {
            if (c->write_blocked) {
                c->write_blocked = false;
                set_mask(*c, c->mask & ~EPOLLOUT);
            }
            bool close_now;
            {
                std::lock_guard lock(mutex);
                close_now = c->closing && c->incoming.empty();
            }
            if (close_now) begin_drain(c);
            break;
        }
        case link_io::FrameWriter::Result::blocked:
            if (!c->write_blocked) {
                c->write_blocked = true;
                c->blocked_since = Clock::now();
                set_mask(*c, c->mask | EPOLLOUT);
            } else if (c->writer.written_total() != before) {
                c->blocked_since = Clock::now();
            }
            break;
        case link_io::FrameWriter::Result::failed:
            close_connection(c, true);
            break;
    }
}

// Under the mutex: hands the connection to the I/O thread's next pass. Returns the wake
// handle to signal once the lock is released, or null when a pass is already due.
std::shared_ptr<link_io::WakeFd> LinkServer::Impl::mark_dirty(
    const std::shared_ptr<Connection>& c) {
    if (c->dirty) return nullptr;
    c->dirty = true;
    dirty.push_back(c);
    return dirty.size() == 1 ? wake : nullptr;
}

void LinkServer::Impl::take_dirty() {
    std::vector<std::shared_ptr<Connection>> list;
    {
        std::lock_guard lock(mutex);
        list.swap(dirty);
        for (auto& c : list) {
            c->dirty = false;
            for (Bytes& frames : c->incoming) c->writer.push(std::move(frames));
            c->incoming.clear();
        }
    }
    for (auto& c : list) {
        if (!c->write_blocked) flush(c);
    }
}

void LinkServer::Impl::check_stalls(Clock::time_point now) {
    std::vector<std::shared_ptr<Connection>> all;
    all.reserve(io_connections.size());
    for (auto& [handle, c] : io_connections) all.push_back(c);
    for (auto& c : all) {
        if (c->draining) {
            if (now >= c->drain_deadline) close_connection(c, true);
            continue;
        }
        if (c->receiver.has_incomplete_chunk() && now - c->last_read >= options.stall_limit) {
            c->receiver.on_read_stall();
        }
        if (c->write_blocked && now - c->blocked_since >= options.stall_limit) {
            std::size_t released = 0;
            const bool cut = c->writer.abandon_current(released);
            {
                std::lock_guard lock(mutex);
                c->queued_bytes -= released;
            }
            if (cut) {
                // Half a chunk is on the wire: the peer could never find the
                // next chunk header, so the connection cannot carry on.
                close_connection(c, true);
                continue;
            }
            c->blocked_since = now;
            if (c->writer.empty()) {
                c->write_blocked = false;
                set_mask(*c, c->mask & ~EPOLLOUT);
            }
        }
    }
}

void LinkServer::Impl::begin_drain(const std::shared_ptr<Connection>& c) {
    // Half-close so everything written reaches the peer before the socket
    // goes; reading on until the peer closes avoids a reset that could
    // throw away the last message in flight.
    shutdown(c->fd, SHUT_WR);
    c->draining = true;
    c->drain_deadline = Clock::now() + std::min<Clock::duration>(kDrainLimit, options.stall_limit);
}

void LinkServer::Impl::close_connection(const std::shared_ptr<Connection>& c, bool raise_event) {
    if (io_connections.erase(c->handle) == 0) return;
    epoll_ctl(epoll_fd, EPOLL_CTL_DEL, c->fd, nullptr);
    close(c->fd);
    c->writer.clear();
    {
        std::lock_guard lock(mutex);
        c->open = false;
        c->incoming.clear();
        c->queued_bytes = 0;
        connections.erase(c->handle);
    }
    if (raise_event) post(c, {LinkServerEventKind::disconnected, c->handle, c->address, {}});
}

void LinkServer::Impl::set_mask(Connection& c, std::uint32_t mask) {
    if (mask == c.mask) return;
    c.mask = mask;
    epoll_event ev{};
    ev.events = mask;
    ev.data.u64 = static_cast<std::uint64_t>(c.handle);
    epoll_ctl(epoll_fd, EPOLL_CTL_MOD, c.fd, &ev);
}

void LinkServer::Impl::post(const std::shared_ptr<Connection>& c, LinkServerEvent event) {
    const std::size_t bytes = event.data.size();
    c->pending_event_bytes += bytes;
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(mutex);
        s = session;
    }
    if (!s) return;
    poster([s, c, bytes, event = std::move(event)] {
        if (s->active.load()) s->handler(event);
        const std::size_t left = c->pending_event_bytes.fetch_sub(bytes) - bytes;
        if (c->read_paused.load() && left <= s->resume_below) s->wake->signal();
    });
}

}  // namespace quarvel

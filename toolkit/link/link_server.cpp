#include "toolkit/link/link_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <thread>

#include "toolkit/link/link_server_impl.h"

namespace quarvel {

namespace {

using link_server_detail::Connection;
using link_server_detail::IoThread;
using link_server_detail::kPendingEventCost;
using link_server_detail::kQueuedMessageCost;
using link_server_detail::Session;

constexpr std::uint64_t kListenTag = ~std::uint64_t{0};
constexpr std::uint64_t kWakeTag = ~std::uint64_t{0} - 1;
// Closing a connection that holds less than this frees too little to be worth it.
constexpr std::size_t kSmallestVictim = 16 * 1024;

int io_thread_count(int wanted) {
    if (wanted > 0) return wanted;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores / 2, 2, 4);
}

// The longest accept queue the system allows: a crowd connecting at once waits in it rather
// than having its handshakes dropped and retried a second later.
int listen_backlog() {
    std::ifstream in("/proc/sys/net/core/somaxconn");
    long value = 0;
    if (in >> value && value > 0) return static_cast<int>(std::min<long>(value, 65535));
    return SOMAXCONN;
}

// The connections the open-file limit has room for beside the descriptors kept for the rest
// of the program: running out would fail whatever needs one next (a worker's wake-up pipe, a
// web request, a file), not only the next connection.
std::size_t connections_within_descriptors(const LinkOptions& o) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return o.max_connections;
    const auto open_files = static_cast<std::size_t>(limit.rlim_cur);
    const std::size_t room =
        open_files > 2 * o.descriptor_reserve ? open_files - o.descriptor_reserve : open_files / 2;
    return std::min(o.max_connections, room);
}

}  // namespace

LinkServer::LinkServer(WindowPoster poster, LinkOptions options)
    : impl_(std::make_unique<Impl>(std::move(poster), std::move(options))) {}

LinkServer::~LinkServer() {
    stop();
}

bool LinkServer::start(int port, LinkServerHandler handler) {
    Impl& d = *impl_;
    if (d.running.load()) {
        d.start_error = EALREADY;
        return false;
    }
    // The operator is told why the service did not start, so every way out keeps errno.
    const auto fail = [&d](int error) {
        d.start_error = error;
        return false;
    };
    if (port < 0 || port > 65535) return fail(EINVAL);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, d.options.bind_address.c_str(), &addr.sin_addr) != 1)
        return fail(EINVAL);

    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(errno);
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd, listen_backlog()) != 0) {
        const int error = errno;
        close(fd);
        return fail(error);
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

    std::vector<std::unique_ptr<IoThread>> threads;
    bool ready = true;
    int thread_error = 0;
    for (int i = 0; i < io_thread_count(d.options.io_threads) && ready; ++i) {
        auto t = std::make_unique<IoThread>();
        t->index = i;
        t->wake = std::make_shared<link_io::WakeFd>();
        t->epoll_fd = epoll_create1(EPOLL_CLOEXEC);
        epoll_event wev{};
        wev.events = EPOLLIN;
        wev.data.u64 = kWakeTag;
        ready = t->wake->valid() && t->epoll_fd >= 0 &&
                epoll_ctl(t->epoll_fd, EPOLL_CTL_ADD, t->wake->fd(), &wev) == 0;
        if (!ready) thread_error = errno;
        if (ready && i == 0) {
            // The first thread also accepts, and hands connections round.
            epoll_event lev{};
            lev.events = EPOLLIN;
            lev.data.u64 = kListenTag;
            ready = epoll_ctl(t->epoll_fd, EPOLL_CTL_ADD, fd, &lev) == 0;
            if (!ready) thread_error = errno;
        }
        threads.push_back(std::move(t));
    }
    if (!ready) {
        for (auto& t : threads) {
            if (t->epoll_fd >= 0) close(t->epoll_fd);
        }
        close(fd);
        return fail(thread_error != 0 ? thread_error : EMFILE);
    }

    auto session = std::make_shared<Session>();
    session->handler = std::move(handler);
    session->resume_below = d.options.max_pending_event_bytes / 2;
    {
        std::lock_guard lock(d.mutex);
        d.session = session;
        d.threads = std::move(threads);
        d.evicting = 0;
        d.open_sockets = 0;
        d.open_per_address.clear();
    }
    d.connection_limit = connections_within_descriptors(d.options);
    d.spare_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    d.refusals = {};
    d.listen_fd = fd;
    d.listen_paused = false;
    d.next_owner = 0;
    d.bound_port = ntohs(addr.sin_port);
    d.stopping = false;
    d.start_error = 0;
    d.running = true;
    for (auto& t : d.threads) {
        IoThread* self = t.get();
        t->thread = std::thread([&d, self] { d.run(*self); });
    }
    return true;
}

void LinkServer::stop() {
    Impl& d = *impl_;
    if (!d.running.load()) return;
    {
        std::lock_guard lock(d.mutex);
        d.session->active = false;
    }
    d.stopping = true;
    for (auto& t : d.threads) t->wake->signal();
    for (auto& t : d.threads) t->thread.join();
    close(d.listen_fd);
    d.listen_fd = -1;
    if (d.spare_fd >= 0) close(d.spare_fd);
    d.spare_fd = -1;

    // Connections accepted but not yet taken up by their thread.
    std::vector<std::shared_ptr<Connection>> untaken;
    {
        std::lock_guard lock(d.mutex);
        for (auto& t : d.threads) {
            untaken.insert(untaken.end(), t->adopted.begin(), t->adopted.end());
            t->adopted.clear();
            t->dirty.clear();
        }
    }
    for (auto& c : untaken) {
        d.close_socket(*c);
        d.release_written(*c, c->writer.clear());
    }
    std::lock_guard lock(d.mutex);
    for (auto& t : d.threads) close(t->epoll_fd);
    for (auto& [handle, c] : d.connections) {
        c->open = false;
        d.discard_queues(*c);
    }
    d.connections.clear();
    d.threads.clear();
    d.session.reset();
    d.evicting = 0;
    d.bound_port = 0;
    d.running = false;
}

bool LinkServer::is_running() const {
    return impl_->running.load();
}

int LinkServer::start_error() const {
    return impl_->start_error;
}

int LinkServer::port() const {
    return impl_->bound_port.load();
}

bool LinkServer::send(LinkHandle handle, std::string_view message, LinkHandle origin) {
    return broadcast(std::span<const LinkHandle>(&handle, 1), message, origin) == 1;
}

LinkServer::Framer LinkServer::framer() const {
    Framer framer;
    framer.memory_ = impl_->memory;
    return framer;
}

LinkFramedMessage LinkServer::Framer::frame(std::string_view message) const {
    // An envelope larger than any receiver accepts would only be thrown away there.
    if (message.empty() || message.size() > kLinkEnvelopeMax - 32) return {};
    return {std::make_shared<const link_io::SharedFrames>(message, memory_)};
}

std::size_t LinkServer::broadcast(std::span<const LinkHandle> handles, std::string_view message,
                                  LinkHandle origin) {
    Impl& d = *impl_;
    if (message.empty() || handles.empty() || !d.running.load()) return 0;
    const auto cost =
        static_cast<std::int64_t>(message.size() + handles.size() * kQueuedMessageCost);
    if (d.memory->held() + cost > d.budget()) {
        d.maybe_relieve();
        return 0;
    }
    // Framed once, outside the lock; each connection's ID goes in as it is written.
    return broadcast(handles, framer().frame(message), origin);
}

std::size_t LinkServer::broadcast(std::span<const LinkHandle> handles,
                                  const LinkFramedMessage& message, LinkHandle origin) {
    Impl& d = *impl_;
    if (message.empty() || handles.empty() || !d.running.load()) return 0;
    if (d.memory->held() + static_cast<std::int64_t>(handles.size() * kQueuedMessageCost) >
        d.budget()) {
        d.maybe_relieve();
        return 0;
    }
    const std::shared_ptr<const link_io::SharedFrames>& frames = message.frames;
    const std::size_t size = frames->bytes.size();
    std::size_t queued = 0;
    Impl::Wakes wakes;
    {
        std::lock_guard lock(d.mutex);
        if (!d.running.load()) return 0;
        // The queues of each I/O thread share the frames through a holder of their own, so
        // that threads letting go of their copies at the same time never count on one
        // counter: a counter several cores change at once costs each of them a cache miss.
        d.frame_holders.assign(d.threads.size(), nullptr);
        for (LinkHandle handle : handles) {
            auto it = d.connections.find(handle);
            if (it == d.connections.end()) continue;
            Connection& c = *it->second;
            if (!c.open || c.closing || c.evict) continue;
            if (c.queued_bytes.load() + size > d.options.max_queued_bytes) {
                // A peer this far behind is not reading: it goes, rather than staying on and
                // missing messages without a word.
                c.evict = true;
                ++d.evicting;
                if (auto wake = d.mark_dirty(it->second)) wakes.push_back(std::move(wake));
                continue;
            }
            std::shared_ptr<const link_io::SharedFrames>& holder =
                d.frame_holders[static_cast<std::size_t>(c.owner->index)];
            if (!holder) {
                holder = std::shared_ptr<const link_io::SharedFrames>(
                    std::make_shared<std::shared_ptr<const link_io::SharedFrames>>(frames),
                    frames.get());
            }
            c.incoming.emplace_back(holder, LinkMessageId{}, origin);
            c.queued_bytes += size;
            if (auto wake = d.mark_dirty(it->second)) wakes.push_back(std::move(wake));
            ++queued;
        }
        // Counted once for all: the count is shared with every I/O thread.
        d.memory->add(queued * kQueuedMessageCost);
        if (d.memory->held() > d.relief_threshold()) d.relieve_memory_locked(wakes);
        d.frame_holders.clear();
    }
    for (auto& wake : wakes) wake->signal();
    return queued;
}

bool LinkServer::close_when_sent(LinkHandle handle) {
    Impl& d = *impl_;
    std::shared_ptr<link_io::WakeFd> wake;
    {
        std::lock_guard lock(d.mutex);
        if (!d.running.load()) return false;
        auto it = d.connections.find(handle);
        if (it == d.connections.end() || !it->second->open) return false;
        it->second->closing = true;
        wake = d.mark_dirty(it->second);
    }
    if (wake) wake->signal();
    return true;
}

bool LinkServer::mark_joined(LinkHandle handle) {
    Impl& d = *impl_;
    std::shared_ptr<link_io::WakeFd> wake;
    {
        std::lock_guard lock(d.mutex);
        auto it = d.connections.find(handle);
        if (it == d.connections.end() || !it->second->open) return false;
        Connection& c = *it->second;
        c.message_limit = kLinkEnvelopeMax;
        c.joined = true;
        // A connection held back at a large message may go on now.
        if (c.read_paused.load()) wake = c.owner_wake;
    }
    if (wake) wake->signal();
    return true;
}

std::string LinkServer::client_address(LinkHandle handle) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->connections.find(handle);
    return it == impl_->connections.end() ? std::string() : it->second->address;
}

std::size_t LinkServer::held_bytes() const {
    return static_cast<std::size_t>(std::max<std::int64_t>(0, impl_->memory->held()));
}

std::size_t LinkServer::client_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connections.size();
}

std::size_t LinkServer::connection_limit() const {
    return impl_->connection_limit.load();
}

// Under the mutex: hands the connection to its thread's next pass. Returns the
// wake handle to signal once the lock is released, or null when a pass is
// already due.
std::shared_ptr<link_io::WakeFd> LinkServer::Impl::mark_dirty(const ConnectionPtr& c) {
    if (c->dirty) return nullptr;
    c->dirty = true;
    c->owner->dirty.push_back(c);
    return c->owner->dirty.size() == 1 ? c->owner->wake : nullptr;
}

// Under the mutex. Picks the connections holding the most, until closing them
// brings the total down to the target, and has their threads close them.
// What waits for the window thread is not theirs to free and is left out. The
// next pick waits until these are closed. Frames shared by several queues go
// only with the last of them, so closing may free less than a connection's
// own count: when a pick freed less than half its need, the next one takes
// twice as much.
void LinkServer::Impl::relieve_memory_locked(Wakes& wakes) {
    if (evicting > 0) return;
    const std::int64_t held = memory->held();
    if (held <= relief_threshold()) {
        relief_need = 0;
        relief_factor = 1;
        return;
    }
    if (relief_need > 0) {
        const bool short_of_need = relief_held_before - held < relief_need / 2;
        relief_factor = short_of_need ? std::min<std::int64_t>(relief_factor * 2, 1 << 20) : 1;
    }
    const std::int64_t need = held - memory->pending() - relief_target();
    relief_need = 0;
    if (need <= 0) return;
    std::vector<std::pair<std::size_t, ConnectionPtr>> holders;
    for (auto& [handle, c] : connections) {
        if (!c->open || c->evict) continue;
        const std::size_t own = c->queued_bytes + c->receive_held.load();
        if (own >= kSmallestVictim) holders.emplace_back(own, c);
    }
    std::sort(holders.begin(), holders.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::int64_t picked = 0;
    for (auto& [own, c] : holders) {
        if (picked >= need * relief_factor) break;
        c->evict = true;
        ++evicting;
        picked += static_cast<std::int64_t>(own);
        if (auto wake = mark_dirty(c)) wakes.push_back(std::move(wake));
    }
    if (evicting > 0) {
        relief_held_before = held;
        relief_need = need;
    }
}

void LinkServer::Impl::maybe_relieve() {
    if (memory->held() <= relief_threshold()) return;
    Wakes wakes;
    {
        std::lock_guard lock(mutex);
        relieve_memory_locked(wakes);
    }
    for (auto& wake : wakes) wake->signal();
}

void LinkServer::Impl::post(const ConnectionPtr& c, LinkServerEvent event) {
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(mutex);
        s = session;
    }
    if (!s) return;
    const std::size_t bytes = event.data.size();
    const std::size_t cost = bytes + kPendingEventCost;
    c->pending_event_bytes += bytes;
    c->pending_events += 1;
    memory->add_pending(cost);
    // The event counts until the handler is done with it, or whatever it handed the event's
    // hold to is.
    event.held = LinkEventHold(
        std::shared_ptr<const void>(nullptr, [s, c, bytes, cost, m = memory](const void*) {
            const std::size_t bytes_left = c->pending_event_bytes.fetch_sub(bytes) - bytes;
            const std::size_t events_left = c->pending_events.fetch_sub(1) - 1;
            m->sub_pending(cost);
            if (c->read_paused.load() && (bytes_left <= s->resume_below || events_left == 0)) {
                c->owner_wake->signal();
            }
        }));
    poster([s, event = std::move(event)]() mutable {
        if (s->active.load()) s->handler(event);
        // Let go here, not whenever the poster drops the task.
        event.held.reset();
        event.data = Bytes();
    });
}

void LinkServer::Impl::post_refusal(LinkServerEvent event) {
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(mutex);
        s = session;
    }
    if (!s) return;
    poster([s, event = std::move(event)]() mutable {
        if (s->active.load()) s->handler(event);
    });
}

// The connection is gone for the service: no longer counted, nothing more
// queued for it, its disconnected event raised when asked for.
void LinkServer::Impl::retire(const ConnectionPtr& c, bool raise_event) {
    if (c->retired) return;
    c->retired = true;
    Wakes wakes;
    {
        std::lock_guard lock(mutex);
        c->open = false;
        discard_queues(*c);
        connections.erase(c->handle);
        if (c->evict) {
            c->evict = false;
            if (--evicting == 0) relieve_memory_locked(wakes);
        }
    }
    for (auto& wake : wakes) wake->signal();
    if (raise_event) post(c, connection_event(LinkServerEventKind::disconnected, *c));
}

// Under the mutex: drops what was queued for the connection and not yet taken up.
void LinkServer::Impl::discard_queues(Connection& c) {
    memory->sub(c.incoming.size() * kQueuedMessageCost);
    std::size_t bytes = 0;
    for (const link_io::OutMessage& m : c.incoming) bytes += m.size();
    c.queued_bytes -= bytes;
    std::vector<link_io::OutMessage>().swap(c.incoming);
}

}  // namespace quarvel

/*
 * Runs the client end of a TCP link over IPv4: it resolves the address, connects with a time-out,
 * then hands the socket to a background thread that polls the socket together with a wake
 * descriptor. send() and the other public calls share the Impl fields `incoming`, `queued_bytes`,
 * `open` and `session` under one mutex. The thread moves queued messages into its own FrameWriter,
 * feeds received bytes to a LinkReceiver, and posts each result to the window thread through the
 * poster. A Session object outlives the link for posted closures, and its byte count lets the
 * thread pause reading while the window thread is behind. connect and connect_async both call
 * disconnect() first, which joins any earlier thread before a new one starts.
 */
#include "toolkit/link/link_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/link/link_framing.h"
#include "toolkit/link/link_io.h"

namespace quarvel {

namespace {

using Clock = std::chrono::steady_clock;

// Caps the recv calls made in one loop pass, so steady inbound traffic still leaves turns for
// writes and stall checks.
constexpr int kReadsPerTurn = 8;

// What an event waiting for the window thread may still touch after the link
// has been closed or destroyed.
struct Session {
    // Cleared by disconnect(); posted closures test it before calling the handler or `done`, so
    // nothing runs for a link that has been closed.
    std::atomic<bool> active{true};
    LinkClientHandler handler;
    // Held by shared_ptr so posted closures can still signal it. It interrupts the thread's poll
    // for new sends, for disconnect and for resuming reads, and it is the abort descriptor while
    // connect_async is connecting.
    std::shared_ptr<link_io::WakeFd> wake;
    // Reads resume once pending bytes fall to this level, set to half of max_pending_event_bytes
    // (for example, 1,000,000 gives 500,000).
    std::size_t resume_below = 0;
    // Bytes of data events that have been posted but not yet handled: raised in post() and lowered
    // inside the posted closure.
    std::atomic<std::size_t> pending_event_bytes{0};
    // Set by the link thread when pending bytes exceed the maximum; while it is set, the socket is
    // not polled for input.
    std::atomic<bool> read_paused{false};
};

// `abort_fd` (when valid) ends the wait early once it becomes readable. On failure `error`
// holds the system's error number, ETIMEDOUT when the time ran out.
int connect_with_timeout(const sockaddr_in& addr, std::chrono::milliseconds timeout,
                         int abort_fd = -1, int* error_out = nullptr) {
    int ignored = 0;
    // `failure` refers to the caller's slot or to a local dummy, so `fail` can always write
    // through it.
    int& failure = error_out ? *error_out : ignored;
    const auto fail = [&failure](int fd, int error) {
        failure = error;
        if (fd >= 0) close(fd);
        return -1;
    };
    // Non-blocking, so connect returns EINPROGRESS and poll bounds the wait.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(-1, errno);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS) return fail(fd, errno);
        // The deadline is fixed once, so retries after EINTR do not stretch the total wait.
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return fail(fd, ETIMEDOUT);
            pollfd p[2] = {{fd, POLLOUT, 0}, {abort_fd, POLLIN, 0}};
            // When `abort_fd` is -1 only the socket entry is passed, because the count is 1.
            int n = poll(p, abort_fd >= 0 ? 2 : 1, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(fd, errno);
            if (n == 0) return fail(fd, ETIMEDOUT);
            // Abort is tested before success, so it wins when both are ready at once.
            if (abort_fd >= 0 && (p[1].revents & POLLIN)) return fail(fd, ECANCELED);
            break;
        }
        int error = 0;
        socklen_t len = sizeof error;
        // Writability only means the attempt has ended; SO_ERROR tells whether it succeeded.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return fail(fd, errno);
        if (error != 0) return fail(fd, error);
    }
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return fd;
}

// The addresses of `host`; none, with `why` saying so, when it has none.
std::vector<sockaddr_in> resolve(int port, const std::string& host, std::string* why = nullptr) {
    std::vector<sockaddr_in> out;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    // A dotted IPv4 literal is used as is, with no lookup.
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) == 1) {
        out.push_back(addr);
        return out;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (host.empty()) {
        if (why) *why = "没有填写服务端地址";
        return out;
    }
    if (const int status = getaddrinfo(host.c_str(), nullptr, &hints, &list); status != 0) {
        if (why) *why = std::string("无法解析地址（") + gai_strerror(status) + "）";
        return out;
    }
    for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        // The hints ask only for AF_INET, which makes this cast hold; the port is copied in
        // because no service was given to getaddrinfo.
        sockaddr_in found = *reinterpret_cast<sockaddr_in*>(ai->ai_addr);
        found.sin_port = addr.sin_port;
        out.push_back(found);
    }
    freeaddrinfo(list);
    return out;
}

// Why a connection failed, with what the listener can do about the common causes.
std::string connect_failure_text(int error, std::chrono::milliseconds timeout) {
    switch (error) {
        case ETIMEDOUT:
            // Rounds up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2.
            return "连接超时（" + std::to_string((timeout.count() + 999) / 1000) +
                   "秒内没有应答：地址不对、不在同一网络，或被防火墙挡住）";
        case ECONNREFUSED:
            return std::string(std::strerror(error)) +
                   "（那台电脑上没有服务端在这个端口监听：服务端没有启动服务，或端口不对）";
        default:
            return std::strerror(error);
    }
}

}  // namespace

struct LinkClient::Impl {
    WindowPoster poster;
    LinkOptions options;

    mutable std::mutex mutex;
    LinkClientIdSequence ids;  // counts over the object's whole life, across reconnects
    // Messages accepted by send() but not yet taken by the link thread, which empties this on each
    // loop pass.
    std::deque<link_io::OutMessage> incoming;
    // Framed bytes from acceptance until the writer releases them; send() refuses any message that
    // would push this past max_queued_bytes.
    std::size_t queued_bytes = 0;
    // True only while sends are accepted.
    bool open = false;
    std::shared_ptr<Session> session;

    std::thread thread;
    std::atomic<bool> stopping{false};

    Impl(WindowPoster p, LinkOptions o) : poster(std::move(p)), options(std::move(o)) {}

    void run(int fd, std::shared_ptr<Session> s);
    // The thread of connect_async: connects, reports, then runs the link.
    void connect_then_run(int port, std::string address, std::shared_ptr<Session> s,
                          ConnectDone done);
    void post(const std::shared_ptr<Session>& s, LinkClientEvent event);
    void end_link(int fd);
};

LinkClient::LinkClient(WindowPoster poster, LinkOptions options)
    : impl_(std::make_unique<Impl>(std::move(poster), std::move(options))) {}

LinkClient::~LinkClient() {
    disconnect();
}

bool LinkClient::connect(int port, std::string_view address, LinkClientHandler handler) {
    // Joins any earlier thread first, because assigning to a joinable std::thread would terminate
    // the program.
    disconnect();
    Impl& d = *impl_;
    if (port < 0 || port > 65535) return false;
    int fd = -1;
    // Tries the addresses in order and keeps the first that connects; a failed lookup gives an
    // empty list and so false.
    for (const sockaddr_in& addr : resolve(port, std::string(address))) {
        // No abort descriptor is given, so disconnect() cannot cut this blocking wait short.
        fd = connect_with_timeout(addr, d.options.connect_timeout);
        if (fd >= 0) break;
    }
    if (fd < 0) return false;

    auto session = std::make_shared<Session>();
    session->handler = std::move(handler);
    session->wake = std::make_shared<link_io::WakeFd>();
    session->resume_below = d.options.max_pending_event_bytes / 2;
    // The wake descriptor is checked only after connecting, so the socket is closed here on
    // failure.
    if (!session->wake->valid()) {
        close(fd);
        return false;
    }
    {
        std::lock_guard lock(d.mutex);
        d.session = session;
        d.open = true;
        d.incoming.clear();
        d.queued_bytes = 0;
    }
    // Cleared again because the disconnect() above set it.
    d.stopping = false;
    // Captures `d` by reference; this is safe only because the destructor's disconnect() joins the
    // thread before Impl goes away.
    d.thread = std::thread([&d, fd, session] { d.run(fd, session); });
    return true;
}

void LinkClient::connect_async(int port, std::string address, LinkClientHandler handler,
                               ConnectDone done) {
    disconnect();
    Impl& d = *impl_;
    auto session = std::make_shared<Session>();
    session->handler = std::move(handler);
    session->wake = std::make_shared<link_io::WakeFd>();
    session->resume_below = d.options.max_pending_event_bytes / 2;
    {
        std::lock_guard lock(d.mutex);
        d.session = session;
        d.open = false;  // sends wait for the link to stand
        d.incoming.clear();
        d.queued_bytes = 0;
    }
    d.stopping = false;
    d.thread = std::thread(
        [&d, port, address = std::move(address), session, done = std::move(done)]() mutable {
            d.connect_then_run(port, std::move(address), std::move(session), std::move(done));
        });
}

void LinkClient::Impl::connect_then_run(int port, std::string address, std::shared_ptr<Session> s,
                                        ConnectDone done) {
    pthread_setname_np(pthread_self(), "link-connect");
    // The outcome goes through the window thread, and `done` is skipped once the session is
    // inactive, so a disconnect() made before then silences it.
    const auto report = [this, &s, &done](bool connected, std::string why) {
        poster([s, done, connected, why = std::move(why)] {
            if (s->active.load() && done) done(connected, why);
        });
    };
    int fd = -1;
    std::string why;
    if (!s->wake->valid()) {
        why = std::string("无法创建连接（") + std::strerror(errno) + "）";
    } else if (port < 1 || port > 65535) {
        why = "端口" + std::to_string(port) + "无效（应为1到65535）";
    } else {
        // Each failed attempt overwrites `why`, so the last failure is the one reported; an empty
        // list keeps the lookup's own reason.
        for (const sockaddr_in& addr : resolve(port, address, &why)) {
            if (stopping.load()) break;
            int error = 0;
            // disconnect() signals the wake descriptor, which ends this wait with ECANCELED.
            fd = connect_with_timeout(addr, options.connect_timeout, s->wake->fd(), &error);
            if (fd >= 0) break;
            why = connect_failure_text(error, options.connect_timeout);
        }
    }
    // A connect that succeeded while a disconnect was under way is closed instead of used.
    if (fd >= 0 && stopping.load()) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        {
            std::lock_guard lock(mutex);
            // Cleared only if it still holds this attempt's session.
            if (session == s) session.reset();
            open = false;
        }
        report(false, why.empty() ? std::string("原因不明") : why);
        return;
    }
    {
        std::lock_guard lock(mutex);
        // Opened before the report is posted, so `done` finds is_connected() true.
        open = true;
    }
    // Posted before the first event, so the outcome is always handled first.
    report(true, {});
    run(fd, std::move(s));
}

void LinkClient::disconnect() {
    Impl& d = *impl_;
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(d.mutex);
        // Taking the session out under the lock makes every later send() fail at once.
        session = std::move(d.session);
        d.open = false;
        d.incoming.clear();
        d.queued_bytes = 0;
    }
    if (session) {
        // Deactivated before waking, so closures already posted skip their handler.
        session->active = false;
        d.stopping = true;
        session->wake->signal();
    }
    // Joins even when there was no session, for example a connect thread that has already failed
    // and cleared it.
    if (d.thread.joinable()) d.thread.join();
}

bool LinkClient::is_connected() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->open;
}

bool LinkClient::send(std::string_view message) {
    Impl& d = *impl_;
    if (message.empty()) {
        // An empty message takes its turn and is dropped there without
        // taking an ID; nothing of it would reach the wire, so nothing is queued.
        std::lock_guard lock(d.mutex);
        return d.open && d.session != nullptr;
    }
    // Rejected before framing: anything longer than kLinkEnvelopeMax minus 32 bytes.
    if (message.size() > kLinkEnvelopeMax - 32) return false;
    // Framed outside the lock, since only the queue itself needs it.
    auto frames = std::make_shared<const link_io::SharedFrames>(message, nullptr);
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(d.mutex);
        if (!d.open || !d.session) return false;
        const std::size_t size = frames->bytes.size();
        // Counts framed bytes: with a limit of 1000 and 900 already queued, a 150-byte frame is
        // refused.
        if (d.queued_bytes + size > d.options.max_queued_bytes) return false;
        // The ID is taken under the lock and only on acceptance, so IDs follow queue order.
        d.incoming.emplace_back(std::move(frames), d.ids.next());
        d.queued_bytes += size;
        session = d.session;
    }
    session->wake->signal();
    return true;
}

void LinkClient::Impl::post(const std::shared_ptr<Session>& s, LinkClientEvent event) {
    // The size is taken before `event` is moved into the closure.
    const std::size_t bytes = event.data.size();
    s->pending_event_bytes += bytes;
    poster([s, bytes, event = std::move(event)] {
        if (s->active.load()) s->handler(event);
        // fetch_sub returns the old value, so subtracting again gives what is still pending.
        const std::size_t left = s->pending_event_bytes.fetch_sub(bytes) - bytes;
        // Wakes the link thread only if it paused and the backlog has reached the resume level.
        if (s->read_paused.load() && left <= s->resume_below) s->wake->signal();
    });
}

// Messages not yet written are dropped, and their queued bytes with them.
void LinkClient::Impl::end_link(int fd) {
    close(fd);
    std::lock_guard lock(mutex);
    open = false;
    incoming.clear();
    queued_bytes = 0;
}

void LinkClient::Impl::run(int fd, std::shared_ptr<Session> s) {
    pthread_setname_np(pthread_self(), "link-client");
    LinkReceiver receiver(LinkSide::client);
    link_io::FrameWriter writer;
    Clock::time_point last_read = Clock::now();
    bool write_blocked = false;
    Clock::time_point blocked_since;
    // A quarter of stall_limit, held between 10 ms and 1 s: 2 s gives 500 ms, 20 ms gives 10 ms,
    // and 10 s gives 1 s.
    const auto check_every = std::clamp<Clock::duration>(
        options.stall_limit / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
    auto next_check = Clock::now() + check_every;
    std::vector<LinkReceived> received;
    char buffer[kLinkReadSize];

    auto lost = [&] {
        // Closed before the event is posted, so its handler finds the link closed.
        end_link(fd);
        post(s, {LinkClientEventKind::connection_lost, {}});
    };
    // Writes what the socket takes; false when the link broke.
    auto flush = [&]() -> bool {
        const std::size_t before = writer.written_total();
        link_io::Released released;
        const auto result = writer.write(fd, released);
        if (released.bytes > 0) {
            std::lock_guard lock(mutex);
            // Subtraction is clamped because the count may have been reset to zero while the
            // writer still held bytes.
            queued_bytes -= std::min(queued_bytes, released.bytes);
        }
        if (result == link_io::FrameWriter::Result::failed) return false;
        if (result == link_io::FrameWriter::Result::drained) {
            write_blocked = false;
        } else if (!write_blocked || writer.written_total() != before) {
            write_blocked = true;
            blocked_since = Clock::now();
        }
        return true;
    };

    while (!stopping.load()) {
        {
            std::lock_guard lock(mutex);
            for (link_io::OutMessage& m : incoming) writer.push(std::move(m));
            incoming.clear();
        }
        // While blocked, writing waits for POLLOUT rather than retrying here.
        if (!writer.empty() && !write_blocked && !flush()) return lost();

        pollfd fds[2] = {{fd, 0, 0}, {s->wake->fd(), POLLIN, 0}};
        if (!s->read_paused.load()) fds[0].events |= POLLIN;
        if (write_blocked) fds[0].events |= POLLOUT;
        auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(next_check - Clock::now());
        // The extra millisecond makes up for the truncating cast, so poll does not wake just short
        // of next_check and spin; a past deadline gives 1 ms.
        int n = poll(fds, 2, static_cast<int>(std::max<std::int64_t>(0, wait.count()) + 1));
        if (n < 0 && errno != EINTR) return lost();
        if (stopping.load()) break;
        // Drained so the wake descriptor does not keep poll returning.
        if (fds[1].revents & POLLIN) s->wake->drain();

        // Errors and hang-ups are read as well, so recv reports the failure or end of stream.
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            for (int turn = 0; turn < kReadsPerTurn; ++turn) {
                ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                if (got < 0) {
                    if (errno == EINTR) continue;
                    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                    return lost();
                }
                if (got == 0) return lost();
                last_read = Clock::now();
                received.clear();
                // Messages decoded from this read are posted even when `feed` reports the link is
                // broken, before the link is closed.
                const bool alive = receiver.feed(
                    std::string_view(buffer, static_cast<std::size_t>(got)), received);
                for (LinkReceived& r : received)
                    post(s, {LinkClientEventKind::data, std::move(r.payload), last_read});
                if (!alive) return lost();
                if (s->pending_event_bytes.load() > options.max_pending_event_bytes) {
                    // The window thread is behind: leave the rest in the socket.
                    s->read_paused = true;
                    break;
                }
                // A short read found the socket empty; the next wait tells
                // when there is more, which saves a read per message.
                if (static_cast<std::size_t>(got) < sizeof buffer) break;
            }
        }
        // Also resumes here, because the window thread's wake-up may already have been drained.
        if (s->read_paused.load() && s->pending_event_bytes.load() <= s->resume_below) {
            s->read_paused = false;
        }
        if ((fds[0].revents & POLLOUT) && !flush()) return lost();

        const auto now = Clock::now();
        if (now >= next_check) {
            next_check = now + check_every;
            // A partly received chunk with no bytes for stall_limit is handed to the receiver.
            if (receiver.has_incomplete_chunk() && now - last_read >= options.stall_limit) {
                receiver.on_read_stall();
            }
            if (write_blocked && now - blocked_since >= options.stall_limit) {
                link_io::Released released;
                // `cut` is true when part of the abandoned message was already written.
                const bool cut = writer.abandon_current(released);
                {
                    std::lock_guard lock(mutex);
                    queued_bytes -= std::min(queued_bytes, released.bytes);
                }
                // Half a chunk on the wire leaves the server unable to find the
                // next chunk header: the link cannot carry on.
                if (cut) return lost();
                // The dropped message had not started, so the next one gets a fresh stall period.
                blocked_since = now;
                if (writer.empty()) write_blocked = false;
            }
        }
    }
    // Reached only on a requested stop; no connection_lost event is posted.
    end_link(fd);
}

}  // namespace quarvel

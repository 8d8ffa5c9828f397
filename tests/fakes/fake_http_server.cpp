/*
 * A loopback-only HTTP/1.1 server for tests. A background acceptor thread polls the listening
 * socket and a wake pipe, and gives each accepted socket its own thread, which reads requests,
 * records them and answers from a per-path table or a handler. FakeResponse fields decide the
 * reply: it can be delayed, dropped, sent as raw bytes, chunked, paced, cut to a byte range, or
 * streamed endlessly from a repeating body. One mutex guards all shared state, and its condition
 * variable wakes both request waiters and paced sends. stop(), which the destructor also calls,
 * sets the stopping flag, shuts down open sockets, wakes the acceptor through the pipe and joins
 * every thread.
 */
#include "tests/fakes/fake_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <thread>

namespace quarvel::fakes {

namespace {

// A head, or a chunk-size line, longer than 64 KiB is answered 431. So is a body over 128 MiB.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 128 * 1024 * 1024;

// Casting to unsigned char before tolower avoids undefined behaviour for bytes above 127.
bool equals_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Only spaces and tabs are stripped; an all-blank input yields an empty string.
std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

// The status line uses this text unless the response gives its own reason for the same status.
// Codes not listed get the generic "Status".
const char* reason_phrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 407:
            return "Proxy Authentication Required";
        case 416:
            return "Range Not Satisfiable";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Header names are compared without regard to case, as HTTP requires.
bool has_header(const HeaderList& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return equals_ignore_case(h.first, name); });
}

// Parses "bytes=a-b", "bytes=a-" or "bytes=-n" against a body of total bytes.
// Returns false when the range cannot be served (several ranges, out of bounds).
bool parse_range(std::string_view spec, std::size_t total, std::size_t& first, std::size_t& last) {
    std::string s = trim(spec);
    // The unit must be exactly "bytes=" in lower case.
    if (s.rfind("bytes=", 0) != 0) return false;
    s = trim(std::string_view(s).substr(6));
    if (s.find(',') != std::string::npos) return false;
    std::size_t dash = s.find('-');
    if (dash == std::string::npos) return false;
    std::string a = trim(std::string_view(s).substr(0, dash));
    std::string b = trim(std::string_view(s).substr(dash + 1));
    // Fewer than 19 digits keeps stoull below 2^64, so it cannot throw out_of_range.
    auto all_digits = [](const std::string& t) {
        return !t.empty() && t.size() < 19 &&
               std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // An empty body has no range that can be served.
    if (total == 0) return false;
    // Suffix form. On a total of 1000, "bytes=-300" gives 700-999, and a suffix longer than the
    // body is clamped to the whole body. "bytes=-0" is refused.
    if (a.empty()) {
        if (!all_digits(b)) return false;
        std::size_t n = std::stoull(b);
        if (n == 0) return false;
        n = std::min(n, total);
        first = total - n;
        last = total - 1;
        return true;
    }
    if (!all_digits(a)) return false;
    first = std::stoull(a);
    if (first >= total) return false;
    if (b.empty()) {
        last = total - 1;
        return true;
    }
    if (!all_digits(b)) return false;
    // The end is clamped to the body: "bytes=900-5000" on 1000 bytes gives 900-999. A reversed
    // "5-3" fails the check below.
    last = std::min<std::size_t>(std::stoull(b), total - 1);
    return last >= first;
}

}  // namespace

// Returns the first match. An absent header and an empty value both give "", so use has_header to
// tell them apart.
std::string FakeRequest::header(std::string_view name) const {
    for (const auto& h : headers)
        if (equals_ignore_case(h.first, name)) return h.second;
    return {};
}

// Reads the decimal number after the first '=', so "bytes=500-999" gives 500. With no Range
// header, or one without '=', it is 0. The unit is not checked.
std::size_t FakeRequest::range_start() const {
    const std::string range = header("Range");
    const std::size_t eq = range.find('=');
    if (eq == std::string::npos) return 0;
    return static_cast<std::size_t>(std::strtoull(range.c_str() + eq + 1, nullptr, 10));
}

bool FakeRequest::has_header(std::string_view name) const {
    return fakes::has_header(headers, name);
}

// Returns every value for a repeated header, in arrival order.
std::vector<std::string> FakeRequest::header_values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& h : headers)
        if (equals_ignore_case(h.first, name)) out.push_back(h.second);
    return out;
}

// Splits on '&' and matches the key exactly, with no percent-decoding, and the first match wins. A
// bare "a" in "a&b=2" returns "", the same as an absent key.
std::string FakeRequest::query_value(std::string_view name) const {
    std::string_view q = query;
    while (!q.empty()) {
        std::size_t amp = q.find('&');
        std::string_view item = q.substr(0, amp);
        std::size_t eq = item.find('=');
        if (item.substr(0, eq) == name)
            return eq == std::string_view::npos ? std::string() : std::string(item.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        q.remove_prefix(amp + 1);
    }
    return {};
}

FakeResponse FakeResponse::text(std::string body, std::string content_type, int status) {
    FakeResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", std::move(content_type));
    return r;
}

// The same as text at text's default status; only the name differs.
FakeResponse FakeResponse::bytes(std::string body, std::string content_type) {
    return text(std::move(body), std::move(content_type));
}

// Content-Length, and Content-Range when partial, promise every byte from `from` to the end, but
// only bytes [from, until) are written. For a 1000-byte body with from 200 and until 500, the
// header says 800 and 300 arrive. Because the result is raw, serve_connection then closes, so the
// client sees a short body. Expects from ≤ until ≤ body.size().
FakeResponse FakeResponse::broken_off(const std::string& body, std::size_t from, std::size_t until,
                                      bool partial, const std::string& content_type) {
    std::string head = "HTTP/1.1 200 OK\r\n";
    if (partial) {
        head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes ";
        head += std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                std::to_string(body.size()) + "\r\n";
    }
    FakeResponse r;
    r.raw = head + "Content-Type: " + content_type +
            "\r\nAccept-Ranges: bytes\r\nContent-Length: " + std::to_string(body.size() - from) +
            "\r\n\r\n" + body.substr(from, until - from);
    return r;
}

// No body is set; serve_connection adds "Content-Length: 0" unless no_content_length is set.
FakeResponse FakeResponse::status_only(int status) {
    FakeResponse r;
    r.status = status;
    return r;
}

FakeResponse FakeResponse::redirect(std::string location, int status) {
    FakeResponse r;
    r.status = status;
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

// Appends rather than replaces, so a repeated name is sent twice. Returns *this so calls can be
// chained.
FakeResponse& FakeResponse::with_header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

// All state shared between the public methods, the acceptor thread and the connection threads.
struct FakeHttpServer::Impl {
    struct Connection {
        // Set to -1 once closed. It is read and written only under the mutex, so stop() never
        // shuts down a closed descriptor.
        int fd = -1;
        std::thread thread;
        // Stored by the connection thread as its last act, so reap_finished can join it without a
        // long wait.
        std::atomic<bool> done{false};
    };

    int listen_fd = -1;
    // A byte written to the write end wakes accept_loop's poll so it can return.
    int wake_pipe[2] = {-1, -1};
    std::thread acceptor;

    // Guards every field below, and each connection's fd.
    mutable std::mutex mutex;
    // Notified when a request is recorded and when the server stops; this wakes wait_for_requests
    // and pause_for.
    mutable std::condition_variable changed;
    bool stopping = false;
    // Keyed on the exact path, with the query ignored. An entry wins over the handler.
    std::map<std::string, FakeResponse> answers;
    FakeHandler handler;
    // Every parsed request, kept in the order recorded until clear_requests.
    std::vector<FakeRequest> requests;
    // A running total of accepted connections, not the number open now.
    std::size_t connections_accepted = 0;
    // A list of unique_ptr keeps each Connection at a fixed address, since its thread holds a raw
    // pointer to it.
    std::list<std::unique_ptr<Connection>> connections;

    bool start(const std::string& address, std::uint16_t& port);
    void accept_loop();
    void serve_connection(Connection* conn);
    // Sleeps for d unless the server stops first; false when it stopped.
    bool pause_for(std::chrono::milliseconds d);
    void send_endless(int fd, const FakeRequest& request, const FakeResponse& r);
    FakeResponse answer_for(const FakeRequest& request);
    void reap_finished();
    void close_connection(Connection* conn);
};

bool FakeHttpServer::Impl::start(const std::string& address, std::uint16_t& port) {
    in_addr listen_on{};
    // Tests never listen, nor send, beyond the loopback network.
    if (::inet_pton(AF_INET, address.c_str(), &listen_on) != 1 ||
        (ntohl(listen_on.s_addr) >> 24) != 127) {
        return false;
    }
    if (::pipe(wake_pipe) != 0) return false;
    listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd < 0) return false;
    int one = 1;
    ::setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr = listen_on;
    // Port 0 lets the kernel choose a free port; getsockname reads it back.
    addr.sin_port = 0;
    if (::bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    if (::listen(listen_fd, 64) != 0) return false;
    socklen_t len = sizeof addr;
    if (::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
    port = ntohs(addr.sin_port);
    acceptor = std::thread([this] { accept_loop(); });
    return true;
}

void FakeHttpServer::Impl::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
        // Waits with no timeout. Only a connection or the wake pipe ends the wait.
        int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Any event on the wake pipe, not only readable data, ends the loop.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Holding the lock while checking stopping and registering the connection means stop()
        // either finds it in the list or the acceptor sees stopping.
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping) {
            ::close(fd);
            return;
        }
        // Joining finished threads here keeps the list from growing over a long test.
        reap_finished();
        ++connections_accepted;
        auto conn = std::make_unique<Connection>();
        conn->fd = fd;
        Connection* raw = conn.get();
        connections.push_back(std::move(conn));
        // The thread starts after the entry is in the list. Its first step takes the mutex to read
        // fd, so it waits until this iteration releases the lock.
        raw->thread = std::thread([this, raw] { serve_connection(raw); });
    }
}

// Called with the mutex held.
void FakeHttpServer::Impl::reap_finished() {
    for (auto it = connections.begin(); it != connections.end();) {
        // done is stored only after close_connection returns, so this join returns almost at once.
        if ((*it)->done.load()) {
            (*it)->thread.join();
            it = connections.erase(it);
        } else {
            ++it;
        }
    }
}

void FakeHttpServer::Impl::close_connection(Connection* conn) {
    // Closing under the mutex stops stop() from calling shutdown on a descriptor number that has
    // been closed and reused.
    std::lock_guard<std::mutex> lock(mutex);
    if (conn->fd >= 0) {
        ::close(conn->fd);
        conn->fd = -1;
    }
}

bool FakeHttpServer::Impl::pause_for(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> lock(mutex);
    // A zero or negative delay never sleeps, but it still reports whether the server is stopping.
    if (d.count() <= 0) return !stopping;
    changed.wait_for(lock, d, [this] { return stopping; });
    return !stopping;
}

FakeResponse FakeHttpServer::Impl::answer_for(const FakeRequest& request) {
    // The handler is copied under the lock and called outside it, so it may call server methods
    // such as serve without deadlock.
    FakeHandler h;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = answers.find(request.path);
        // Returns a copy of the stored response, so each request gets its own.
        if (it != answers.end()) return it->second;
        h = handler;
    }
    if (!h) return FakeResponse::text("not found", "text/plain", 404);
    try {
        return h(request);
    } catch (...) {
        // A throwing handler must not take the test process down with it.
        return FakeResponse::text("handler failed", "text/plain", 500);
    }
}

namespace {

// Reads from fd into buffer until it holds at least want bytes; false on close/error.
bool fill(int fd, std::string& buffer, std::size_t want) {
    char chunk[16384];
    while (buffer.size() < want) {
        // Bytes beyond `want` stay in the buffer and become the start of the next request on this
        // connection.
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a peer that has gone away into an error return instead of SIGPIPE.
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// One piece of a body: as it is, or as one chunk of a chunked body.
bool send_piece(int fd, std::string_view part, bool chunked) {
    if (!chunked) return send_all(fd, part);
    char size_line[32];
    // The chunk size is written in hex. Callers never pass an empty piece, since a zero-size chunk
    // would end the body.
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", part.size());
    return send_all(fd, size_line) && send_all(fd, part) && send_all(fd, "\r\n");
}

// Reads a line ending in CR LF from the front of buffer (filling it as needed).
bool take_line(int fd, std::string& buffer, std::string& line) {
    for (;;) {
        std::size_t eol = buffer.find("\r\n");
        if (eol != std::string::npos) {
            line = buffer.substr(0, eol);
            buffer.erase(0, eol + 2);
            return true;
        }
        // Stops a peer that never sends CR LF from growing the buffer without limit.
        if (buffer.size() > kMaxHeadBytes) return false;
        // Asks for at least one more byte than is buffered, then searches again.
        if (!fill(fd, buffer, buffer.size() + 1)) return false;
    }
}

// kClosed ends the connection silently, kTooLarge is answered 431 and kBad is answered 400.
enum class ReadResult { kOk, kClosed, kTooLarge, kBad };

ReadResult read_request(int fd, std::string& buffer, FakeRequest& request, bool& expect_continue) {
    std::size_t head_end;
    for (;;) {
        head_end = buffer.find("\r\n\r\n");
        if (head_end != std::string::npos) break;
        if (buffer.size() > kMaxHeadBytes) return ReadResult::kTooLarge;
        if (!fill(fd, buffer, buffer.size() + 1)) return ReadResult::kClosed;
    }
    // raw_head includes the blank line that ends it. Any body bytes already read stay in the
    // buffer.
    request.raw_head = buffer.substr(0, head_end + 4);
    buffer.erase(0, head_end + 4);

    std::string_view head = request.raw_head;
    std::size_t eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    // The request line is split at its first and last space. A line with only one space, such as
    // "GET /", is rejected.
    std::size_t s1 = line.find(' ');
    std::size_t s2 = line.rfind(' ');
    if (s1 == std::string_view::npos || s2 == s1) return ReadResult::kBad;
    request.method = std::string(line.substr(0, s1));
    request.target = std::string(line.substr(s1 + 1, s2 - s1 - 1));
    request.version = std::string(line.substr(s2 + 1));

    std::string_view rest = request.target;
    // Absolute form, as sent to a proxy: drop the scheme and authority.
    for (std::string_view scheme : {"http://", "https://"}) {
        if (rest.size() >= scheme.size() &&
            equals_ignore_case(rest.substr(0, scheme.size()), scheme)) {
            rest.remove_prefix(scheme.size());
            std::size_t slash = rest.find_first_of("/?");
            rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
            break;
        }
    }
    std::size_t q = rest.find('?');
    request.path = std::string(rest.substr(0, q));
    // A target such as "?x" still gets path "/".
    if (request.path.empty()) request.path = "/";
    request.query = q == std::string_view::npos ? std::string() : std::string(rest.substr(q + 1));

    std::size_t pos = eol + 2;
    while (pos < head.size()) {
        std::size_t e = head.find("\r\n", pos);
        // The blank line before the body ends the header list.
        if (e == std::string_view::npos || e == pos) break;
        std::string_view h = head.substr(pos, e - pos);
        pos = e + 2;
        std::size_t colon = h.find(':');
        // Lines with no colon are skipped. Names are kept as sent and values are trimmed.
        if (colon == std::string_view::npos) continue;
        request.headers.emplace_back(std::string(h.substr(0, colon)), trim(h.substr(colon + 1)));
    }

    // The interim 100 Continue goes out before the body is read, since the client may wait for it.
    expect_continue = equals_ignore_case(request.header("Expect"), "100-continue");
    if (expect_continue) {
        if (!send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n")) return ReadResult::kClosed;
    }

    // Chunked transfer takes precedence over any Content-Length.
    if (equals_ignore_case(trim(request.header("Transfer-Encoding")), "chunked")) {
        std::string size_line;
        for (;;) {
            if (!take_line(fd, buffer, size_line)) return ReadResult::kClosed;
            std::size_t size = 0;
            try {
                // Chunk extensions after ';' are dropped. Non-hex text, or a size too big for
                // stoull, makes stoull throw, which gives kBad.
                size = std::stoull(size_line.substr(0, size_line.find(';')), nullptr, 16);
            } catch (...) {
                return ReadResult::kBad;
            }
            // Both the single chunk and the running total are held to kMaxBodyBytes.
            if (size > kMaxBodyBytes || request.body.size() + size > kMaxBodyBytes)
                return ReadResult::kTooLarge;
            if (size == 0) {
                std::string trailer;
                // Trailer lines are read and thrown away until the blank line that ends them.
                do {
                    if (!take_line(fd, buffer, trailer)) return ReadResult::kClosed;
                } while (!trailer.empty());
                break;
            }
            // Waits for the chunk data plus its CR LF. The two bytes are dropped without being
            // checked.
            if (!fill(fd, buffer, size + 2)) return ReadResult::kClosed;
            request.body.append(buffer, 0, size);
            buffer.erase(0, size + 2);
        }
    } else if (request.has_header("Content-Length")) {
        std::string cl = trim(request.header("Content-Length"));
        // At most 12 digits keeps stoull in range. A request with neither header has an empty
        // body.
        if (cl.empty() || cl.size() > 12 ||
            !std::all_of(cl.begin(), cl.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return ReadResult::kBad;
        std::size_t length = std::stoull(cl);
        if (length > kMaxBodyBytes) return ReadResult::kTooLarge;
        if (!fill(fd, buffer, length)) return ReadResult::kClosed;
        request.body = buffer.substr(0, length);
        buffer.erase(0, length);
    }
    return ReadResult::kOk;
}

}  // namespace

// Repeats the body forever. The position `at` walks a virtual 2^50-byte stream, and each byte
// comes from body[at % size].
void FakeHttpServer::Impl::send_endless(int fd, const FakeRequest& request, const FakeResponse& r) {
    if (r.body.empty()) return;
    // Positions of the endless run reach no further than this.
    constexpr std::size_t kEndlessTotal = std::size_t{1} << 50;
    std::size_t at = 0;
    std::size_t last = 0;
    const std::string range = r.ranges ? request.header("Range") : std::string();
    // A Range that cannot be parsed falls back to a 200 from position 0.
    const bool partial = !range.empty() && parse_range(range, kEndlessTotal, at, last);
    std::string head = partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    for (const auto& h : r.headers) head += h.first + ": " + h.second + "\r\n";
    if (r.ranges) head += "Accept-Ranges: bytes\r\n";
    if (partial) {
        // The end reported is kEndlessTotal-1 and the total is "*". With no Content-Length, a
        // stream that is not chunked can end only when the connection closes.
        head += "Content-Range: bytes " + std::to_string(at) + "-" +
                std::to_string(kEndlessTotal - 1) + "/*\r\n";
    }
    head += r.chunked ? "Transfer-Encoding: chunked\r\n" : "Connection: close\r\n";
    head += "\r\n";
    if (!send_all(fd, head)) return;
    const std::size_t piece = r.piece_size == 0 ? 64 * 1024 : r.piece_size;
    std::string part;
    for (;;) {
        part.clear();
        while (part.size() < piece) {
            // Example: a 10-byte body, at 23 and piece 4 give in_body 3, and n = min(4, 7) = 4
            // copies body[3..6].
            const std::size_t in_body = at % r.body.size();
            const std::size_t n = std::min(piece - part.size(), r.body.size() - in_body);
            part.append(r.body, in_body, n);
            at += n;
        }
        // Pauses after every piece, the first included. Sending ends only on a failed send or a
        // stop.
        if (!send_piece(fd, part, r.chunked) || !pause_for(r.piece_pause)) return;
    }
}

void FakeHttpServer::Impl::serve_connection(Connection* conn) {
    int fd;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // fd is read under the lock because stop() may be reading it at the same moment.
        fd = conn->fd;
    }
    // The buffer lives across requests, so pipelined bytes that one read brought in are not lost.
    std::string buffer;
    for (;;) {
        FakeRequest request;
        bool expect_continue = false;
        ReadResult rr = read_request(fd, buffer, request, expect_continue);
        if (rr == ReadResult::kClosed) break;
        if (rr != ReadResult::kOk) {
            send_all(fd, rr == ReadResult::kTooLarge
                             ? "HTTP/1.1 431 Request Header Fields Too Large\r\n"
                               "Content-Length: 0\r\nConnection: close\r\n\r\n"
                             : "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
                               "Connection: close\r\n\r\n");
            break;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The request is recorded before any delay or drop, so wait_for_requests sees requests
            // that never get an answer.
            requests.push_back(request);
        }
        changed.notify_all();

        FakeResponse r = answer_for(request);
        // A stop during the delay closes the connection without a reply.
        if (!pause_for(r.delay)) break;
        if (r.drop) break;
        // Raw bytes are sent as they are, and then the connection closes.
        if (r.raw) {
            send_all(fd, *r.raw);
            break;
        }
        if (r.endless) {
            send_endless(fd, request, r);
            break;
        }

        std::string body = std::move(r.body);
        int status = r.status;
        HeaderList extra;
        // Ranges apply only to 200 responses; any other status is sent unchanged.
        if (r.ranges && status == 200) {
            extra.emplace_back("Accept-Ranges", "bytes");
            std::string range = request.header("Range");
            if (!range.empty()) {
                std::size_t first = 0, last = 0;
                std::size_t total = body.size();
                if (parse_range(range, total, first, last)) {
                    status = 206;
                    // Example: a 1000-byte body and "bytes=100-199" give a 206 with 100 bytes and
                    // "Content-Range: bytes 100-199/1000".
                    body = body.substr(first, last - first + 1);
                    extra.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                            std::to_string(last) + "/" +
                                                            std::to_string(total));
                } else {
                    status = 416;
                    body.clear();
                    extra.emplace_back("Content-Range", "bytes */" + std::to_string(total));
                }
            }
        }

        bool is_head = request.method == "HEAD";
        // A HEAD request still gets the Content-Length of the full body below, because body is
        // kept intact.
        bool bodiless =
            is_head || status == 204 || status == 304 || (status >= 100 && status < 200);
        // HTTP/1.0 closes by default unless it asks for keep-alive.
        bool client_closes =
            equals_ignore_case(trim(request.header("Connection")), "close") ||
            (request.version == "HTTP/1.0" &&
             !equals_ignore_case(trim(request.header("Connection")), "keep-alive"));
        // A body sent without Content-Length and not chunked can only be ended by closing the
        // connection.
        bool close_after = r.close || client_closes || (r.no_content_length && !r.chunked);
        std::string head =
            "HTTP/1.1 " + std::to_string(status) + " " +
            (r.reason.empty() || status != r.status ? reason_phrase(status) : r.reason) + "\r\n";
        for (const auto& h : r.headers) head += h.first + ": " + h.second + "\r\n";
        for (const auto& h : extra) head += h.first + ": " + h.second + "\r\n";
        if (r.chunked && !bodiless) {
            head += "Transfer-Encoding: chunked\r\n";
        } else if (!r.no_content_length && !has_header(r.headers, "Content-Length")) {
            head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        }
        if (close_after && !has_header(r.headers, "Connection")) head += "Connection: close\r\n";
        head += "\r\n";

        bool ok = true;
        if (bodiless || body.empty()) {
            ok = send_all(fd, head);
            // An empty chunked body still needs its terminating zero-size chunk.
            if (ok && r.chunked && !bodiless) ok = send_all(fd, "0\r\n\r\n");
        } else {
            // A piece_size of 0 sends the whole body as one piece.
            std::size_t piece = r.piece_size == 0 ? body.size() : r.piece_size;
            ok = send_all(fd, head);
            for (std::size_t at = 0; ok && at < body.size(); at += piece) {
                ok = send_piece(fd, std::string_view(body).substr(at, piece), r.chunked);
                // Pauses between pieces, never after the last one.
                if (ok && r.piece_size != 0 && at + piece < body.size())
                    ok = pause_for(r.piece_pause);
            }
            if (ok && r.chunked) ok = send_all(fd, "0\r\n\r\n");
        }
        // Otherwise the loop reads the next request on this connection.
        if (!ok || close_after) break;
    }
    close_connection(conn);
    // Marked done only after the socket is closed, so a later reap joins a thread that is
    // finishing.
    conn->done.store(true);
}

FakeHttpServer::FakeHttpServer() : FakeHttpServer(std::string("127.0.0.1")) {}

FakeHttpServer::FakeHttpServer(const std::string& loopback_address)
    : impl_(std::make_unique<Impl>()), address_(loopback_address) {
    std::uint16_t port = 0;
    // If start fails, port_ keeps its default value and URLs carry it.
    if (impl_->start(address_, port)) port_ = port;
}

FakeHttpServer::~FakeHttpServer() {
    stop();
}

void FakeHttpServer::stop() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // The stopping flag makes a second call, such as the destructor's, return at once.
        if (impl_->stopping) return;
        impl_->stopping = true;
        for (auto& c : impl_->connections)
            if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
    }
    // Cuts short any pause_for sleep.
    impl_->changed.notify_all();
    if (impl_->wake_pipe[1] >= 0) {
        char x = 1;
        // The byte wakes accept_loop's poll.
        [[maybe_unused]] ssize_t n = ::write(impl_->wake_pipe[1], &x, 1);
    }
    // Once the acceptor is joined, no new connection can be added to the list.
    if (impl_->acceptor.joinable()) impl_->acceptor.join();
    // No new connection can appear now; join the ones still open.
    std::list<std::unique_ptr<Impl::Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // The list is swapped out so the joins run without the lock, which exiting threads need
        // for close_connection.
        connections.swap(impl_->connections);
    }
    for (auto& c : connections) c->thread.join();
    if (impl_->listen_fd >= 0) ::close(impl_->listen_fd);
    for (int& fd : impl_->wake_pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    impl_->listen_fd = -1;
}

std::string FakeHttpServer::base_url() const {
    return "http://" + host_port();
}

// The argument is appended as it is, so it should start with '/'.
std::string FakeHttpServer::url(std::string_view path_and_query) const {
    return base_url() + std::string(path_and_query);
}

std::string FakeHttpServer::host_port() const {
    return address_ + ":" + std::to_string(port_);
}

void FakeHttpServer::serve(std::string path, FakeResponse response) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Replaces any earlier response for the same path.
    impl_->answers[std::move(path)] = std::move(response);
}

void FakeHttpServer::set_handler(FakeHandler handler) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

void FakeHttpServer::reset_answers() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->answers.clear();
    // Recorded requests are kept; clear_requests drops them.
    impl_->handler = nullptr;
}

std::vector<FakeRequest> FakeHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Returns a snapshot copy, so later requests do not change it.
    return impl_->requests;
}

std::size_t FakeHttpServer::request_count() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests.size();
}

FakeRequest FakeHttpServer::last_request() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // A default FakeRequest stands for "no request yet".
    return impl_->requests.empty() ? FakeRequest{} : impl_->requests.back();
}

void FakeHttpServer::clear_requests() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->requests.clear();
}

bool FakeHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // Counts every request recorded since the last clear_requests. It is true at once for a count
    // of 0, and false if the timeout passes first.
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->requests.size() >= count; });
}

std::size_t FakeHttpServer::connection_count() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Includes connections that have since closed.
    return impl_->connections_accepted;
}

}  // namespace quarvel::fakes

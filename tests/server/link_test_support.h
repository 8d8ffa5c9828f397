#pragma once
// Drives the server's link service in tests: a bare-socket client that speaks the wire
// framing and keeps every message it receives with its ID.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "toolkit/link/link_framing.h"
#include "toolkit/link/link_message.h"

namespace quarvel::testing {

struct ReceivedMessage {
    std::string id;
    std::string name;
    Bytes payload;
};

// A client on a plain socket: frames what it sends as a client does and reassembles what
// the server sends. pump() reads whatever has arrived without waiting.
class RawClient {
  public:
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ =
            fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { close_socket(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    bool closed_by_server() const { return peer_closed_; }

    bool send(std::string_view name, std::string_view payload) {
        return send_message(build_link_message(name, payload));
    }
    bool send_message(std::string_view message) {
        if (fd_ < 0) return false;
        const Bytes frames = frame_link_message(ids_.next(), message);
        std::size_t done = 0;
        while (done < frames.size()) {
            const ssize_t n = ::send(fd_, frames.data() + done, frames.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    void pump() {
        if (fd_ < 0 || peer_closed_) return;
        char buffer[kLinkReadSize];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) {
                // As a real client does when the server ends the link.
                peer_closed_ = true;
                close_socket();
                return;
            }
            if (n < 0) return;
            std::vector<LinkReceived> out;
            if (!receiver_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), out)) {
                peer_closed_ = true;
            }
            for (LinkReceived& r : out) {
                ReceivedMessage m;
                m.id = std::string(r.id.text());
                split_link_message(r.payload, m.name, m.payload);
                messages.push_back(std::move(m));
            }
            if (peer_closed_) return;
        }
    }

    void close_socket() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const ReceivedMessage& m : messages) out.push_back(m.name);
        return out;
    }
    int count(std::string_view name) const {
        int n = 0;
        for (const ReceivedMessage& m : messages) n += m.name == name ? 1 : 0;
        return n;
    }
    // The payload of the latest message of that name; empty when none came.
    Bytes last(std::string_view name) const {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            if (it->name == name) return it->payload;
        }
        return {};
    }

    std::vector<ReceivedMessage> messages;
    bool joined = false;  // set by the test once its join went through

  private:
    int fd_ = -1;
    bool connected_ = false;
    bool peer_closed_ = false;
    LinkClientIdSequence ids_;
    LinkReceiver receiver_{LinkSide::client};
};

// Polls until the condition holds, handling window-thread tasks in between; gives up after a
// generous cap so a broken build fails instead of hanging.
inline bool wait_until(const std::function<void()>& step, const std::function<bool()>& done,
                       std::chrono::milliseconds cap = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + cap;
    for (;;) {
        step();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace quarvel::testing

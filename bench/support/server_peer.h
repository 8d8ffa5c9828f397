#pragma once
// The server end of the link for a drive that puts a real QuarvelClient through its paces: a
// link server of the toolkit's on 127.0.0.1 that takes one client, sends it what the drive
// chooses and times the client's window thread with probes. A probe is 谁登陆了, which the
// client answers on its window thread with 聊天时间 (every join notice follows a time line).
// One probe is out at a time, the next 100 ms after the answer, so the longest answer time is
// the longest the client's window and dispatcher stood still (to within those 100 ms),
// including any backlog of messages queued before the probe, as the listener would live it.
//
// Its events come through the window thread's poster: the drive runs a Qt event loop.

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <string_view>

#include "base/bytes.h"
#include "platform/runtime/window_poster.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_message.h"
#include "toolkit/link/link_server.h"

namespace quarvel::bench {

class ServerPeer {
  public:
    using PeerClock = std::chrono::steady_clock;
    static constexpr int kProbeGapMs = 100;

    explicit ServerPeer(int port) : server_(runtime::make_window_poster(), loopback()) {
        ok_ = server_.start(port, [this](const LinkServerEvent& e) { on_event(e); });
        probe_timer_.setSingleShot(true);
        QObject::connect(&probe_timer_, &QTimer::timeout, [this] { send_probe(); });
    }
    bool ok() const { return ok_; }
    int port() const { return server_.port(); }
    bool joined() const { return joined_; }
    void forget_client() {
        joined_ = false;
        handle_ = 0;
        probing_ = false;
        probe_out_ = false;
        probe_timer_.stop();
    }

    bool send(std::string_view name, std::string_view payload) {
        const Bytes message = build_link_message(name, payload);
        return !message.empty() && server_.send(handle_, message);
    }
    bool send_message(const Bytes& message) {
        return !message.empty() && server_.send(handle_, message);
    }

    void start_probes() {
        probing_ = true;
        if (!probe_out_) send_probe();
    }
    void stop_probes() {
        probing_ = false;
        probe_timer_.stop();
    }
    void reset_pauses() {
        longest_ms_ = 0;
        last_slow_ = PeerClock::now();
    }
    // The longest answer so far, an unanswered probe counting for as long as it has been out.
    double longest_pause_ms() const {
        return std::max(longest_ms_, probe_out_ ? ms_since_(probe_sent_) : 0.0);
    }
    // How long every probe has been answered quickly.
    double quiet_ms() const {
        if (probe_out_ && ms_since_(probe_sent_) > 150) return 0;
        return ms_since_(last_slow_);
    }
    int answers() const { return answers_; }

  private:
    static double ms_since_(PeerClock::time_point t) {
        return std::chrono::duration<double, std::milli>(PeerClock::now() - t).count();
    }
    static LinkOptions loopback() {
        LinkOptions o;
        o.bind_address = "127.0.0.1";
        // Standing in for the server, it never marks the client joined.
        o.join_time_limit = std::chrono::hours(24);
        return o;
    }
    void send_probe() {
        if (!probing_ || handle_ == 0) return;
        probe_out_ = true;
        probe_sent_ = PeerClock::now();
        send(link_name::kWhoJoined, link_text_payload("probe"));
    }
    void on_event(const LinkServerEvent& e) {
        if (e.kind == LinkServerEventKind::connected) {
            handle_ = e.handle;
            return;
        }
        if (e.kind == LinkServerEventKind::disconnected) {
            if (e.handle == handle_) forget_client();
            return;
        }
        std::string name;
        Bytes payload;
        split_link_message(e.data, name, payload);
        if (name == link_name::kUserJoin) {
            server_.mark_joined(e.handle);
            joined_ = true;
        } else if (name == link_name::kChatTime && probe_out_) {
            const double rtt = ms_since_(probe_sent_);
            probe_out_ = false;
            ++answers_;
            longest_ms_ = std::max(longest_ms_, rtt);
            if (rtt > 150) last_slow_ = PeerClock::now();
            if (probing_) probe_timer_.start(kProbeGapMs);
        }
    }

    LinkServer server_;
    bool ok_ = false;
    LinkHandle handle_ = 0;
    bool joined_ = false;
    bool probing_ = false;
    bool probe_out_ = false;
    PeerClock::time_point probe_sent_;
    PeerClock::time_point last_slow_ = PeerClock::now();
    double longest_ms_ = 0;
    int answers_ = 0;
    QTimer probe_timer_;
};

}  // namespace quarvel::bench

#pragma once
// A link service over a real LinkServer on 127.0.0.1, with bare-socket clients, a fake player
// and a local fake of the music web service. The core's tests give it a recording view, the
// window's tests the main window.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/core/link_service.h"
#include "server/core/server_globals.h"
#include "tests/fakes/fake_http_server.h"
#include "tests/fakes/window_queue.h"
#include "tests/fakes/wire_bytes.h"
#include "tests/server/link_test_support.h"
#include "tests/server/quiet_view.h"
#include "tests/server/recording_view.h"
#include "toolkit/link/link_catalogue.h"

namespace quarvel::testing {

// Song details by id: numeric ids are songs "Song <id>" by "Artist <id>"; "500" fails with an
// error status and "0" is a song the service does not know.
inline fakes::FakeResponse song_detail_answer(const fakes::FakeRequest& request) {
    const std::string id = request.query_value("ids");
    if (id == "500") return fakes::FakeResponse::status_only(500);
    if (id == "0")
        return fakes::FakeResponse::text(R"({"songs":[],"code":200})", "application/json");
    for (char c : id) {
        if (c < '0' || c > '9') return fakes::FakeResponse::status_only(404);
    }
    return fakes::FakeResponse::text(
        R"({"songs":[{"id":)" + id + R"(,"name":"Song )" + id + R"(","ar":[{"name":"Artist )" + id +
            R"("}],"al":{"name":"Album","picUrl":"http://127.0.0.1/p.jpg"}}],"code":200})",
        "application/json");
}

// The queue's and the user list's rows as they stand, for a test that plants or clears rows
// without anyone being told, as if they had always been there.
class LinkServicePeer {
  public:
    static RequestQueue& requests(LinkService& service) { return service.requests_; }
    static OnlineUsers& users(LinkService& service) { return service.users_; }
};

class LinkServiceFixture : public ::testing::Test {
  protected:
    using Names = std::vector<std::string>;

    LinkServiceFixture() {
        fake_.set_handler(song_detail_answer);
        globals_.port = 0;
        globals_.music_host = MusicHost{"127.0.0.1", fake_.port()};
    }

    ~LinkServiceFixture() override {
        // First: a handler thread of the fake, and the service's worker behind it, may be
        // waiting at the gate.
        release_song_details();
        clients_.clear();
        own_service_.reset();
    }

    // Playback as the service sees it: what the test scripts in the fields below.
    class ScriptedPlayer final : public ServerPlayerPort {
      public:
        explicit ScriptedPlayer(LinkServiceFixture& f) : f_(f) {}
        void service_started() override { ++f_.services_started_; }
        void set_clock_period(int ms) override { f_.clock_period_ = ms; }
        bool open_output() override { return f_.player_init_ok_; }
        AudioOutputInUse output_in_use() override { return f_.player_output_; }
        std::string output_failure() override { return f_.player_failure_; }
        void close_output() override { ++f_.player_frees_; }
        void skip_by_listener(std::string_view nickname) override {
            ++f_.stream_stops_;
            f_.skipped_by_.emplace_back(nickname);
        }
        StreamState player_state() override { return f_.player_state_; }
        std::int64_t play_position() override { return f_.player_position_; }
        void play_request(int row) override { f_.played_rows_.push_back(row); }

      private:
        LinkServiceFixture& f_;
    };
    // The time the request interval is measured on: the test moves now_.
    class ScriptedTime final : public ServerTime {
      public:
        explicit ScriptedTime(LinkServiceFixture& f) : f_(f) {}
        std::chrono::steady_clock::time_point steady_now() const override { return f_.now_; }

      private:
        LinkServiceFixture& f_;
    };

    // The service over the scripted player and time, telling `view` what changed.
    void make_service(ServerView& view, LinkOptions options = testing::loopback_link_options()) {
        own_service_ = std::make_unique<LinkService>(globals_, view, player_relay_, queue_.poster(),
                                                     std::move(options), time_);
        service_ = own_service_.get();
    }
    // The music service holds its song details until the test lets them go. The gate lets
    // them go when the fixture ends too, also after an assertion ended the test early.
    void hold_song_details() {
        details_held_ = std::unique_lock(details_gate_);
        fake_.set_handler([this](const fakes::FakeRequest& r) {
            std::lock_guard wait_for_test(details_gate_);
            return song_detail_answer(r);
        });
    }
    void release_song_details() {
        if (details_held_.owns_lock()) details_held_.unlock();
    }

    void start() {
        service_->toggle_server();
        ASSERT_TRUE(service_->server().is_running());
        port_ = service_->server().port();
    }

    void step() {
        queue_.run_pending();
        for (auto& c : clients_) c->pump();
    }
    bool wait(const std::function<bool()>& done) {
        return wait_until([this] { step(); }, done);
    }

    RawClient& connect() {
        clients_.push_back(std::make_unique<RawClient>(port_));
        EXPECT_TRUE(clients_.back()->connected());
        return *clients_.back();
    }

    // Connects and joins; returns once the newcomer has its whole join sequence.
    RawClient& join(std::string_view nickname, std::string_view address = "10.0.0.5") {
        RawClient& c = connect();
        c.send(link_name::kUserJoin, link_fields_payload({nickname, address}));
        EXPECT_TRUE(wait([&] { return c.count(link_name::kLoginState) > 0; }));
        c.joined = true;
        return c;
    }

    // Everything `from` sent before has been handled and every joined client has what that
    // caused: a chat-time probe from `from` comes back to all of them. Per connection, both
    // directions keep their order.
    void settle(RawClient& from) {
        namespace n = link_name;
        std::vector<std::pair<RawClient*, int>> joined;
        for (auto& c : clients_) {
            if (c->joined && !c->closed_by_server()) {
                joined.emplace_back(c.get(), c->count(n::kChatTimeRelay));
            }
        }
        from.send(n::kChatTime, link_text_payload("probe"));
        ASSERT_TRUE(wait([&] {
            for (auto& [c, before] : joined) {
                if (c->count(n::kChatTimeRelay) <= before) return false;
            }
            return true;
        }));
        // The probe itself is no part of what the test looks at.
        for (auto& [c, before] : joined) {
            auto& m = c->messages;
            for (auto it = m.end(); it != m.begin();) {
                --it;
                if (it->name == n::kChatTimeRelay && link_payload_text(it->payload) == "probe") {
                    m.erase(it);
                    break;
                }
            }
        }
    }
    void settle() { settle(*clients_.front()); }
    // settle(), and every request taken in has its song details (and its row, when it got
    // one): requests wait for their details apart from the other messages.
    void settle_requests() {
        settle();
        ASSERT_TRUE(wait([this] { return service_->requests_waiting() == 0; }));
    }

    // Sends 点播歌曲 and waits until the request is in the queue.
    void request(RawClient& from, std::string_view requester, std::string_view song_id) {
        const int before = service_->requests().count();
        from.send(link_name::kRequestSong, link_fields_payload({requester, song_id}));
        ASSERT_TRUE(wait([&] { return service_->requests().count() > before; }));
    }

    Names queue_ids() const {
        Names ids;
        for (const SongRequest& r : service_->requests().rows()) ids.push_back(r.song_id);
        return ids;
    }

    // Before fake_, so that it outlives the handler threads that wait on it.
    std::mutex details_gate_;
    std::unique_lock<std::mutex> details_held_;
    testing::WindowQueue queue_;
    fakes::FakeHttpServer fake_;
    ServerGlobals globals_;
    std::unique_ptr<LinkService> own_service_;  // the service make_service made
    LinkService* service_ = nullptr;            // the service under test: that one, or a program's
    std::vector<std::unique_ptr<RawClient>> clients_;
    int port_ = 0;

    bool player_init_ok_ = true;
    AudioOutputInUse player_output_ = AudioOutputInUse::None;
    std::string player_failure_;  // what the sound server answered, as the player says it
    int services_started_ = 0;
    int clock_period_ = -1;  // the period the service last gave the clocks
    int player_frees_ = 0;
    int stream_stops_ = 0;
    StreamState player_state_ = StreamState::stopped;
    std::int64_t player_position_ = 0;
    std::vector<int> played_rows_;
    std::vector<std::string> skipped_by_;  // the nicknames of listeners' skips
    // The time the request interval is measured on; tests move it.
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
    ScriptedPlayer player_{*this};
    // What the service plays through: the scripted player, or the playback a test made.
    PlayerRelay player_relay_{player_};
    ScriptedTime time_{*this};
};

}  // namespace quarvel::testing

#pragma once
// What a program that runs the server's cores without their window stands in for the rest: a
// view that shows nothing, songs that start unannounced, no local songs, and (for a link service
// without playback) a player that plays nothing and opens its output at once. For the road
// server of the client tests, the benches and the tests that make playback after the service.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/playback.h"
#include "server/core/player_port.h"
#include "server/core/server_view.h"

namespace quarvel::testing {

class QuietView final : public ServerView {
  public:
    void log(std::string_view) override {}
    void sound_card_failure() override {}
    void running_changed(bool) override {}
    void online_count_changed(int) override {}
    void user_joined(int, const OnlineUser&) override {}
    void user_left(int) override {}
    void user_changed(int, const OnlineUser&) override {}
    void request_added(int, const SongRequest&) override {}
    void request_removed(int) override {}
    void request_moved_to_top(int) override {}
    void requests_cleared() override {}
    void empty_queue_hint_changed(bool) override {}
    void skip_notice_changed(std::string_view) override {}
    void song_shown(std::string_view, std::string_view) override {}
    void picture_shown(const Bytes&) override {}
    void progress_shown(int, std::string_view, std::string_view) override {}
    void pause_button_changed(bool) override {}
    void random_play_changed(bool) override {}
    void tasks_changed(const std::vector<TimedTask>&, bool, std::string_view) override {}
    void task_file_changed(std::string_view) override {}
    void speaking_changed(bool) override {}
};

class Unannounced final : public SongAnnouncer {
  public:
    void announce(const std::string&, std::function<void()> then) override { then(); }
    void cancel_announcement() override {}
    void stop_announcement() override {}
};

class NoLocalSongs final : public LocalSongPort {
  public:
    bool local_song_playing() const override { return false; }
    void stop_local_song() override {}
};

class NoPlayer final : public ServerPlayerPort {
  public:
    void service_started() override {}
    void set_clock_period(int) override {}
    bool open_output() override { return true; }
    AudioOutputInUse output_in_use() override { return AudioOutputInUse::None; }
    void close_output() override {}
    void skip_by_listener(std::string_view) override {}
    StreamState player_state() override { return StreamState::stopped; }
    std::int64_t play_position() override { return 0; }
    void play_request(int) override {}
};

// A link service's player that can change under it: a test that makes playback after the service
// (which takes its player when it is made) points `to` at it; null: the fallback.
class PlayerRelay final : public ServerPlayerPort {
  public:
    explicit PlayerRelay(ServerPlayerPort& fallback) : fallback_(fallback) {}
    ServerPlayerPort* to = nullptr;
    void service_started() override { port().service_started(); }
    void set_clock_period(int ms) override { port().set_clock_period(ms); }
    bool open_output() override { return port().open_output(); }
    AudioOutputInUse output_in_use() override { return port().output_in_use(); }
    std::string output_failure() override { return port().output_failure(); }
    void close_output() override { port().close_output(); }
    void skip_by_listener(std::string_view nickname) override { port().skip_by_listener(nickname); }
    StreamState player_state() override { return port().player_state(); }
    std::int64_t play_position() override { return port().play_position(); }
    void play_request(int row) override { port().play_request(row); }

  private:
    ServerPlayerPort& port() { return to ? *to : fallback_; }
    ServerPlayerPort& fallback_;
};

}  // namespace quarvel::testing

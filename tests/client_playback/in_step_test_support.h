#pragma once
// What the in-step playback tests share: a link server on 127.0.0.1 that plays the part of the
// room's server, the fake music service with two generated songs, a client link core and its
// in-step playback on a test window queue, the null sink on a clock the test moves, and the
// runtime's clocks manual. Virtual time moves only in advance(): the sink, the continuations
// and the core's own clock all move by the same amount at once.

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/client_globals.h"
#include "client/core/link/client_link.h"
#include "client/core/playback/in_step_playback.h"
#include "platform/audio/playback_clock.h"
#include "platform/runtime/clock.h"
#include "tests/audio/support/mp3_fixture.h"
#include "tests/client_chat/client_link_support.h"
#include "tests/fakes/fake_music_service.h"
#include "tests/fakes/picture_bytes.h"
#include "tests/fakes/window_queue.h"
#include "tests/fakes/wire_bytes.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_message.h"
#include "toolkit/link/link_server.h"

namespace quarvel::testing {

// Decoded bytes per second of the generated songs (44100 Hz, two channels, 16 bits).
inline constexpr std::int64_t kBytesPerSecond = 44100 * 4;

inline std::string bytes_at(double seconds) {
    return std::to_string(static_cast<std::int64_t>(seconds * kBytesPerSecond));
}

class InStepTest : public ::testing::Test {
  protected:
    // The cores only keep references to the player and the music host set here.
    InStepTest() {
        AudioOutputOptions audio;
        audio.choice = AudioOutputChoice::Null;
        audio.clock = sink_clock_;
        side_.globals->audio_player = std::make_unique<AudioPlayer>(audio);
        side_.globals->services.music = MusicHost{"127.0.0.1", music_.port()};
        server_ = std::make_unique<LinkServer>(queue_.poster(), testing::loopback_link_options());
        EXPECT_TRUE(server_->start(0, [this](const LinkServerEvent& e) { on_server(e); }));
    }

    // The two songs: "42" of 30 seconds and "43" of 20; false when lame is missing.
    bool add_songs() {
        audio_testing::ToneSpec long_tone;
        long_tone.seconds = 30;
        long_tone.noise = 0.02;
        audio_testing::ToneSpec short_tone;
        short_tone.seconds = 20;
        short_tone.frequency = 660;
        const std::string long_path = audio_testing::cached_tone_mp3(long_tone);
        const std::string short_path = audio_testing::cached_tone_mp3(short_tone);
        if (long_path.empty() || short_path.empty()) return false;
        slow_mp3_ = audio_testing::read_whole_file(long_path);
        music_.add_song({.id = "42",
                         .name = "Tone",
                         .artists = {"Generator"},
                         .mp3 = slow_mp3_,
                         .picture = make_gif(8, 6, 1)});
        music_.add_song({.id = "43",
                         .name = "Other",
                         .artists = {"B"},
                         .mp3 = audio_testing::read_whole_file(short_path)});
        return true;
    }

    // What the core shows, recorded.
    struct RecordingPlaybackView : InStepView {
        explicit RecordingPlaybackView(InStepTest& test) : t(test) {}
        void show_sound_switch(bool on) override { t.switch_states_.push_back(on); }
        void show_warning_box(std::string_view text, std::string_view title) override {
            t.boxes_.push_back(std::string(title) + "|" + std::string(text));
        }
        void show_lyrics_title(const std::string& title) override {
            t.titles_.push_back(title);
            t.lyric_at_title_.push_back(t.labels().lyric_line());
        }
        void log(const std::string& line) override { t.log_lines_.push_back(line); }
        InStepTest& t;
    };

    // The core, made with a view that records what it shows. The link side is made anew around
    // it, as the program makes it: the core before the link that hands it the song messages.
    void make_playback(InStepOptions options = {}) {
        options.clock = [this] { return now_; };
        // Messages are handled the moment they arrive, unless a test says otherwise.
        if (!options.message_age) {
            options.message_age = [](MessageArrival) { return std::chrono::nanoseconds(0); };
        }
        side_.make_cores([&](LinkCores& cores) {
            auto playback = std::make_unique<InStepPlayback>(*side_.globals, cores.sender,
                                                             cores.chat, playback_view_,
                                                             queue_.poster(), std::move(options));
            playback_ = playback.get();
            return playback;
        });
        link_ = &side_.link();
    }
    // The core and its link side go (a test that replaces the player first lets them go).
    void drop_playback() {
        side_.cores.reset();
        playback_ = nullptr;
        link_ = nullptr;
    }
    ClientChat& chat() { return side_.chat(); }
    NowPlayingLabels& labels() { return side_.labels(); }

    void connect() {
        handle_ = 0;
        ASSERT_TRUE(link_->connect_to_server(server_->port(), "127.0.0.1"));
        ASSERT_TRUE(queue_.run_until([&] { return link_->connected() && handle_ != 0; }));
    }

    void on_server(const LinkServerEvent& e) {
        if (e.kind == LinkServerEventKind::connected) handle_ = e.handle;
        if (e.kind != LinkServerEventKind::data) return;
        std::string name;
        Bytes payload;
        split_link_message(e.data, name, payload);
        heard_.push_back(name);
    }
    int heard(std::string_view name) const {
        int n = 0;
        for (const std::string& h : heard_) n += h == name ? 1 : 0;
        return n;
    }

    // The server sends a message; returns once the client's dispatcher has handled it (a time
    // label sent behind it has arrived: the link keeps the order).
    void say(std::string_view name, std::string_view payload) {
        ASSERT_TRUE(server_->send(handle_, build_link_message(name, payload)));
        const std::string mark = "mark " + std::to_string(++marks_);
        ASSERT_TRUE(server_->send(
            handle_, build_link_message(link_name::kSongTime, link_text_payload(mark))));
        ASSERT_TRUE(queue_.run_until([&] { return labels().song_time() == mark; }));
    }
    void say_fields(std::string_view name, std::initializer_list<std::string_view> fields) {
        say(name, link_fields_payload(fields));
    }
    void say_text(std::string_view name, std::string_view text) {
        say(name, link_text_payload(text));
    }
    // Sends without waiting for the client to handle it (its dispatcher may be waiting).
    void send_fields(std::string_view name, std::initializer_list<std::string_view> fields) {
        ASSERT_TRUE(server_->send(handle_, build_link_message(name, link_fields_payload(fields))));
    }

    // Virtual time passes for the sink, the continuations and the core alike.
    void advance(int ms) {
        now_ += std::chrono::milliseconds(ms);
        sink_clock_->advance(std::chrono::milliseconds(ms));
        runtime::test_hooks::advance_clocks(ms);
        queue_.run_pending();
    }

    void wait_stream() {
        ASSERT_TRUE(queue_.run_until([&] { return !playback_->stream_loading(); }));
    }
    void wait_details() {
        ASSERT_TRUE(queue_.run_until([&] { return playback_->details_pending() == 0; }));
    }

    AudioPlayer& player() { return *side_.globals->audio_player; }
    StreamHandle stream() const { return playback_->sync().stream_handle; }
    double seconds_of(std::int64_t bytes) {
        return static_cast<double>(bytes) / static_cast<double>(kBytesPerSecond);
    }
    double heard_at() { return seconds_of(player().get_position(stream())); }
    // Where the stream stands once it has caught up: a stream that keeps time plays what it owes
    // through the null sink in chunks, so a reading on the way there is not yet its landing.
    double heard_settled(double at_least) {
        return audio_testing::settled([&] { return heard_at(); }, at_least);
    }
    // Moves virtual time on in small steps until the sink has played up to about `seconds`.
    // A stream that waits for its bytes during a step does not play through it, so how much
    // time that takes is not fixed.
    bool play_until(double seconds) {
        for (int step = 0; step < 2000; ++step) {
            if (heard_at() >= seconds - 0.03) return true;
            const double before = heard_at();
            advance(50);
            audio_testing::wait_for([&] { return heard_at() > before; },
                                    std::chrono::milliseconds(200));
        }
        return false;
    }

    // The runtime's clocks stay manual until everything below is gone; what is declared later
    // goes first: the link side with the core, then the server.
    struct ManualClocks {
        ManualClocks() { runtime::test_hooks::set_manual_clocks(true); }
        ~ManualClocks() { runtime::test_hooks::set_manual_clocks(false); }
    } manual_clocks_;
    testing::WindowQueue queue_;
    fakes::FakeMusicService music_;
    std::shared_ptr<ManualClock> sink_clock_ = std::make_shared<ManualClock>();
    std::chrono::steady_clock::time_point now_{};
    std::unique_ptr<LinkServer> server_;
    RecordingPlaybackView playback_view_{*this};
    ClientLinkSide side_{queue_.poster(), [] { return LocalTime{9, 5}; }};
    ClientLink* link_ = &side_.link();
    LinkHandle handle_ = 0;
    InStepPlayback* playback_ = nullptr;
    std::vector<std::string> heard_;
    std::vector<bool> switch_states_;
    std::vector<std::string> boxes_;
    std::vector<std::string> titles_;
    std::vector<std::string> log_lines_;       // the program's log (standard error in the program)
    std::vector<std::string> lyric_at_title_;  // the lyric line already shown when each came
    int marks_ = 0;
    std::string slow_mp3_;  // the bytes of song "42", for a route that sends them slowly
};

}  // namespace quarvel::testing

// One whole road: a listener's LinkClient requests a song, the server fetches its details and
// stream from the fake music service, the audio engine really decodes the MP3 (null sink),
// and the listener hears of it: 歌曲播放, then 歌曲时间, 歌曲进度 and 歌词变更 while it plays.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/runtime/clock.h"
#include "server/core/link_service.h"
#include "server/core/playback.h"
#include "server/core/server_globals.h"
#include "tests/audio/support/fake_sound_server.h"
#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/fake_music_service.h"
#include "tests/fakes/window_queue.h"
#include "tests/fakes/wire_bytes.h"
#include "tests/server/playback_fixture.h"
#include "tests/server/quiet_view.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_client.h"
#include "toolkit/link/link_message.h"

namespace quarvel {
namespace {

namespace n = link_name;
using Names = std::vector<std::string>;

struct Received {
    std::string name;
    Bytes payload;
};

class PlaybackRoadTest : public ::testing::Test {
  protected:
    PlaybackRoadTest() {
        runtime::test_hooks::set_manual_clocks(true);
        globals_ = create_server_globals();
        globals_->port = 0;
        globals_->music_host = MusicHost{"127.0.0.1", music_.port()};
        service_ = std::make_unique<LinkService>(*globals_, view_, player_, queue_.poster(),
                                                 testing::loopback_link_options());
        make_playback();
    }
    ~PlaybackRoadTest() override {
        client_.disconnect();
        player_.to = nullptr;
        playback_.reset();
        if (service_->running()) service_->toggle_server();
        service_.reset();
        free_server_globals(globals_);
        runtime::test_hooks::set_manual_clocks(false);
    }

    int count(std::string_view name) const {
        int c = 0;
        for (const Received& r : received_) c += r.name == name ? 1 : 0;
        return c;
    }
    Bytes last(std::string_view name) const {
        for (auto it = received_.rbegin(); it != received_.rend(); ++it) {
            if (it->name == name) return it->payload;
        }
        return {};
    }
    // Real time passes for the engine; the clocks move on by the same amount.
    bool run_until(const std::function<bool()>& done, int limit_ms = 15000) {
        for (int waited = 0; waited < limit_ms; waited += 50) {
            queue_.run_pending();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            runtime::test_hooks::advance_clocks(50);
        }
        return false;
    }

    // The service runs, the listener "dave" joins and requests song "42", and it starts.
    void start_song_42() {
        service_->toggle_server();
        ASSERT_TRUE(service_->running());
        ASSERT_TRUE(client_.connect(service_->server().port(), "127.0.0.1",
                                    [this](const LinkClientEvent& event) {
                                        if (event.kind != LinkClientEventKind::data) return;
                                        Received r;
                                        split_link_message(event.data, r.name, r.payload);
                                        received_.push_back(std::move(r));
                                    }));
        client_.send(build_link_message(n::kUserJoin, link_fields_payload({"dave", "127.0.0.1"})));
        ASSERT_TRUE(run_until([&] { return count(n::kLoginState) == 1; }));
        client_.send(build_link_message(n::kRequestSong, link_fields_payload({"dave", "42"})));
        ASSERT_TRUE(run_until([&] { return count(n::kSongStarted) == 1; }));
    }

    // Playback over the globals' audio player, as the service's player.
    void make_playback() {
        player_.to = nullptr;
        playback_.reset();
        playback_ = std::make_unique<Playback>(
            *globals_, view_, *service_, unannounced_, no_local_songs_,
            make_audio_song_player(*globals_->audio_player), queue_.poster());
        player_.to = playback_.get();
    }

    testing::WindowQueue queue_;
    fakes::FakeMusicService music_;
    testing::RecordingView view_;
    testing::NoPlayer no_player_;
    testing::PlayerRelay player_{no_player_};
    testing::Unannounced unannounced_;
    testing::NoLocalSongs no_local_songs_;
    std::unique_ptr<ServerGlobals> globals_;
    std::unique_ptr<LinkService> service_;
    std::unique_ptr<Playback> playback_;
    LinkClient client_{queue_.poster()};
    std::vector<Received> received_;
};

TEST_F(PlaybackRoadTest, ARequestFromAListenerPlaysAndTheListenerHearsOfItWhileTheEngineDecodes) {
    audio_testing::ToneSpec tone;
    tone.seconds = 20;
    tone.noise = 0.05;
    const std::string path = audio_testing::cached_tone_mp3(tone);
    if (path.empty()) GTEST_SKIP() << "lame is needed to make the MP3";
    music_.add_song({.id = "42",
                     .name = "Tone",
                     .artists = {"Generator"},
                     .mp3 = audio_testing::read_whole_file(path),
                     .picture = "not shown here",
                     .lyric = "[00:00.00]first line\n[00:01.00]second line\n",
                     .hot_comments = {{"ann", "http://127.0.0.1/a.jpg", "nice", "5"}}});

    start_song_42();
    EXPECT_EQ(link_payload_fields(last(n::kSongStarted)), (Names{"dave", "42"}));
    EXPECT_EQ(playback_->strip().song_title, "Tone - Generator");

    ASSERT_TRUE(run_until([&] {
        return count(n::kSongTime) > 0 && count(n::kSongProgress) > 0 &&
               link_payload_text(last(n::kLyricLine)) == "second line";
    }));
    EXPECT_EQ(link_payload_fields(last(n::kSongComment)),
              (Names{"http://127.0.0.1/a.jpg", "ann", "nice"}));
    const std::string time = link_payload_text(last(n::kSongTime));
    EXPECT_EQ(time.substr(time.size() - 8), " | 00:20") << time;
    // The engine decodes: the stream plays and its position moves on.
    AudioPlayer& player = *globals_->audio_player;
    const auto stream = globals_->now_playing.stream;
    EXPECT_EQ(player.is_active(stream), StreamState::playing);
    const std::int64_t before = player.get_position(stream);
    ASSERT_TRUE(run_until([&] { return player.get_position(stream) > before; }, 3000));
    EXPECT_GT(std::stod(link_payload_text(last(n::kSongProgress))), 0.0);
    EXPECT_FALSE(music_.requests("/audio/42.mp3").empty());
}

// The server's output is the tests' own sound server on a clock the test moves: the position the
// server tells a listener is what its output has played, also while and after the output stood
// still (a glitch of the room's sound), not where a clock running on would put it.
class PlaybackRoadOutputTest : public PlaybackRoadTest {
  protected:
    PlaybackRoadOutputTest() {
        player_.to = nullptr;
        playback_.reset();
        AudioOutputOptions audio;
        audio.clock = clock_;
        audio.sink_maker = output_.maker();
        globals_->audio_player = std::make_unique<AudioPlayer>(audio);
        make_playback();
    }

    // The output's clock moves on in 5 ms steps; after each the server's stream has written
    // what it can.
    void play_for(int ms) {
        for (int done = 0; done < ms; done += 5) {
            clock_->advance(std::chrono::milliseconds(5));
            ASSERT_TRUE(audio_testing::wait_for([&] { return output_.settled(); }));
        }
    }
    // The listener asks where the song is; the server's answer, in ms of the song.
    double asked_position_ms() {
        const int before = count(n::kPlayPosition);
        client_.send(build_link_message(n::kGetPlayPosition, ""));
        EXPECT_TRUE(run_until([&] { return count(n::kPlayPosition) > before; }));
        return std::stod(link_payload_text(last(n::kPlayPosition))) * 1000.0 / kBytesPerSecond;
    }
    double played_ms() { return static_cast<double>(output_.played()) * 1000.0 / kBytesPerSecond; }

    static constexpr double kBytesPerSecond = 44100 * 4;
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    audio_testing::FakeSoundServer output_{clock_, std::chrono::milliseconds(100)};
};

TEST_F(PlaybackRoadOutputTest, ThePositionTheServerTellsIsWhatItsOutputPlayedAfterAGlitch) {
    audio_testing::ToneSpec tone;
    tone.seconds = 10;
    const std::string path = audio_testing::cached_tone_mp3(tone);
    if (path.empty()) GTEST_SKIP() << "lame is needed to make the MP3";
    music_.add_song({.id = "42",
                     .name = "Tone",
                     .artists = {"Generator"},
                     .mp3 = audio_testing::read_whole_file(path)});
    start_song_42();

    play_for(1000);
    EXPECT_NEAR(asked_position_ms(), played_ms(), 1.0);
    // The output stands still for 100 ms: the server's stream is held up writing to it.
    output_.stand_still(true);
    play_for(100);
    EXPECT_NEAR(asked_position_ms(), played_ms(), 1.0) << "no further than the output played";
    output_.stand_still(false);
    play_for(500);
    const double after = asked_position_ms();
    EXPECT_NEAR(after, played_ms(), 1.0);
    EXPECT_NEAR(after, 1500.0, 5.0) << "the room slipped by the 100 ms its output stood";
}

}  // namespace
}  // namespace quarvel

#pragma once
// Playback over a running link service: a real LinkServer on 127.0.0.1 with bare-socket
// clients, the fake music service, a scripted player and manual clocks. Window-thread tasks
// (worker results) run when the test steps.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/clock.h"
#include "server/core/playback.h"
#include "tests/fakes/fake_music_service.h"
#include "tests/server/fake_song_player.h"
#include "tests/server/link_service_fixture.h"

namespace quarvel::testing {

class PlaybackFixture : public LinkServiceFixture {
  protected:
    using Stream = SongPlayer::Stream;

    // A local song the test scripts: a skip finds it playing while local_song_playing_ is set.
    // Once a test made timed tasks (`to`), they are the local songs.
    class ScriptedLocalSongs final : public LocalSongPort {
      public:
        explicit ScriptedLocalSongs(PlaybackFixture& f) : f_(f) {}
        LocalSongPort* to = nullptr;
        bool local_song_playing() const override {
            return to ? to->local_song_playing() : f_.local_song_playing_;
        }
        void stop_local_song() override {
            if (to) return to->stop_local_song();
            f_.local_song_playing_ = false;
        }

      private:
        PlaybackFixture& f_;
    };
    // Who announces each song: the announcer a test gives (`to`), or nobody, and the song starts
    // at once.
    class AnnouncerRelay final : public SongAnnouncer {
      public:
        SongAnnouncer* to = nullptr;
        void announce(const std::string& text, std::function<void()> then) override {
            if (to) return to->announce(text, std::move(then));
            then();
        }
        void cancel_announcement() override {
            if (to) to->cancel_announcement();
        }
        void stop_announcement() override {
            if (to) to->stop_announcement();
        }
    };

    PlaybackFixture() {
        runtime::test_hooks::set_manual_clocks(true);
        globals_.music_host = MusicHost{"127.0.0.1", music_.port()};
        make_service(view_);
        make_playback();
    }
    ~PlaybackFixture() override {
        player_relay_.to = nullptr;
        announcer_.to = nullptr;
        own_playback_.reset();
        runtime::test_hooks::set_manual_clocks(false);
    }

    // Playback as the program connects it: the service's player, with the scripted local
    // songs and, when given, an announcer.
    void make_playback(SongAnnouncer* announcer = nullptr) {
        player_relay_.to = nullptr;
        own_playback_.reset();
        announcer_.to = announcer;
        own_playback_ = std::make_unique<Playback>(globals_, view_, *service_, announcer_,
                                                   local_songs_, player_, queue_.poster(), time_);
        playback_ = own_playback_.get();
        player_relay_.to = playback_;
    }

    // A song the fake service knows, with audio, a picture and a lyric line at 00:01.
    fakes::FakeSong& add_song(const std::string& id, std::vector<fakes::FakeComment> hot = {},
                              std::vector<fakes::FakeComment> floor = {}) {
        fakes::FakeSong song;
        song.id = id;
        song.name = "Song " + id;
        song.artists = {"Artist " + id};
        song.mp3 = "mp3 of " + id;
        song.picture = "picture of " + id;
        song.lyric = "[00:01.00]line of " + id + "\n";
        song.hot_comments = std::move(hot);
        song.floor_comments = std::move(floor);
        music_.add_song(song);
        songs_[id] = song;
        return songs_[id];
    }

    // A request row straight into the queue, as the link service makes it; `length_ms` as its
    // song detail gave it.
    void queue_song(const std::string& id, const std::string& requester = "alice",
                    std::int64_t length_ms = 0) {
        LinkServicePeer::requests(*service_).append(
            SongRequest{"Song " + id, "Artist " + id, requester, id, length_ms});
    }

    // Moves the clocks and the steady time on by `ms`, then runs what the workers sent back so
    // far.
    void tick(int ms = 500) {
        now_ += std::chrono::milliseconds(ms);
        runtime::test_hooks::advance_clocks(ms);
        step();
    }

    // Waits until the song that is starting plays (or failed).
    bool started() {
        return wait([this] { return !playback_->starting(); });
    }

    Stream now_stream() const { return globals_.now_playing.stream; }
    int request_period() const { return playback_->request_clock().period(); }
    int progress_period() const { return playback_->progress_clock().period(); }
    // The song now playing ends by itself.
    void end_song() { player_->set_state(now_stream(), StreamState::stopped); }

    RecordingView view_;
    std::shared_ptr<FakeSongPlayer> player_ = std::make_shared<FakeSongPlayer>();
    std::map<std::string, fakes::FakeSong> songs_;
    std::unique_ptr<Playback> own_playback_;  // the playback make_playback made
    Playback* playback_ = nullptr;            // playback under test: that one, or a program's
    bool local_song_playing_ = false;
    ScriptedLocalSongs local_songs_{*this};
    AnnouncerRelay announcer_;
    // Last: stopped first, so answers held for a test are let go before anything else goes.
    fakes::FakeMusicService music_;
};

}  // namespace quarvel::testing

#pragma once
// Playback over a running link service: a real LinkServer on 127.0.0.1 with bare-socket
// clients, the fake music service, a scripted player and manual clocks. Window-thread tasks
// (worker results) run when the test steps.

#include <gtest/gtest.h>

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

class RecordingView : public ServerView {
  public:
    void log(std::string_view line) override { lines.emplace_back(line); }
    void changed(ServerChange what) override { ++changes[what]; }

    bool logged(std::string_view line) const {
        for (const std::string& l : lines) {
            if (l == line) return true;
        }
        return false;
    }

    std::vector<std::string> lines;
    std::map<ServerChange, int> changes;
};

class PlaybackFixture : public LinkServiceFixture {
  protected:
    using Stream = SongPlayer::Stream;

    PlaybackFixture() {
        runtime::test_hooks::set_manual_clocks(true);
        globals_.music_host = MusicHost{"127.0.0.1", music_.port()};
        service_ = std::make_unique<LinkService>(globals_, view_, queue_.poster(), hooks(),
                                                 link_options());
        make_playback();
    }
    ~PlaybackFixture() override {
        playback_.reset();
        globals_.clocks.stop_all();
        runtime::test_hooks::set_manual_clocks(false);
    }

    void make_playback(PlaybackHooks hooks = {}) {
        playback_.reset();
        playback_ = std::make_unique<Playback>(globals_, view_, *service_, player_, queue_.poster(),
                                               std::move(hooks));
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

    // A request row straight into the queue, as the link service makes it.
    void queue_song(const std::string& id, const std::string& requester = "alice") {
        service_->requests().append(SongRequest{"Song " + id, "Artist " + id, requester, id});
    }

    // Moves the clocks on by `ms`, then runs what the workers sent back so far.
    void tick(int ms = 500) {
        runtime::test_hooks::advance_clocks(ms);
        step();
    }

    // Waits until the song that is starting plays (or failed).
    bool started() {
        return wait([this] { return !playback_->starting(); });
    }

    Stream now_stream() const { return globals_.now_playing.stream; }
    // The song now playing ends by itself.
    void end_song() { player_->set_state(now_stream(), StreamState::stopped); }

    RecordingView view_;
    std::shared_ptr<FakeSongPlayer> player_ = std::make_shared<FakeSongPlayer>();
    std::map<std::string, fakes::FakeSong> songs_;
    std::unique_ptr<Playback> playback_;
    // Last: stopped first, so answers held for a test are let go before anything else goes.
    fakes::FakeMusicService music_;
};

}  // namespace quarvel::testing

#pragma once
// The server as the program makes it (ServerApplication), over a fixture's window-thread queue,
// link options, scripted song player and music service, for the window tests: the fixture's own
// link service and playback make way for the program's, and the fixture's pointers lead to the
// program's objects.

#include <memory>
#include <string>
#include <utility>

#include "platform/audio/media_player.h"
#include "server/forms/server_application.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/wire_bytes.h"

namespace quarvel::testing {

// The program's options as the window tests give them: sys.ini and the key in the test's folder,
// a fixed LAN address, everything on the test's window-thread queue.
inline ServerApplicationOptions window_test_options(const TempDir& dir, WindowPoster poster,
                                                    LinkOptions link,
                                                    std::shared_ptr<SongPlayer> player,
                                                    MediaPlayer& media, const ServerTime& time) {
    ServerApplicationOptions options;
    options.window.settings_file = dir.path() / "sys.ini";
    options.window.key_folder = dir.path() / "keys";
    options.window.local_address = "192.168.1.23";
    options.update.folder = dir.path();
    options.poster = std::move(poster);
    options.link = std::move(link);
    options.player = std::move(player);
    options.media = &media;
    options.time = &time;
    options.speech.temp_folder = dir.path();
    return options;
}

// A media player on the silent output, for a program whose test needs none of its own.
inline std::unique_ptr<MediaPlayer> silent_media_player(WindowPoster poster) {
    AudioOutputOptions output;
    output.choice = AudioOutputChoice::Null;
    return std::make_unique<MediaPlayer>(std::move(poster), output);
}

// The program over a test's globals. The window's start-up sets the default port and music
// host: the test's come back once it has run.
inline std::unique_ptr<ServerApplication> open_test_program(ServerGlobals& globals,
                                                            ServerApplicationOptions options) {
    const MusicHost host = globals.music_host;
    auto app = std::make_unique<ServerApplication>(globals, std::move(options));
    globals.port = 0;
    globals.music_host = host;
    return app;
}

template <class Fixture>
class ServerWindowFixture : public Fixture {
  protected:
    ~ServerWindowFixture() override { close_program(); }

    // The program, with the fixture's scripted song player; `media` and `time` when the test
    // has its own.
    void open_window(MediaPlayer* media = nullptr, const ServerTime* time = nullptr) {
        close_program();
        this->player_relay_.to = nullptr;
        this->own_playback_.reset();
        this->own_service_.reset();
        if (!media) {
            if (!silent_media_) silent_media_ = silent_media_player(this->queue_.poster());
            media = silent_media_.get();
        }
        app_ = open_test_program(
            this->globals_,
            window_test_options(dir_, this->queue_.poster(), loopback_link_options(), this->player_,
                                *media, time ? *time : this->time_));
        window_ = &app_->window();
        this->service_ = &app_->link_service();
        this->playback_ = &app_->playback();
    }

    // The program closes its window, then everything goes.
    void close_program() {
        app_.reset();
        window_ = nullptr;
        this->service_ = nullptr;
        this->playback_ = nullptr;
    }

    TempDir dir_;
    std::unique_ptr<MediaPlayer> silent_media_;
    std::unique_ptr<ServerApplication> app_;
    ServerMainWindow* window_ = nullptr;
};

}  // namespace quarvel::testing

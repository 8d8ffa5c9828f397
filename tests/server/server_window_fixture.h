#pragma once
// The server's main window over a playback fixture, for the window tests: the fixture's own link
// service and playback make way for the window's, made as the program makes them.

#include <memory>
#include <string>

#include "server/forms/server_link_view.h"
#include "server/forms/server_main_window.h"
#include "server/forms/server_playback_view.h"
#include "tests/fakes/temp_dir.h"

namespace quarvel::testing {

template <class Fixture>
class ServerWindowFixture : public Fixture {
  protected:
    ~ServerWindowFixture() override { window_.reset(); }

    void open_window() {
        this->playback_.reset();
        this->service_.reset();
        ServerWindowOptions options;
        options.settings_file = dir_.path() / "sys.ini";
        options.key_folder = dir_.path() / "keys";
        options.local_address = [] { return std::string("192.168.1.23"); };
        window_ = std::make_unique<ServerMainWindow>(this->globals_, options);
        this->globals_.port = 0;
        this->globals_.music_host = MusicHost{"127.0.0.1", this->music_.port()};
        this->service_ =
            make_link_service(*window_, this->queue_.poster(), this->link_options(), this->time_);
        this->playback_ =
            quarvel::make_playback(*window_, *this->service_, this->player_, this->queue_.poster());
        this->playback_->set_local_songs(&this->local_songs_);
    }

    TempDir dir_;
    std::unique_ptr<ServerMainWindow> window_;
};

}  // namespace quarvel::testing

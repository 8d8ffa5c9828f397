#pragma once
// Playback on the main window: the player strip (picture, song name, source title, lyric line,
// slider, time, pause button), and the pause and skip buttons, the progress slider and the
// random-play switch that drive it.

#include "platform/ui/controls.h"
#include "server/core/playback.h"
#include "server/core/server_view.h"
#include "server/forms/server_main_window.h"

namespace quarvel {

class ServerPlaybackView {
  public:
    // Binds the strip's controls and shows the strip.
    ServerPlaybackView(ServerMainWindow& window, Playback& playback);
    ServerPlaybackView(const ServerPlaybackView&) = delete;
    ServerPlaybackView& operator=(const ServerPlaybackView&) = delete;

    // Shows one part of the strip again; other changes are not its business.
    void show(ServerChange what);

  private:
    void bind_controls();
    void show_song();
    void show_song_picture();
    void show_progress();
    void show_pause_button();

    ServerMainWindow& window_;
    Playback& playback_;
    ui::Label song_name_;
    ui::Label player_title_;
    ui::Picture picture_;
    ui::Slider progress_;
    ui::Label time_;
    ui::Label lyric_;
    ui::SuperButton pause_;
    ui::SlideSwitch random_;
};

}  // namespace quarvel

#pragma once
// Playback on the main window: the player strip (picture, song name, source title, lyric line,
// slider, time, pause button) and the skip notice, and the pause and skip buttons, the progress
// slider and the random-play switch that drive it.

#include "platform/ui/controls.h"
#include "server/core/playback.h"
#include "server/forms/server_main_window.h"

namespace quarvel {

class ServerPlaybackView {
  public:
    // Binds the strip's controls and shows the strip.
    ServerPlaybackView(ServerMainWindow& window, Playback& playback);
    ServerPlaybackView(const ServerPlaybackView&) = delete;
    ServerPlaybackView& operator=(const ServerPlaybackView&) = delete;

    // ---- What changed ----
    void show_song(std::string_view song_title, std::string_view source_title);
    void show_song_picture(const Bytes& picture);
    void show_progress(int slider_position, std::string_view time_text,
                       std::string_view lyric_line);
    void show_pause_button(bool pressed);
    void show_random_play(bool on);
    void show_skip_notice(std::string_view text);

  private:
    void bind_controls();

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
    ui::Label skip_notice_;
};

}  // namespace quarvel

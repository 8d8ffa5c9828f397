#pragma once
// The main window as the view of in-step playback: the sound switch's state, its failure box, the
// song title the desktop lyrics show when a song starts, and the program's log line about the sound
// output.

#include <string>
#include <string_view>

#include "client/core/playback/in_step_playback.h"

namespace quarvel {

class ClientMainWindow;
class LyricsDisplay;

class ClientPlaybackView : public InStepView {
  public:
    ClientPlaybackView(ClientMainWindow& window, LyricsDisplay& lyrics);
    ClientPlaybackView(const ClientPlaybackView&) = delete;
    ClientPlaybackView& operator=(const ClientPlaybackView&) = delete;

    // ---- InStepView ----
    void show_sound_switch(bool on) override;
    void show_warning_box(std::string_view text, std::string_view title) override;
    void show_lyrics_title(const std::string& title) override;
    void log(const std::string& line) override;

  private:
    ClientMainWindow& window_;
    LyricsDisplay& lyrics_;
};

}  // namespace quarvel

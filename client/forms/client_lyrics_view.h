#pragma once
// The desktop lyrics in the main window: the lyrics button that switches the lyrics window on
// and off (with the tray's 歌词显示), the small panel above it with the colour preset, font
// face, size and style lists, and the listener's choices, which pz.ini keeps; each choice
// restyles the lyrics window at once.

#include "client/core/lyrics/lyrics_settings.h"

namespace quarvel {

class ClientMainWindow;
class LyricsDisplay;

class ClientLyricsView {
  public:
    // Binds the lyrics button, the panel and its lists.
    ClientLyricsView(ClientMainWindow& window, LyricsDisplay& lyrics);
    ClientLyricsView(const ClientLyricsView&) = delete;
    ClientLyricsView& operator=(const ClientLyricsView&) = delete;

    // The listener's choices: from pz.ini at start-up, then the lists'.
    LyricsSettings& choices() { return choices_; }
    const LyricsSettings& choices() const { return choices_; }

    // Start-up, with the settings read: the window in the chosen look, the welcome line, hidden,
    // and the lists showing the choices.
    void show_start_look();

    // The lyrics button: lyrics on or off, with the panel and the tray item.
    void toggle_desktop_lyrics();
    // The tray's 歌词显示: lyrics on or off, with the button and the tray item; true when they
    // went on.
    bool switch_lyrics();
    void on_lyrics_button_hover(bool entered);
    void close_lyric_settings_panel();

  private:
    void bind_controls();
    void show_tray_tick(bool on);

    ClientMainWindow& window_;
    LyricsDisplay& lyrics_;
    LyricsSettings choices_;
};

}  // namespace quarvel

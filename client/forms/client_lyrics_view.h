#pragma once
// The desktop lyrics in the main window: the lyrics button that switches the lyrics window on
// and off (with the tray's 歌词显示), the small panel above it with the colour preset, font
// face, size and style lists, and the listener's choices, which pz.ini keeps; each choice
// restyles the lyrics window at once.

#include <string_view>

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

    // Start-up: the lyrics window at its default size.
    void create_window();
    // Start-up, with the settings read: the window in the chosen look, the welcome line, hidden,
    // and the lists showing the choices.
    void show_start_look();

    // The lyrics button: lyrics on or off, with the panel and the tray item.
    void toggle_desktop_lyrics();
    // The tray's 歌词显示: lyrics on or off, with the button and the tray item.
    void toggle_from_tray();
    void on_lyrics_button_hover(bool entered);
    void close_lyric_settings_panel();
    // The preset list's handler: 0..10 recolours the lyrics; the index is kept whatever it is.
    void apply_colour_preset(int index);
    // The font face, size and style lists' handler (`list` is the one chosen from): keeps the
    // choice, sets the lyrics' font from the three choices and redraws.
    void apply_lyrics_font(std::string_view list, int item);
    // The font of the kept choices, as the lists' items name it; no redraw.
    void set_lyrics_font();

  private:
    void bind_controls();
    // Lyrics on or off, with the button and the tray item; true when they went on.
    bool switch_lyrics();
    void show_tray_tick(bool on);

    ClientMainWindow& window_;
    LyricsDisplay& lyrics_;
    LyricsSettings choices_;
};

}  // namespace quarvel

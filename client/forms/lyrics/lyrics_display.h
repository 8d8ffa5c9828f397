#pragma once
// The desktop lyrics window as the client drives it: made at start-up, shown and hidden by the
// lyrics button and the tray, restyled by the lyric settings, and given the song titles and
// lyric lines. DesktopLyricsDisplay is the real one; the start-up tests record the calls.

#include <string>

#include "client/forms/lyrics/desktop_lyrics.h"

namespace quarvel {

class LyricsDisplay {
  public:
    virtual ~LyricsDisplay() = default;
    // Makes the window at its default size; a press drags it and a close request is ignored.
    virtual void create() = 0;
    // The font of a face, a size in pixels and bold or regular; no redraw.
    virtual void set_font(const std::string& face, int size, bool bold) = 0;
    // Applies colour preset 0..10 and redraws; another number changes nothing.
    virtual void apply_preset(int preset) = 0;
    // Draws the line again in the look set meanwhile.
    virtual void redraw() = 0;
    // A new line, nothing of it played yet.
    virtual void set_text(const std::string& text) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
};

// The lyrics window of the desktop. It lives as long as its owner, the program's whole run.
class DesktopLyricsDisplay : public LyricsDisplay {
  public:
    DesktopLyrics& lyrics() { return lyrics_; }

    void create() override;
    void set_font(const std::string& face, int size, bool bold) override;
    void apply_preset(int preset) override;
    void redraw() override;
    void set_text(const std::string& text) override;
    void show() override;
    void hide() override;

  private:
    DesktopLyrics lyrics_;
};

}  // namespace quarvel

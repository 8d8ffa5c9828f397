#include "client/forms/lyrics/lyrics_display.h"

#include "client/core/lyrics/colour_presets.h"

namespace quarvel {

void DesktopLyricsDisplay::create() {
    if (!lyrics_.create()) return;
    lyrics_.set_hit_move(true);
    // Only the end of the desktop session closes it; the program ends it itself.
    lyrics_.set_no_close(true);
}

void DesktopLyricsDisplay::set_font(const std::string& face, int size, bool bold) {
    lyrics_.set_font(face, size, bold, false, false);
}

void DesktopLyricsDisplay::apply_preset(int preset) {
    const ColourPreset* colours = colour_preset(preset);
    if (!colours) return;
    lyrics_.set_normal_colours(colours->first_colour, colours->second_colour,
                               colours->outline_colour, colours->mode);
    lyrics_.redraw();
}

void DesktopLyricsDisplay::redraw() {
    lyrics_.redraw();
}

void DesktopLyricsDisplay::set_text(const std::string& text) {
    lyrics_.set_text(text);
}

void DesktopLyricsDisplay::show() {
    lyrics_.show();
}

void DesktopLyricsDisplay::hide() {
    lyrics_.hide();
}

}  // namespace quarvel

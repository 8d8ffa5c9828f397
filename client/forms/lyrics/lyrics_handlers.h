#pragma once
// The lyric settings applied straight to a desktop lyrics window, without the
// main window: each handler applies one choice to it and keeps it in the
// listener's choices; also the start-up application of saved choices. The
// main window's lyrics view keeps its own choices and shares only the
// preset's colours (through LyricsDisplay).

#include "client/core/lyrics/lyrics_settings.h"

namespace quarvel {

class DesktopLyrics;

// The colours of preset 0..10 and a redraw; another index changes nothing.
void apply_preset_colours(DesktopLyrics& lyrics, int index);

// Handlers. Preset: indexes 0..10 recolour the line and redraw; the index is
// kept whatever it was. Font face, size, style: the item chosen is kept (a
// style item other than 0 or 1 keeps the style), then the font is set from
// the kept choices and the line redrawn.
void apply_colour_preset(DesktopLyrics& lyrics, LyricsSettings& settings, int index);
void apply_lyrics_font_face(DesktopLyrics& lyrics, LyricsSettings& settings, int item);
void apply_lyrics_font_size(DesktopLyrics& lyrics, LyricsSettings& settings, int item);
void apply_lyrics_font_style(DesktopLyrics& lyrics, LyricsSettings& settings, int item);

// set_font from the choices: the face item's text, the size item's text as a
// number (an index without an item gives size 0, which makes no font), bold
// as chosen, no italic or underline. No redraw.
void set_lyrics_font(DesktopLyrics& lyrics, const LyricsSettings& settings);
// Start-up: the font as above, then the preset when it is 0..10 (with a
// redraw); another preset index applies none.
void apply_saved_lyrics_settings(DesktopLyrics& lyrics, const LyricsSettings& settings);

}  // namespace quarvel

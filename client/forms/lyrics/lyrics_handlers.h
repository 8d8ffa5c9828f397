#pragma once
// The lyric settings applied to the lyrics window: each handler applies one
// choice and keeps it in the listener's choices; also the start-up application
// of saved choices. The main window's lyric-settings lists call them.

#include "client/core/lyrics/lyrics_settings.h"

namespace quarvel {

class LyricsDisplay;

// Handlers. Preset: indexes 0..10 recolour the line and redraw; the index is
// kept whatever it was. Font face, size, style: the item chosen is kept (a
// style item other than 0 or 1 keeps the style), then the font is set from
// the kept choices and the line redrawn.
void apply_colour_preset(LyricsDisplay& lyrics, LyricsSettings& settings, int index);
void apply_lyrics_font_face(LyricsDisplay& lyrics, LyricsSettings& settings, int item);
void apply_lyrics_font_size(LyricsDisplay& lyrics, LyricsSettings& settings, int item);
void apply_lyrics_font_style(LyricsDisplay& lyrics, LyricsSettings& settings, int item);

// set_font from the choices: the face item's text, the size item's text as a
// number (an index without an item gives no face, which falls back, or size 0,
// which makes no font, so nothing is drawn), bold as chosen. No redraw.
void set_lyrics_font(LyricsDisplay& lyrics, const LyricsSettings& settings);
// Start-up: the font as above, then the preset when it is 0..10 (with a
// redraw); another preset index applies none.
void apply_saved_lyrics_settings(LyricsDisplay& lyrics, const LyricsSettings& settings);

}  // namespace quarvel

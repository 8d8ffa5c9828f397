#include "client/forms/lyrics/lyrics_handlers.h"

#include "client/core/lyrics/colour_presets.h"
#include "client/core/text_values.h"
#include "client/forms/lyrics/lyrics_display.h"

namespace quarvel {

namespace {

void apply_known_preset(LyricsDisplay& lyrics, int index) {
    if (colour_preset(index)) lyrics.apply_preset(index);
}

}  // namespace

void apply_colour_preset(LyricsDisplay& lyrics, LyricsSettings& settings, int index) {
    apply_known_preset(lyrics, index);
    settings.lyrics_preset_index = index;
}

void apply_lyrics_font_face(LyricsDisplay& lyrics, LyricsSettings& settings, int item) {
    settings.lyrics_font_index = item;
    set_lyrics_font(lyrics, settings);
    lyrics.redraw();
}

void apply_lyrics_font_size(LyricsDisplay& lyrics, LyricsSettings& settings, int item) {
    settings.lyrics_size_index = item;
    set_lyrics_font(lyrics, settings);
    lyrics.redraw();
}

void apply_lyrics_font_style(LyricsDisplay& lyrics, LyricsSettings& settings, int item) {
    // Only the two items mean a style; anything else keeps the one chosen.
    if (item == 0) settings.lyrics_bold = false;
    if (item == 1) settings.lyrics_bold = true;
    set_lyrics_font(lyrics, settings);
    lyrics.redraw();
}

void set_lyrics_font(LyricsDisplay& lyrics, const LyricsSettings& settings) {
    lyrics.set_font(lyrics_font_item(settings.lyrics_font_index),
                    text_to_int(lyrics_size_item(settings.lyrics_size_index)),
                    settings.lyrics_bold);
}

void apply_saved_lyrics_settings(LyricsDisplay& lyrics, const LyricsSettings& settings) {
    set_lyrics_font(lyrics, settings);
    apply_known_preset(lyrics, settings.lyrics_preset_index);
}

}  // namespace quarvel

#include "client/forms/lyrics/lyrics_handlers.h"

#include "client/core/lyrics/colour_presets.h"
#include "client/core/text_values.h"
#include "client/forms/lyrics/desktop_lyrics.h"

namespace quarvel {

void apply_preset_colours(DesktopLyrics& lyrics, int index) {
    if (const ColourPreset* preset = colour_preset(index)) {
        lyrics.set_normal_colours(preset->first_colour, preset->second_colour,
                                  preset->outline_colour, preset->mode);
        lyrics.redraw();
    }
}

void apply_colour_preset(DesktopLyrics& lyrics, LyricsSettings& settings, int index) {
    apply_preset_colours(lyrics, index);
    settings.lyrics_preset_index = index;
}

void apply_lyrics_font_face(DesktopLyrics& lyrics, LyricsSettings& settings, int item) {
    settings.lyrics_font_index = item;
    set_lyrics_font(lyrics, settings);
    lyrics.redraw();
}

void apply_lyrics_font_size(DesktopLyrics& lyrics, LyricsSettings& settings, int item) {
    settings.lyrics_size_index = item;
    set_lyrics_font(lyrics, settings);
    lyrics.redraw();
}

void apply_lyrics_font_style(DesktopLyrics& lyrics, LyricsSettings& settings, int item) {
    if (item == 0) settings.lyrics_bold = false;
    if (item == 1) settings.lyrics_bold = true;
    set_lyrics_font(lyrics, settings);
    lyrics.redraw();
}

void set_lyrics_font(DesktopLyrics& lyrics, const LyricsSettings& settings) {
    lyrics.set_font(lyrics_font_item(settings.lyrics_font_index),
                    text_to_int(lyrics_size_item(settings.lyrics_size_index)), settings.lyrics_bold,
                    false, false);
}

void apply_saved_lyrics_settings(DesktopLyrics& lyrics, const LyricsSettings& settings) {
    set_lyrics_font(lyrics, settings);
    apply_preset_colours(lyrics, settings.lyrics_preset_index);
}

}  // namespace quarvel

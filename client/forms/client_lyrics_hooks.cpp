#include "client/forms/client_lyrics_hooks.h"

#include "client/forms/client_main_window.h"
#include "client/forms/lyrics/desktop_lyrics.h"
#include "client/forms/lyrics/lyrics_handlers.h"
#include "client/forms/lyrics/lyrics_module.h"

namespace quarvel {

std::shared_ptr<DesktopLyrics> add_desktop_lyrics_hooks(ClientHooks& hooks) {
    auto lyrics = std::make_shared<DesktopLyrics>();
    LyricsHooks& h = hooks.lyrics;
    h.init_module = [] { init_lyrics_module(); };
    h.create = [lyrics](ClientMainWindow&) {
        if (!lyrics->create()) return;
        lyrics->set_hit_move(true);
        // Only the end of the desktop session closes it; the program ends it itself.
        lyrics->set_no_close(true);
    };
    h.set_font = [lyrics](ClientMainWindow&, const std::string& face, int size, bool bold) {
        lyrics->set_font(face, size, bold, false, false);
    };
    h.apply_preset = [lyrics](ClientMainWindow& window, int preset) {
        apply_colour_preset(*lyrics, window.globals().lyrics, preset);
    };
    h.redraw = [lyrics](ClientMainWindow&) { lyrics->redraw(); };
    h.set_text = [lyrics](ClientMainWindow&, const std::string& text) { lyrics->set_text(text); };
    h.show = [lyrics](ClientMainWindow&) { lyrics->show(); };
    h.hide = [lyrics](ClientMainWindow&) { lyrics->hide(); };
    return lyrics;
}

}  // namespace quarvel

// The lyric settings of the main window: the lyrics button that switches the desktop lyrics on
// and off, the small panel above it with the colour preset, font face, size and style lists,
// and what each choice does to the lyrics window (through the lyrics hooks).
#include "client/core/lyrics/colour_presets.h"
#include "client/core/side_drawer.h"
#include "client/core/text_values.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "client/forms/client_pictures.h"
#include "platform/ui/hover_tip.h"

namespace quarvel {

namespace n = main_names;

namespace {

constexpr std::string_view kLyricsTip = "歌词";

}  // namespace

void ClientMainWindow::toggle_desktop_lyrics() {
    ui::SuperButton button = form_->button(n::kLyricsButton);
    const bool on = button.selection() == 0;
    button.set_selection(on ? 1 : 0);
    form_->control(n::kLyricsPanel).set_visible(on);
    if (on) {
        if (hooks_.lyrics.show) hooks_.lyrics.show(*this);
    } else {
        if (hooks_.lyrics.hide) hooks_.lyrics.hide(*this);
    }
    tray_menu_->set_item_picture(menu_items_.lyrics_display,
                                 on ? client_pictures::kMenuTick : client_pictures::kMenuEmpty);
    // The drawer would cover the panel: it goes, whichever way the lyrics went.
    if (drawer_open(side_drawer_left())) slide_drawer(kDrawerOpenLeft, kDrawerClosedLeft);
}

void ClientMainWindow::on_lyrics_button_hover(bool entered) {
    if (!entered) {
        ui::close_tip();
        return;
    }
    if (form_->button(n::kLyricsButton).selection() != 0 && !drawer_open(side_drawer_left()))
        form_->control(n::kLyricsPanel).set_visible(true);
    show_tip(kLyricsTip);
}

void ClientMainWindow::close_lyric_settings_panel() {
    form_->control(n::kLyricsPanel).set_visible(false);
}

void ClientMainWindow::apply_colour_preset(int index) {
    if (colour_preset(index) && hooks_.lyrics.apply_preset)
        hooks_.lyrics.apply_preset(*this, index);
    globals_.lyrics.lyrics_preset_index = index;
}

void ClientMainWindow::apply_lyrics_font(std::string_view list, int item) {
    LyricsSettings& choices = globals_.lyrics;
    if (list == n::kFontCombo) {
        choices.lyrics_font_index = item;
    } else if (list == n::kSizeCombo) {
        choices.lyrics_size_index = item;
    } else if (list == n::kBoldCombo) {
        // Only the two items mean a style; anything else keeps the one chosen.
        if (item == 0) choices.lyrics_bold = false;
        if (item == 1) choices.lyrics_bold = true;
    }
    set_lyrics_font();
    if (hooks_.lyrics.redraw) hooks_.lyrics.redraw(*this);
}

void ClientMainWindow::set_lyrics_font() {
    if (!hooks_.lyrics.set_font) return;
    const LyricsSettings& choices = globals_.lyrics;
    // The lists' own items name the font: an index without an item gives no face (the
    // fall-backs) or size 0 (no font, so nothing is drawn).
    hooks_.lyrics.set_font(
        *this, form_->combo(n::kFontCombo).item_text(choices.lyrics_font_index),
        text_to_int(form_->combo(n::kSizeCombo).item_text(choices.lyrics_size_index)),
        choices.lyrics_bold);
}

}  // namespace quarvel

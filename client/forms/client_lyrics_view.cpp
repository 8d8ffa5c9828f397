#include "client/forms/client_lyrics_view.h"

#include "client/core/side_drawer.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "client/forms/client_pictures.h"
#include "client/forms/lyrics/lyrics_display.h"
#include "client/forms/lyrics/lyrics_handlers.h"
#include "platform/ui/hover_tip.h"

namespace quarvel {

namespace n = main_names;

namespace {

constexpr std::string_view kLyricsTip = "歌词";
constexpr std::string_view kLyricsWelcome = "欢迎进入点歌客户端";

}  // namespace

ClientLyricsView::ClientLyricsView(ClientMainWindow& window, LyricsDisplay& lyrics)
    : window_(window), lyrics_(lyrics) {
    bind_controls();
}

void ClientLyricsView::bind_controls() {
    using ui::EventKind;
    using ui::UiEvent;
    const ui::Binding table[] = {
        {n::kLyricsButton, EventKind::Click, [this](const UiEvent&) { toggle_desktop_lyrics(); }},
        {n::kLyricsButton, EventKind::MouseEnter,
         [this](const UiEvent&) { on_lyrics_button_hover(true); }},
        {n::kLyricsButton, EventKind::MouseLeave,
         [this](const UiEvent&) { on_lyrics_button_hover(false); }},
        {n::kLyricsClose, EventKind::Click,
         [this](const UiEvent&) { close_lyric_settings_panel(); }},
        {n::kPresetCombo, EventKind::Changed,
         [this](const UiEvent& e) { apply_colour_preset(lyrics_, choices_, e.argument); }},
        {n::kFontCombo, EventKind::Changed,
         [this](const UiEvent& e) { apply_lyrics_font_face(lyrics_, choices_, e.argument); }},
        {n::kSizeCombo, EventKind::Changed,
         [this](const UiEvent& e) { apply_lyrics_font_size(lyrics_, choices_, e.argument); }},
        {n::kBoldCombo, EventKind::Changed,
         [this](const UiEvent& e) { apply_lyrics_font_style(lyrics_, choices_, e.argument); }},
    };
    window_.form().bind(table);
}

void ClientLyricsView::show_start_look() {
    apply_saved_lyrics_settings(lyrics_, choices_);
    lyrics_.set_text(std::string(kLyricsWelcome));
    lyrics_.hide();
    ui::FormWindow& f = window_.form();
    f.combo(n::kPresetCombo).set_selected(choices_.lyrics_preset_index);
    f.combo(n::kFontCombo).set_selected(choices_.lyrics_font_index);
    f.combo(n::kSizeCombo).set_selected(choices_.lyrics_size_index);
    f.combo(n::kBoldCombo).set_selected(choices_.lyrics_bold ? 1 : 0);
}

void ClientLyricsView::show_tray_tick(bool on) {
    window_.tray_menu().set_item_picture(
        window_.menu_items().lyrics_display,
        on ? client_pictures::kMenuTick : client_pictures::kMenuEmpty);
}

bool ClientLyricsView::switch_lyrics() {
    ui::SuperButton button = window_.form().button(n::kLyricsButton);
    const bool on = button.selection() == 0;
    button.set_selection(on ? 1 : 0);
    if (on) {
        lyrics_.show();
    } else {
        lyrics_.hide();
    }
    show_tray_tick(on);
    return on;
}

void ClientLyricsView::toggle_desktop_lyrics() {
    const bool on = switch_lyrics();
    window_.form().control(n::kLyricsPanel).set_visible(on);
    // The drawer would cover the panel: it goes, whichever way the lyrics went.
    window_.slide_open_drawer_closed();
}

void ClientLyricsView::on_lyrics_button_hover(bool entered) {
    if (!entered) {
        ui::close_tip();
        return;
    }
    ui::FormWindow& f = window_.form();
    if (f.button(n::kLyricsButton).selection() != 0 && !drawer_open(window_.side_drawer_left()))
        f.control(n::kLyricsPanel).set_visible(true);
    ClientMainWindow::show_tip(kLyricsTip);
}

void ClientLyricsView::close_lyric_settings_panel() {
    window_.form().control(n::kLyricsPanel).set_visible(false);
}

}  // namespace quarvel

/*
 * Passes each in-step playback view call on to the main window or the desktop lyrics. It sets the
 * sound switch's selection, opens a warning box owned by the main form, shows the title and sends
 * the log line.
 */
#include "client/forms/client_playback_view.h"

#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "client/forms/lyrics/lyrics_display.h"
#include "platform/ui/message_box.h"

namespace quarvel {

namespace n = main_names;

ClientPlaybackView::ClientPlaybackView(ClientMainWindow& window, LyricsDisplay& lyrics)
    : window_(window), lyrics_(lyrics) {}

void ClientPlaybackView::show_sound_switch(bool on) {
    // Selection 1 shows the switch on and 0 shows it off.
    window_.form().button(n::kSoundSwitch).set_selection(on ? 1 : 0);
}

void ClientPlaybackView::show_warning_box(std::string_view text, std::string_view title) {
    ui::message_box(text, title, ui::kBoxOk, &window_.form(), ui::kIconWarning);
}

void ClientPlaybackView::show_lyrics_title(const std::string& title) {
    lyrics_.set_text(title);
}

void ClientPlaybackView::log(const std::string& line) {
    // The log callback is optional; without one the line is dropped.
    if (window_.options().log) window_.options().log(line);
}

}  // namespace quarvel

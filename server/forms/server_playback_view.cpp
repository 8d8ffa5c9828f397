// The main window as the view of playback: the player strip (picture, song name, lyric line,
// slider, time, pause button) and the controls that drive it.
#include "server/forms/server_playback_view.h"

#include <utility>

#include "server/core/link_service.h"
#include "server/forms/server_main_names.h"
#include "server/forms/server_pictures.h"

namespace quarvel {

namespace n = server_names;

std::unique_ptr<Playback> make_playback(ServerMainWindow& window, LinkService& link,
                                        std::shared_ptr<SongPlayer> player, WindowPoster poster) {
    auto playback = std::make_unique<Playback>(window.globals(), window, link, std::move(player),
                                               std::move(poster));
    link.set_player(playback.get());
    window.attach_playback(*playback);
    window.hooks().player_state = [p = playback.get()](ServerMainWindow&) {
        return p->player_state();
    };
    window.hooks().free_audio_library = [p = playback.get()](ServerMainWindow&) {
        p->close_output();
    };
    return playback;
}

void ServerMainWindow::attach_playback(Playback& playback) {
    playback_ = &playback;
    bind_playback_controls();
    show_song();
    show_song_picture();
    show_progress();
    show_pause_button();
}

void ServerMainWindow::bind_playback_controls() {
    using ui::EventKind;
    using ui::UiEvent;
    Playback& p = *playback_;
    const ui::Binding table[] = {
        {n::kPauseButton, EventKind::Click, [&p](const UiEvent&) { p.toggle_pause(); }},
        {n::kSkipButton, EventKind::Click, [&p](const UiEvent&) { p.skip_current_song(); }},
        // Only the operator's own move of the slider seeks: the progress clock sets its
        // position without raising this event.
        {n::kProgressSlider, EventKind::Changed,
         [&p](const UiEvent& e) { p.seek_current_song(e.argument); }},
        {n::kRandomSwitch, EventKind::Changed,
         [&p](const UiEvent& e) { p.on_random_switch(e.argument); }},
    };
    form_->bind(table);
}

bool ServerMainWindow::show_playback_change(ServerChange what) {
    if (!playback_) return false;
    switch (what) {
        case ServerChange::SongShown:
            show_song();
            return true;
        case ServerChange::Picture:
            show_song_picture();
            return true;
        case ServerChange::Progress:
            show_progress();
            return true;
        case ServerChange::PauseButton:
            show_pause_button();
            return true;
        case ServerChange::RandomPlay:
            form_->slide_switch(n::kRandomSwitch).set_on(playback_->random_on());
            return true;
        default:
            return false;
    }
}

void ServerMainWindow::show_song() {
    const PlayerStrip& strip = playback_->strip();
    form_->label(n::kSongName).set_text(strip.song_title);
    form_->label(n::kPlayerTitle).set_text(strip.source_title);
}

void ServerMainWindow::show_song_picture() {
    ui::Picture picture = form_->picture(n::kSongPicture);
    const Bytes& bytes = playback_->strip().picture;
    // Bytes that are no picture leave the default picture, as no picture does.
    if (bytes.empty() || !picture.set_image_bytes(bytes)) picture.clear_image();
}

void ServerMainWindow::show_progress() {
    const PlayerStrip& strip = playback_->strip();
    form_->slider(n::kProgressSlider).set_position(strip.slider_position);
    form_->label(n::kSongTime).set_text(strip.time_text);
    // A label shows its text as it is: lyric and comment texts are never read as markup.
    form_->label(n::kLyricLabel).set_text(strip.lyric_line);
}

void ServerMainWindow::show_pause_button() {
    ui::SuperButton button = form_->button(n::kPauseButton);
    const bool pressed = playback_->strip().pause_pressed;
    button.set_selection(pressed ? 1 : 0);
    button.set_picture(pressed ? server_pictures::kPause : server_pictures::kPlay);
}

}  // namespace quarvel

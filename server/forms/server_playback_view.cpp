#include "server/forms/server_playback_view.h"

#include "server/forms/server_main_names.h"
#include "server/forms/server_pictures.h"

namespace quarvel {

namespace n = server_names;

ServerPlaybackView::ServerPlaybackView(ServerMainWindow& window, Playback& playback)
    : window_(window),
      playback_(playback),
      song_name_(window.form().label(n::kSongName)),
      player_title_(window.form().label(n::kPlayerTitle)),
      picture_(window.form().picture(n::kSongPicture)),
      progress_(window.form().slider(n::kProgressSlider)),
      time_(window.form().label(n::kSongTime)),
      lyric_(window.form().label(n::kLyricLabel)),
      pause_(window.form().button(n::kPauseButton)),
      random_(window.form().slide_switch(n::kRandomSwitch)) {
    bind_controls();
    show_song();
    show_song_picture();
    show_progress();
    show_pause_button();
}

void ServerPlaybackView::bind_controls() {
    using ui::EventKind;
    using ui::UiEvent;
    Playback& p = playback_;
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
    window_.form().bind(table);
}

void ServerPlaybackView::show(ServerChange what) {
    switch (what) {
        case ServerChange::SongShown:
            show_song();
            return;
        case ServerChange::Picture:
            show_song_picture();
            return;
        case ServerChange::Progress:
            show_progress();
            return;
        case ServerChange::PauseButton:
            show_pause_button();
            return;
        case ServerChange::RandomPlay:
            random_.set_on(playback_.random_on());
            return;
        default:
            return;
    }
}

void ServerPlaybackView::show_song() {
    const PlayerStrip& strip = playback_.strip();
    song_name_.set_text(strip.song_title);
    player_title_.set_text(strip.source_title);
}

void ServerPlaybackView::show_song_picture() {
    const Bytes& bytes = playback_.strip().picture;
    // Bytes that are no picture leave the default picture, as no picture does.
    if (bytes.empty() || !picture_.set_image_bytes(bytes)) picture_.clear_image();
}

void ServerPlaybackView::show_progress() {
    const PlayerStrip& strip = playback_.strip();
    progress_.set_position(strip.slider_position);
    time_.set_text(strip.time_text);
    // A label shows its text as it is: lyric and comment texts are never read as markup.
    lyric_.set_text(strip.lyric_line);
}

void ServerPlaybackView::show_pause_button() {
    const bool pressed = playback_.strip().pause_pressed;
    pause_.set_selection(pressed ? 1 : 0);
    pause_.set_picture(pressed ? server_pictures::kPause : server_pictures::kPlay);
}

}  // namespace quarvel

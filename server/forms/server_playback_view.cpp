#include "server/forms/server_playback_view.h"

#include "base/text/display_text.h"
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
      random_(window.form().slide_switch(n::kRandomSwitch)),
      skip_notice_(window.form().label(n::kSkipNoticeLabel)) {
    bind_controls();
    const PlayerStrip& strip = playback_.strip();
    show_song(strip.song_title, strip.source_title);
    show_song_picture(strip.picture);
    show_progress(strip.slider_position, strip.time_text, strip.lyric_line);
    show_pause_button(strip.pause_pressed);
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

void ServerPlaybackView::show_song(std::string_view song_title, std::string_view source_title) {
    song_name_.set_text(song_title);
    player_title_.set_text(source_title);
}

void ServerPlaybackView::show_song_picture(const Bytes& picture) {
    // Bytes that are no picture leave the default picture, as no picture does.
    if (picture.empty() || !picture_.set_image_bytes(picture)) picture_.clear_image();
}

void ServerPlaybackView::show_progress(int slider_position, std::string_view time_text,
                                       std::string_view lyric_line) {
    progress_.set_position(slider_position);
    time_.set_text(time_text);
    // A label shows its text as it is: lyric and comment texts are never read as markup.
    lyric_.set_text(lyric_line);
}

void ServerPlaybackView::show_pause_button(bool pressed) {
    pause_.set_selection(pressed ? 1 : 0);
    pause_.set_picture(pressed ? server_pictures::kPause : server_pictures::kPlay);
}

void ServerPlaybackView::show_random_play(bool on) {
    random_.set_on(on);
}

void ServerPlaybackView::show_skip_notice(std::string_view text) {
    // It names a listener, or the song a listener asked for.
    skip_notice_.set_text(display_safe(text));
}

}  // namespace quarvel

/*
 * Each setter stores the value, then hands the stored copy to the view. The lyric line is cut
 * before it is stored, so the getter and the view show the same text.
 */
#include "client/core/link/now_playing_labels.h"

#include <utility>

#include "client/core/text_values.h"

namespace quarvel {

void NowPlayingLabels::set_lyric_line(std::string_view line) {
    lyric_line_ = cut_shown_line(line);
    view_.lyric_line_changed(lyric_line_);
}

void NowPlayingLabels::set_song_time(std::string time) {
    song_time_ = std::move(time);
    view_.song_time_changed(song_time_);
}

void NowPlayingLabels::set_progress(int position) {
    progress_ = position;
    view_.progress_changed(progress_);
}

}  // namespace quarvel

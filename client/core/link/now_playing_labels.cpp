#include "client/core/link/now_playing_labels.h"

#include <utility>

#include "client/core/text_values.h"

namespace quarvel {

void NowPlayingLabels::set_lyric_line(std::string_view line) {
    lyric_line_ = cut_shown_line(line);
    view_.changed(ClientChange::LyricLine);
}

void NowPlayingLabels::set_song_time(std::string time) {
    song_time_ = std::move(time);
    view_.changed(ClientChange::SongTime);
}

void NowPlayingLabels::set_progress(int position) {
    progress_ = position;
    view_.changed(ClientChange::Progress);
}

}  // namespace quarvel

#pragma once
// The player bar's texts as the server drives them: the current lyric line (which the desktop
// lyrics show too), the song's time label and the progress bar's position.

#include <string>
#include <string_view>

#include "client/core/link/client_view.h"

namespace quarvel {

class NowPlayingLabels {
  public:
    explicit NowPlayingLabels(ClientView& view) : view_(view) {}
    NowPlayingLabels(const NowPlayingLabels&) = delete;
    NowPlayingLabels& operator=(const NowPlayingLabels&) = delete;

    const std::string& lyric_line() const { return lyric_line_; }
    // "00:05 | 03:20": the time played, then the song's length.
    const std::string& song_time() const { return song_time_; }
    int progress() const { return progress_; }

    // A line from the server, cut to what a screen can show before anything lays it out.
    void set_lyric_line(std::string_view line);
    void set_song_time(std::string time);
    void set_progress(int position);

  private:
    ClientView& view_;
    std::string lyric_line_;
    std::string song_time_;
    int progress_ = 0;
};

}  // namespace quarvel

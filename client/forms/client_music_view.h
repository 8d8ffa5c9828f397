#pragma once
// The main window as the display of the client's music features: the search page's rows,
// paging and default word, the playlist square with its covers, a playlist's detail page, and
// the outcomes of a song request and a song download. It holds the window only: each change
// carries what it shows. Covers come through the bounded fetch helper, off the window thread;
// an answer for a page no longer shown is dropped.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/music/music_view.h"
#include "client/core/music/song_search.h"
#include "client/forms/song_list_fill.h"
#include "platform/runtime/continuation.h"

namespace quarvel {

class ClientMainWindow;

class ClientMusicView : public MusicView {
  public:
    explicit ClientMusicView(ClientMainWindow& window);
    ~ClientMusicView() override;
    ClientMusicView(const ClientMusicView&) = delete;
    ClientMusicView& operator=(const ClientMusicView&) = delete;

    bool filling_search_list() const { return search_fill_.filling(); }
    bool filling_track_list() const { return track_fill_.filling(); }
    // Covers asked for and not yet in.
    int covers_out() const { return covers_out_; }
    // What the search box shows when it is left empty, and what the default word may replace:
    // the box's own state, which its clicks and the default word's arrival both change.
    SearchBoxPlaceholder& search_box() { return search_box_; }

    // ---- MusicView ----
    void search_rows_changed(const std::vector<SongRow>& rows) override;
    void search_paging_changed(bool paging_shown, bool hint_shown) override;
    void default_word_arrived(std::string_view word) override;
    void square_items_changed(std::span<const SquareItem> items) override;
    void square_category_changed(std::string_view category) override;
    void detail_header_changed(const PlaylistHeader& header, std::string_view count_line,
                               bool known) override;
    void detail_tracks_changed(const std::vector<SongRow>& rows) override;
    void detail_paging_changed(bool first_shown, bool next_shown, int list_height) override;
    void request_decided(const GateDecision& decision) override;
    void download_finished(const DownloadOutcome& outcome) override;
    void service_unreachable(std::string_view base_url) override;

  private:
    ClientMainWindow& window_;
    SearchBoxPlaceholder search_box_;
    SongListFiller search_fill_;
    SongListFiller track_fill_;
    unsigned square_shown_ = 0;    // each fill of the grid takes the next number
    std::string shown_cover_url_;  // the detail page's cover and avatar last asked for
    std::string shown_avatar_url_;
    int covers_out_ = 0;
    runtime::Lifetime lifetime_;
};

}  // namespace quarvel

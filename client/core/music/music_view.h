#pragma once
// What the music features ask of whatever shows them: each change with what it carries (the
// rows of a list, the items of the grid, the header of a playlist, which paging buttons show),
// the outcome of a song request and of a song download. Every change is a call a view must
// answer: a view that leaves one out does not compile. The music view of the main window is
// the real view; tests use a recording one. All calls come on the window thread.

#include <span>
#include <string_view>
#include <vector>

#include "client/core/music/playlist_detail.h"
#include "client/core/music/playlist_square.h"
#include "client/core/music/song_rows.h"

namespace quarvel {

struct GateDecision;
struct DownloadOutcome;

class MusicView {
  public:
    virtual ~MusicView() = default;

    // ---- The search page ----
    // The search list's rows: none when a search starts, the answer's when it comes.
    virtual void search_rows_changed(const std::vector<SongRow>& rows) = 0;
    // The 首页 / 下一页 buttons and the result hint.
    virtual void search_paging_changed(bool paging_shown, bool hint_shown) = 0;
    // The default search word came back (the search box may take it).
    virtual void default_word_arrived(std::string_view word) = 0;

    // ---- The playlist square ----
    // The grid's items: none when a load starts, the answer's page when it comes.
    virtual void square_items_changed(std::span<const SquareItem> items) = 0;
    virtual void square_category_changed(std::string_view category) = 0;

    // ---- A playlist's detail page ----
    // The name, description, cover, creator and count line; `known` is false while no header
    // of this playlist came (the pictures are asked for again).
    virtual void detail_header_changed(const PlaylistHeader& header, std::string_view count_line,
                                       bool known) = 0;
    virtual void detail_tracks_changed(const std::vector<SongRow>& rows) = 0;
    // The paging buttons and the track list's height.
    virtual void detail_paging_changed(bool first_shown, bool next_shown, int list_height) = 0;

    // ---- Outcomes ----
    // A song request has passed (and was handed to the link) or failed its checks: show the
    // box or the notice.
    virtual void request_decided(const GateDecision& decision) = 0;
    // A song download ended: show its message box.
    virtual void download_finished(const DownloadOutcome& outcome) = 0;
    // Nothing came back from the music service at `base_url` (refused, no answer in time): the
    // list it left empty is not an empty result, so say so.
    virtual void service_unreachable(std::string_view base_url) = 0;
};

}  // namespace quarvel

#pragma once
// A playlist's detail page without the window: its header (name, description, cover and
// creator's avatar addresses, creator and track count) and its tracks in pages of 50, with the
// paging buttons and the track list's height. Both requests of a load run on one worker job,
// each parsing into a document of its own; a load overtaken by a newer one is dropped.
// A detail answer that fails while the same playlist pages keeps its header; for another
// playlist it clears the header, so the previous playlist's name never stands over another
// playlist's tracks. Window thread only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/music/song_rows.h"
#include "platform/runtime/continuation.h"

namespace quarvel {

class MusicView;
class PlaylistSquare;
namespace runtime {
class WorkerPool;
}

inline constexpr int kTrackPageSize = 50;
// More tracks than this show the paging buttons; fixed, whatever the page size.
inline constexpr int kTrackPagingThreshold = 50;
inline constexpr int kTrackListHeightWithPaging = 312;
inline constexpr int kTrackListHeightWithoutPaging = 352;

// The header's values, UTF-8; a value the answer lacks gives "".
struct PlaylistHeader {
    std::string name;
    std::string description;
    std::string cover_url;    // the window fetches it (160 x 160)
    std::string creator;      // the creator's nickname
    std::string avatar_url;   // the creator's avatar (24 x 24)
    std::string track_count;  // as the answer writes it
    bool operator==(const PlaylistHeader&) const = default;
};
// "创建人：" + creator + seven blanks + "歌曲数量：" + track count.
std::string playlist_count_line(const PlaylistHeader& header);
// The track count as a number: its leading decimal digits, 0 when there are none.
long long track_count_value(std::string_view text);

struct PlaylistHeaderAnswer {
    bool parsed = false;
    PlaylistHeader header;
};
// Parses the UTF-8 detail answer into a document of its own.
PlaylistHeaderAnswer read_playlist_header(std::string_view body);

class PlaylistDetail {
  public:
    PlaylistDetail(MusicView& view, runtime::WorkerPool& workers, std::string base_url);
    PlaylistDetail(const PlaylistDetail&) = delete;
    PlaylistDetail& operator=(const PlaylistDetail&) = delete;

    void set_base_url(std::string base_url) { base_url_ = std::move(base_url); }

    // Activation of a grid item: the playlist of that item from page 0. False (nothing done)
    // for an item the grid does not show.
    bool open_playlist(const PlaylistSquare& square, int item_index);
    // The same for a playlist id.
    void open_playlist(std::string playlist_id);
    // Clears the track rows and asks for the header and that page of tracks. Both requests are
    // made on every call, so paging reads the header again.
    void load_playlist_detail(std::string playlist_id, int page);
    // 首页: page 0; 下一页 shows again.
    void show_first_page();
    // 下一页: the next page; 下一页 hides once that page reaches the track count.
    void show_next_page();

    const std::string& current_playlist_id() const { return current_id_; }
    int page() const { return page_; }
    int page_size() const { return kTrackPageSize; }
    const PlaylistHeader& header() const { return header_; }
    std::string count_line() const;  // "" while no header is shown
    bool has_header() const { return header_id_.has_value(); }
    const std::vector<SongRow>& rows() const { return rows_; }
    const SongRow* row(int index) const;
    // 首页 and 下一页 show (and the list is 312 high) for more than 50 tracks.
    bool paging_shown() const { return paging_shown_; }
    bool next_shown() const { return next_shown_; }
    int list_height() const;
    bool loading() const { return loading_; }

  private:
    enum class Paging { Open, First, Next };
    void load(std::string playlist_id, int page, Paging paging);

    MusicView& view_;
    runtime::WorkerPool& workers_;
    std::string base_url_;
    std::string current_id_;
    int page_ = 0;
    PlaylistHeader header_;
    std::optional<std::string> header_id_;  // the playlist whose header is shown, if any
    std::vector<SongRow> rows_;
    bool paging_shown_ = false;
    bool next_shown_ = false;
    bool loading_ = false;
    unsigned load_number_ = 0;
    runtime::Lifetime lifetime_;
};

}  // namespace quarvel

#pragma once
// The request queue: the songs listeners asked for, in playing order (row 0 plays next).
// Rows are added from 点播歌曲 messages, moved, deleted and cleared by the operator, and taken
// from the top by playback. The list on screen is a view of these rows; its number column is
// always 1..n from the top.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/link/link_catalogue.h"

namespace quarvel {

inline constexpr std::string_view kOnlineSongSource = "在线歌曲";

// One request: the song's display texts, who asked for it and the song id playback reads.
struct SongRequest {
    std::string song_name;
    std::string artists;
    std::string requester;
    std::string song_id;
    // The song's length from its detail, in milliseconds; 0 when the detail gave none.
    std::int64_t length_ms = 0;
    bool operator==(const SongRequest&) const = default;
};

class RequestQueue {
  public:
    const std::vector<SongRequest>& rows() const { return rows_; }
    int count() const { return static_cast<int>(rows_.size()); }
    bool valid_row(int row) const { return row >= 0 && row < count(); }
    const SongRequest& at(int row) const { return rows_[static_cast<std::size_t>(row)]; }

    void append(SongRequest request);
    // Moves the row to the top (row 0 stays where it is); false without the row.
    bool move_to_top(int row);
    // Removes the row and gives it back; nothing without the row.
    std::optional<SongRequest> take(int row);
    void clear();

    // Name and requester of every row, first row first, as 已点歌曲 carries them.
    std::vector<RequestListRow> request_list_rows() const;

  private:
    std::vector<SongRequest> rows_;
};

}  // namespace quarvel

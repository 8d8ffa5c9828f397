#pragma once
// Fills the search list or the track list with the rows the music core holds, a chunk of rows
// per pass of the event loop, so a long page never holds the window for more than a frame. The
// first chunk goes in at once: a page of 50 shows in the same pass as its answer.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/music/song_rows.h"
#include "platform/runtime/continuation.h"
#include "platform/ui/form_window.h"

namespace quarvel {

// Rows put in per pass of the event loop.
inline constexpr std::size_t kSongRowsPerPass = 100;

// Appends rows [first, first + count) of `rows` (clipped to them) to the list, each 30 high
// with its five cells and their colours. Returns how many went in.
std::size_t append_song_rows(ui::SuperList list, const std::vector<SongRow>& rows,
                             std::size_t first, std::size_t count);

class SongListFiller {
  public:
    SongListFiller(ui::FormWindow& form, std::string_view list);
    SongListFiller(const SongListFiller&) = delete;
    SongListFiller& operator=(const SongListFiller&) = delete;

    // Empties the list and drops a fill still running.
    void clear();
    // Empties the list and fills it with a copy of the rows.
    void fill(const std::vector<SongRow>& rows);
    bool filling() const { return rows_ != nullptr; }

  private:
    void next_pass(unsigned fill);

    ui::FormWindow& form_;
    std::string list_;
    std::shared_ptr<const std::vector<SongRow>> rows_;
    std::size_t done_ = 0;
    unsigned fill_ = 0;  // each fill and clear takes the next number; older passes stop
    runtime::Lifetime lifetime_;
};

}  // namespace quarvel

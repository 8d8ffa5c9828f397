#include "client/forms/song_list_fill.h"

#include <algorithm>

namespace quarvel {

std::size_t append_song_rows(ui::SuperList list, const std::vector<SongRow>& rows,
                             std::size_t first, std::size_t count) {
    if (first >= rows.size()) return 0;
    const std::size_t end = std::min(rows.size(), first + count);
    for (std::size_t i = first; i < end; ++i) {
        const int r = list.insert_row(-1, kSongRowHeight);
        if (r < 0) return i - first;
        for (int c = 0; c < static_cast<int>(kSongListColumns.size()); ++c) {
            list.set_cell_text(r, c, song_row_cell(rows[i], c));
            list.set_cell_colour(r, c, kSongListColumns[static_cast<std::size_t>(c)].text_colour);
        }
    }
    return end - first;
}

SongListFiller::SongListFiller(ui::FormWindow& form, std::string_view list)
    : form_(form), list_(list) {}

void SongListFiller::clear() {
    ++fill_;
    rows_.reset();
    done_ = 0;
    form_.list(list_).delete_row(-1);
}

void SongListFiller::fill(const std::vector<SongRow>& rows) {
    clear();
    if (rows.empty()) return;
    rows_ = std::make_shared<const std::vector<SongRow>>(rows);
    next_pass(fill_);
}

void SongListFiller::next_pass(unsigned fill) {
    if (fill != fill_ || !rows_) return;
    ui::SuperList list = form_.list(list_);
    // One repaint for the chunk rather than one per row.
    list.lock_update(true);
    done_ += append_song_rows(list, *rows_, done_, kSongRowsPerPass);
    list.lock_update(false);
    if (done_ >= rows_->size()) {
        rows_.reset();
        return;
    }
    runtime::after(0, lifetime_.token(), [this, fill] { next_pass(fill); });
}

}  // namespace quarvel

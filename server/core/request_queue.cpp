#include "server/core/request_queue.h"

#include <algorithm>

namespace quarvel {

void RequestQueue::append(SongRequest request) {
    rows_.push_back(std::move(request));
}

bool RequestQueue::move_to_top(int row) {
    if (!valid_row(row)) return false;
    std::rotate(rows_.begin(), rows_.begin() + row, rows_.begin() + row + 1);
    return true;
}

std::optional<SongRequest> RequestQueue::take(int row) {
    if (!valid_row(row)) return std::nullopt;
    SongRequest request = std::move(rows_[static_cast<std::size_t>(row)]);
    rows_.erase(rows_.begin() + row);
    return request;
}

void RequestQueue::clear() {
    rows_.clear();
}

std::vector<RequestListRow> RequestQueue::request_list_rows() const {
    std::vector<RequestListRow> out;
    out.reserve(rows_.size());
    for (const SongRequest& r : rows_) out.push_back({r.song_name, r.requester});
    return out;
}

}  // namespace quarvel

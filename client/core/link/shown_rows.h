#pragma once
// A list the server sends whole (the online users on every join and leave, the request queue on
// every request and song) turned into the few row edits that take the rows on show from the
// old list to the new one: a join adds one row, a leave removes one, whatever the list's size.
// Only the first `shown` rows of a list are on show; an edit past them changes nothing there,
// and a row pushed out or pulled in at the bottom is removed or added there.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quarvel {

// The part of `before` that `after` replaced: the rows [first, first + removed) of `before`
// became [first, first + added) of `after`; the rows before and after that part are the same
// in both.
struct ReplacedRows {
    std::size_t first = 0;
    std::size_t removed = 0;
    std::size_t added = 0;
};

template <typename Row>
ReplacedRows replaced_rows(const std::vector<Row>& before, const std::vector<Row>& after) {
    std::size_t head = 0;
    const std::size_t common = std::min(before.size(), after.size());
    while (head < common && before[head] == after[head]) ++head;
    std::size_t tail = 0;
    while (tail < common - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return {head, before.size() - head - tail, after.size() - head - tail};
}

// More rows replaced than this and the list is shown again from the top: a row that comes or
// goes can move every row below it (the queue's numbers), so many edits in one list would cost
// the rows times the edits.
inline constexpr std::size_t kMostRowEdits = 32;

// Tells `rows` the edits that take the first `shown` rows of `before` to those of `after`:
// rows.added(row, value), rows.removed(row), rows.changed(row, value), and rows.cleared() when
// `after` is empty or too much of it is new. Rows are numbered as they stand when each edit
// comes.
template <typename Row, typename Rows>
void show_row_edits(const std::vector<Row>& before, const std::vector<Row>& after,
                    std::size_t shown, Rows& rows) {
    if (after.empty()) {
        if (!before.empty()) rows.cleared();
        return;
    }
    const ReplacedRows part = replaced_rows(before, after);
    const std::size_t was_shown = std::min(before.size(), shown);
    const std::size_t now_shown = std::min(after.size(), shown);
    if (part.removed + part.added > kMostRowEdits) {
        if (was_shown > 0) rows.cleared();
        for (std::size_t row = 0; row < now_shown; ++row)
            rows.added(static_cast<int>(row), after[row]);
        return;
    }
    // Rows of the part that stay in place take their new values.
    const std::size_t kept = std::min(part.removed, part.added);
    for (std::size_t row = part.first; row < std::min(part.first + kept, shown); ++row)
        rows.changed(static_cast<int>(row), after[row]);
    std::size_t on_show = was_shown;
    if (part.removed > part.added) {
        // Rows go from the part; those below move up and the bottom fills from `after`.
        const std::size_t from = part.first + kept;
        const std::size_t to = std::min(part.first + part.removed, was_shown);
        for (std::size_t row = from; row < to; ++row) {
            rows.removed(static_cast<int>(from));
            --on_show;
        }
        for (; on_show < now_shown; ++on_show)
            rows.added(static_cast<int>(on_show), after[on_show]);
    } else if (part.added > part.removed) {
        // Rows come into the part; those below move down and the bottom ones drop off.
        const std::size_t from = part.first + kept;
        const std::size_t to = std::min(part.first + part.added, shown);
        for (std::size_t row = from; row < to; ++row) {
            rows.added(static_cast<int>(row), after[row]);
            ++on_show;
        }
        for (; on_show > now_shown; --on_show) rows.removed(static_cast<int>(on_show - 1));
    }
}

}  // namespace quarvel

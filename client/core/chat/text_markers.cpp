/*
 * Collects every piece of text between a start and an end marker, scanning forward once, with an
 * optional ASCII-only case-insensitive search.
 */
#include "client/core/chat/text_markers.h"

#include <algorithm>

namespace quarvel {

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Finds `what` at or after `from`. It returns npos when `from` lies past the end, which keeps the
// iterator inside the text.
std::size_t find_from(std::string_view text, std::string_view what, std::size_t from,
                      bool case_insensitive) {
    if (!case_insensitive) return text.find(what, from);
    if (from > text.size()) return std::string_view::npos;
    auto it =
        std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), what.begin(),
                    what.end(), [](char a, char b) { return lower(a) == lower(b); });
    // A non-empty pattern cannot start at the end, so reaching the end means not found.
    return it == text.end() && !what.empty() ? std::string_view::npos
                                             : static_cast<std::size_t>(it - text.begin());
}

}  // namespace

int cut_all_between_markers(std::string_view text, std::string_view start_marker,
                            std::string_view end_marker, std::vector<std::string>& out,
                            const MarkerOptions& options) {
    out.clear();
    // Empty markers would match everywhere and never move on.
    if (start_marker.empty() || end_marker.empty()) return 0;
    std::size_t p = options.start_position;
    for (;;) {
        const std::size_t start = find_from(text, start_marker, p, options.case_insensitive);
        if (start == std::string_view::npos) break;
        p = start + start_marker.size();
        // The end marker is searched after the start marker, so the two never overlap.
        const std::size_t end = find_from(text, end_marker, p, options.case_insensitive);
        if (end == std::string_view::npos) break;
        std::string item;
        if (options.keep_start_marker) item.append(text.substr(start, start_marker.size()));
        item.append(options.prefix);
        item.append(text.substr(p, end - p));
        item.append(options.suffix);
        if (options.keep_end_marker) item.append(text.substr(end, end_marker.size()));
        // An item of max_length or more is dropped, but the search still moves on past it.
        if (!options.max_length || item.size() < *options.max_length) out.push_back(item);
        // The next start marker is searched from the end marker: with "[" and "]", "[a]x[b]" gives
        // "a" then "b".
        p = end;
    }
    return static_cast<int>(out.size());
}

}  // namespace quarvel

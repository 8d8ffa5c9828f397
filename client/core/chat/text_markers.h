#pragma once
// Every piece of a text that stands between a start marker and an end marker, in order: how
// the emoticon sets name their picture addresses ("[表情前面]" + address + "[表情后面]").

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

struct MarkerOptions {
    bool case_insensitive = false;          // ASCII letters only
    std::optional<std::size_t> max_length;  // an item is kept only when shorter than this
    std::string prefix;
    std::string suffix;
    bool keep_start_marker = false;
    bool keep_end_marker = false;
    std::size_t start_position = 0;
};

// Empties `out`, then adds prefix + piece + suffix (with the markers when asked) for every
// start marker that an end marker follows, searching on from each end marker. Returns the
// number of items in `out`.
int cut_all_between_markers(std::string_view text, std::string_view start_marker,
                            std::string_view end_marker, std::vector<std::string>& out,
                            const MarkerOptions& options = {});

}  // namespace quarvel

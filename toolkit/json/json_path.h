#pragma once
// Path texts such as "songs[0].ar[0].name": parsing into steps and resolving them from a
// start node, either only reading or creating and converting the steps on the way.

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/json/json_tree.h"

namespace quarvel {

struct JsonPathSegment {
    enum Kind : int { kKey = 1, kIndex = 2 };
    Kind kind = kKey;
    std::u16string key;  // key steps
    int index = 0;       // index steps; -1 for "[]" (append)
};

using JsonPath = std::vector<JsonPathSegment>;

JsonPath json_parse_path(std::u16string_view path);

// Read resolution: never changes the tree; nullptr when a step finds nothing. An empty path
// gives the start node.
JsonNodeRecord* json_find_node(JsonNodeRecord* start, std::u16string_view path);
// Write resolution: missing members and elements are created and nodes on the way that are not
// of the needed kind are converted (their old value freed).
JsonNodeRecord* json_find_or_create_node(JsonNodeRecord* start, std::u16string_view path);
// True when the path has at least one step and every step resolves without creating anything.
bool json_path_exists(JsonNodeRecord* start, std::u16string_view path);

}  // namespace quarvel

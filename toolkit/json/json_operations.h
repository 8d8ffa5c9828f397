#pragma once
// Node operations above the primitive tree: typed reads, copies into place, merges, sorting
// and exchanging values. None of them recurses on the depth of a tree.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/json/json_tree.h"

namespace quarvel {

// The caller's compare routine for sorting: greater than 0 when `first` sorts after `second`.
// It must not change the tree.
using JsonCompareRoutine =
    std::function<int(JsonNodeRecord* first, JsonNodeRecord* second, std::intptr_t user)>;

// Typed reads of a node's value (see JsonNode's getters for the conversions).
bool json_node_bool(const JsonNodeRecord* node);
double json_node_double(const JsonNodeRecord* node);
std::int64_t json_node_int64(const JsonNodeRecord* node);
std::int32_t json_node_int(const JsonNodeRecord* node);
// The texts: a number text may be made in `scratch` (see json_number_text).
std::u16string_view json_node_text(const JsonNodeRecord* node, JsonNumberText& scratch);
std::u16string_view json_node_number_text(const JsonNodeRecord* node, JsonNumberText& scratch);

// `target` takes a copy of the value of `other` (which may lie inside `target`).
bool json_assign_copy(JsonNodeRecord* target, const JsonNodeRecord* other);

// Merges `source` into `target`: objects member by member (members missing from the target
// are added only with `add_missing`); any other source value replaces the value of a target
// that is an object member, while a root or an array element is left alone (false).
bool json_merge_nodes(const JsonNodeRecord* source, JsonNodeRecord* target, bool add_missing);
// Parses `text` as an object source and merges it into `target`.
bool json_merge_text(JsonNodeRecord* target, std::u16string_view text, int flags, bool add_missing);

// Deep copies of every member of the object `other` put into `target` (made an object), or of
// every element of the array `other` appended to `target` (made an array).
bool json_copy_members_into(JsonNodeRecord* target, const JsonNodeRecord* other);
bool json_append_element_copies(JsonNodeRecord* target, const JsonNodeRecord* other);

// Sorts an object's insertion order by key: case-blind dictionary order, lower case before
// upper case on a tie (no tie-break with `ignore_case`).
bool json_sort_members(JsonNodeRecord* node, bool descending, bool ignore_case);
int json_compare_keys(std::u16string_view first, std::u16string_view second, bool ignore_case);
// Sorts an object's insertion order or an array's elements with the caller's routine.
void json_sort_children(JsonNodeRecord* node, const JsonCompareRoutine& compare,
                        std::intptr_t user);
// Median-of-three quicksort (not stable) over `items`, without recursion.
void json_quicksort(std::span<JsonNodeRecord*> items,
                    const std::function<int(JsonNodeRecord*, JsonNodeRecord*)>& compare);

// Exchanges the values of two nodes; false unless both exist, both or neither are document
// roots and neither lies inside the other. Keys stay with their places. Two nodes of different
// documents exchange copies of their values (each tree keeps to its own memory), so handles on
// what lay under them no longer hold.
bool json_swap_nodes(JsonNodeRecord* first, JsonNodeRecord* second);

}  // namespace quarvel

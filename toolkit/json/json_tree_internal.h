#pragma once
// Tree operations only the library itself may use: some rely on what the caller knows about
// the arena (that no node of it lives outside the root's tree), some serve the parser's loops.

#include "toolkit/json/json_tree.h"

namespace quarvel {

// True for a document root that owns its arena (json_new_root).
bool json_is_arena_root(const JsonNodeRecord* node);
// Empties a document root by dropping its whole arena at once: every node of the arena other
// than the root must belong to the root's tree (no detached node of it may be alive).
void json_clear_arena_root(JsonNodeRecord* root);

// A detached copy in `arena` that keeps the number texts as they are (a value moving to
// another tree's memory rather than a new value).
JsonNodeRecord* json_exact_copy(const JsonNodeRecord* node, JsonArena* arena);

// Takes an array's or object's children out (appended to `out`) and frees its container; the
// node keeps its type with no container.
void json_drop_container(JsonNodeRecord* node);
template <typename Out>
void json_take_children(JsonNodeRecord* node, Out& out) {
    for (JsonNodeRecord* child : json_children(node)) out.push_back(child);
    json_drop_container(node);
}

}  // namespace quarvel

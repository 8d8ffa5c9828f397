/*
 * Resolves path texts such as "songs[0].ar[0].name" against a node tree. for_each_step splits a
 * path into key and index steps and hands each to a callback. json_parse_path collects the steps.
 * json_find_node and json_path_exists follow them through read_step without changing anything, and
 * json_find_or_create_node adds missing members and elements on the way. Every resolver stops at
 * the first step that yields null.
 */
#include "toolkit/json/json_path.h"

#include "toolkit/json/json_number.h"

namespace quarvel {
namespace {

// Walks the steps of a path in order, handing each to `step(kind, key, index)`, which gives
// false to stop. The path is read up to its first zero unit; it is copied only when it holds a
// backslash (an escaped separator loses its backslash). Gives false when `step` stopped.
template <typename Step>
bool for_each_step(std::u16string_view path, const Step& step) {
    // Only the text before the first zero unit counts, so u"a\0b" is read as the path "a".
    const std::size_t nul = path.find(u'\0');
    if (nul != std::u16string_view::npos) path = path.substr(0, nul);
    std::u16string copy;
    // A backslash needs a private copy because escapes are removed by erasing from it; the view is
    // cleared so text() reads only the copy from here on.
    if (path.find(u'\\') != std::u16string_view::npos) {
        copy.assign(path);
        path = {};
    }
    // True exactly when a backslash was found, since the copy then holds at least that backslash.
    const bool copied = !copy.empty();
    auto text = [&]() { return copied ? std::u16string_view(copy) : path; };
    std::size_t start = 0, index_start = 0;
    bool in_index = false;
    for (std::size_t j = 0;; ++j) {
        // Taken anew on each turn because erase shortens the copy. After an erase the escaped unit
        // moves to j and the loop's ++j steps past it, so "a\.b" gives the single key "a.b".
        const std::u16string_view p = text();
        if (j > p.size()) break;
        if (j < p.size() && p[j] == u'\\') {
            // An escaped separator or backslash is an ordinary character; any other backslash
            // is one itself.
            if (j + 1 < p.size() &&
                (p[j + 1] == u'.' || p[j + 1] == u'[' || p[j + 1] == u']' || p[j + 1] == u'\\')) {
                copy.erase(j, 1);
            }
            continue;
        }
        // An empty key is never handed on, so "a..b" and "a.[0]" produce no empty key step.
        if (j == p.size() || p[j] == u'.') {
            if (j > start && !step(JsonPathSegment::kKey, p.substr(start, j - start), 0)) {
                return false;
            }
            start = j + 1;
        } else if (p[j] == u'[') {
            if (j > start && !step(JsonPathSegment::kKey, p.substr(start, j - start), 0)) {
                return false;
            }
            start = index_start = j + 1;
            in_index = true;
        } else if (p[j] == u']' && in_index) {
            // "[]" gives -1 (append); otherwise the text between the brackets is converted. For
            // example, "songs[0].ar[0].name" yields key songs, index 0, key ar, index 0, key name.
            const int index =
                j == index_start ? -1 : json_text_to_int(p.substr(index_start, j - index_start));
            if (!step(JsonPathSegment::kIndex, std::u16string_view(), index)) return false;
            start = j + 1;
        }
    }
    return true;
}

JsonNodeRecord* read_step(JsonNodeRecord* node, JsonPathSegment::Kind kind, std::u16string_view key,
                          int index) {
    // Index steps go through json_child_at, which reads any child table, so an index on an object
    // gives its member at that place in member order.
    return kind == JsonPathSegment::kKey ? json_member(node, key) : json_child_at(node, index);
}

}  // namespace

JsonPath json_parse_path(std::u16string_view path) {
    JsonPath segments;
    for_each_step(path, [&](JsonPathSegment::Kind kind, std::u16string_view key, int index) {
        JsonPathSegment segment;
        segment.kind = kind;
        segment.key.assign(key);
        segment.index = index;
        segments.push_back(std::move(segment));
        return true;
    });
    return segments;
}

JsonNodeRecord* json_find_node(JsonNodeRecord* start, std::u16string_view path) {
    if (!start) return nullptr;
    JsonNodeRecord* node = start;
    for_each_step(path, [&](JsonPathSegment::Kind kind, std::u16string_view key, int index) {
        node = read_step(node, kind, key, index);
        // A null step stops the walk, and that null is the result.
        return node != nullptr;
    });
    return node;
}

JsonNodeRecord* json_find_or_create_node(JsonNodeRecord* start, std::u16string_view path) {
    if (!start) return nullptr;
    JsonNodeRecord* node = start;
    bool first = true;
    for_each_step(path, [&](JsonPathSegment::Kind kind, std::u16string_view key, int index) {
        if (kind == JsonPathSegment::kKey) {
            node = json_get_or_add_member(node, key);
        } else {
            // Only the first step converts the start node here; later index steps rely on
            // json_get_or_add_element, which makes a non-array an empty array itself.
            if (first && node->type != kJsonArray) json_make_array(node);
            // "[]" asks for the element at the current count, one past the last: on an array of 3
            // it gives index 3 and a new null element.
            node = json_get_or_add_element(node, index == -1 ? json_node_count(node) : index);
        }
        first = false;
        return node != nullptr;
    });
    return node;
}

bool json_path_exists(JsonNodeRecord* start, std::u16string_view path) {
    if (!start) return false;
    JsonNodeRecord* node = start;
    bool any = false;
    const bool all =
        for_each_step(path, [&](JsonPathSegment::Kind kind, std::u16string_view key, int index) {
            any = true;
            node = read_step(node, kind, key, index);
            return node != nullptr;
        });
    // An empty path makes no step, so it counts as absent, although json_find_node gives the start
    // node for it.
    return any && all;
}

}  // namespace quarvel

/*
 * Builds typed reads, copies into place, merging, sorting and value exchange out of the tree
 * primitives. Reads switch on the node type and send strings through the number readers, so any
 * rounding or saturation comes from those readers. An operation that rebuilds a target whose
 * source may lie inside it first deep-copies the source into the target's arena, works from that
 * copy and frees it at the end. Merging walks a work list of node pairs, and sorting keeps a stack
 * of index ranges; sorting an object first drops its key index, which refers to positions.
 */
#include "toolkit/json/json_operations.h"

#include <cmath>
#include <utility>
#include <vector>

#include "toolkit/json/json_number.h"
#include "toolkit/json/json_parser.h"
#include "toolkit/json/json_tree_internal.h"

namespace quarvel {
namespace {

std::int32_t low_32_bits(std::int64_t value) {
    // Wraps rather than saturates: 4294967297 gives 1 and 2147483648 gives INT32_MIN.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

char16_t fold(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

}  // namespace

bool json_node_bool(const JsonNodeRecord* node) {
    if (!node) return false;
    switch (node->type) {
        case kJsonDouble:
            // A double is true only when its magnitude exceeds 1e-7, so 5e-8 is false, and NaN
            // fails the comparison and is false too.
            return std::fabs(node->real()) > 1e-7;
        case kJsonInt64:
        case kJsonBool:
            // Integers are judged on their low 32 bits, so 4294967296 reads as false.
            return low_32_bits(node->integer()) != 0;
        // Strings, null and containers are false whatever they hold, even the string "true".
        default:
            return false;
    }
}

double json_node_double(const JsonNodeRecord* node) {
    if (!node) return 0;
    switch (node->type) {
        case kJsonDouble:
            return node->real();
        case kJsonInt64:
            return static_cast<double>(node->integer());
        case kJsonBool:
            return node->number_int != 0 ? 1 : 0;
        case kJsonString:
            return json_text_to_double(node->text().view());
        default:
            return 0;
    }
}

std::int64_t json_node_int64(const JsonNodeRecord* node) {
    if (!node) return 0;
    switch (node->type) {
        case kJsonDouble:
            return json_double_to_int64(node->real());
        case kJsonInt64:
            return node->integer();
        case kJsonBool:
            return node->number_int != 0 ? 1 : 0;
        case kJsonString:
            // A string gives its leading integer with blanks skipped, so " 12.9" gives 12,
            // saturating at the int64 range.
            return json_token_to_int64(node->text().view());
        default:
            return 0;
    }
}

std::int32_t json_node_int(const JsonNodeRecord* node) {
    if (!node) return 0;
    switch (node->type) {
        case kJsonDouble:
            // Doubles saturate to int64 and then wrap to 32 bits, so 3e9 gives -1294967296, while
            // the string "3000000000" saturates to 2147483647.
            return low_32_bits(json_double_to_int64(node->real()));
        case kJsonInt64:
            return low_32_bits(node->integer());
        case kJsonBool:
            return node->number_int != 0 ? 1 : 0;
        case kJsonString:
            return json_text_to_int(node->text().view());
        default:
            return 0;
    }
}

std::u16string_view json_node_text(const JsonNodeRecord* node, JsonNumberText& scratch) {
    // Only strings give back their own text; for other nodes the view may point into scratch, so
    // it holds only while scratch is unchanged.
    if (node && node->type == kJsonString) return node->text().view();
    return json_number_text(node, scratch);
}

std::u16string_view json_node_number_text(const JsonNodeRecord* node, JsonNumberText& scratch) {
    return json_number_text(node, scratch);
}

bool json_assign_copy(JsonNodeRecord* target, const JsonNodeRecord* other) {
    if (!target || !other) return false;
    if (target == other) return true;
    // Copy first: the other node may lie inside the target, which the assignment empties.
    JsonNodeRecord* copy = json_deep_copy(other, target->arena());
    if (!copy) return false;
    json_move_value(copy, target);
    json_free_node(copy);
    return true;
}

bool json_merge_nodes(const JsonNodeRecord* source, JsonNodeRecord* target, bool add_missing) {
    if (!source || !target) return false;
    // Example: merging {"a":{"b":1},"c":2} into {"a":{"x":0}} pairs the two roots, queues the two
    // "a" objects and copies "c" only with add_missing; the "a" pair then treats "b" the same way
    // and leaves "x" untouched.
    std::vector<std::pair<const JsonNodeRecord*, JsonNodeRecord*>> pending{{source, target}};
    bool top = true;
    while (!pending.empty()) {
        auto [s, t] = pending.back();
        pending.pop_back();
        if (s->type == kJsonObject && t->type == kJsonObject) {
            {
                for (const JsonNodeRecord* m : json_children(s)) {
                    if (JsonNodeRecord* existing = json_member(t, m->key)) {
                        pending.emplace_back(m, existing);
                    } else if (add_missing) {
                        // A failure returns at once; members already merged or added stay changed.
                        if (!json_put_member(t, m->key, json_deep_copy(m, t->arena()))) {
                            return false;
                        }
                    }
                }
            }
        } else if (t->parent && t->parent->type == kJsonObject) {
            // The member keeps its record (and its place); it takes a copy of the value.
            if (!json_assign_copy(t, s)) return false;
        } else if (top) {
            // Reached when the two are not both objects and the target is not an object member:
            // the first pair then fails, while a later pair is skipped.
            return false;
        }
        top = false;
    }
    return true;
}

bool json_merge_text(JsonNodeRecord* target, std::u16string_view text, int flags,
                     bool add_missing) {
    if (!target) return false;
    JsonNodeRecord* source = json_new_object_node(11, target->arena());
    // The merge runs only after a clean parse; text that parses to something other than an object
    // is merged by the same rules as any non-object source.
    const bool ok = json_parse(source, text, flags, nullptr) == kJsonParseOk &&
                    json_merge_nodes(source, target, add_missing);
    json_free_node(source);
    return ok;
}

bool json_copy_members_into(JsonNodeRecord* target, const JsonNodeRecord* other) {
    if (!target || !other || other->type != kJsonObject || !other->members) return false;
    // An other object inside the target would be freed by the conversion below: copy it first.
    JsonNodeRecord* owned =
        json_is_ancestor_or_self(target, other) ? json_deep_copy(other, target->arena()) : nullptr;
    const JsonNodeRecord* source = owned ? owned : other;
    if (target->type != kJsonObject) json_make_object(target);
    bool ok = true;
    for (JsonNodeRecord* member : json_children(source)) {
        if (!json_put_member(target, member->key, json_deep_copy(member, target->arena()))) {
            ok = false;
            break;
        }
    }
    json_free_node(owned);
    return ok;
}

bool json_append_element_copies(JsonNodeRecord* target, const JsonNodeRecord* other) {
    if (!target || !other || other->type != kJsonArray || !other->elements) return false;
    // Appending an array to itself must copy what it held before, not what it is growing into.
    JsonNodeRecord* owned =
        json_is_ancestor_or_self(target, other) ? json_deep_copy(other, target->arena()) : nullptr;
    // Working from the copy, appending [1,2] to itself gives [1,2,1,2] instead of reading elements
    // that are being appended.
    const JsonNodeRecord* source = owned ? owned : other;
    if (target->type != kJsonArray) json_make_array(target);
    bool ok = true;
    for (JsonNodeRecord* element : json_children(source)) {
        if (!json_append_element(target, json_deep_copy(element, target->arena()))) {
            ok = false;
            break;
        }
    }
    json_free_node(owned);
    return ok;
}

int json_compare_keys(std::u16string_view first, std::u16string_view second, bool ignore_case) {
    // The first pass compares case-folded units up to the shorter length, so "abc" sorts before
    // "ABD".
    const std::size_t n = std::min(first.size(), second.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t a = fold(first[i]), b = fold(second[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    if (first.size() != second.size()) return first.size() < second.size() ? -1 : 1;
    if (ignore_case) return 0;
    // Reached only for equal lengths with equal folds; the greater raw unit sorts first, and ASCII
    // lower case lies above upper case, so "b" comes before "B".
    for (std::size_t i = 0; i < n; ++i) {
        if (first[i] != second[i]) return first[i] > second[i] ? -1 : 1;  // lower case first
    }
    return 0;
}

void json_quicksort(std::span<JsonNodeRecord*> items,
                    const std::function<int(JsonNodeRecord*, JsonNodeRecord*)>& compare) {
    if (items.size() < 2) return;
    // A range with low >= high, such as (0, -1) after the pivot lands at index 0, is skipped when
    // it is popped.
    std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> ranges{
        {0, static_cast<std::ptrdiff_t>(items.size()) - 1}};
    auto at = [&items](std::ptrdiff_t k) -> JsonNodeRecord*& {
        return items[static_cast<std::size_t>(k)];
    };
    while (!ranges.empty()) {
        const auto [low, high] = ranges.back();
        ranges.pop_back();
        if (low >= high) continue;
        const std::ptrdiff_t mid = low + (high - low) / 2;
        // After these three swaps at(high) holds the largest of low, mid and high, and at(low)
        // holds their median, which becomes the pivot.
        if (compare(at(low), at(high)) > 0) std::swap(at(low), at(high));
        if (compare(at(mid), at(high)) > 0) std::swap(at(mid), at(high));
        if (compare(at(mid), at(low)) > 0) std::swap(at(mid), at(low));
        // The pivot's slot is now a hole; the scans fill it in turn from the right with an item
        // below the pivot and from the left with one above it, so no swaps are needed.
        JsonNodeRecord* const pivot = at(low);
        std::ptrdiff_t i = low, j = high;
        while (i < j) {
            while (i < j && compare(at(j), pivot) >= 0) --j;
            if (i < j) at(i++) = at(j);
            while (i < j && compare(at(i), pivot) <= 0) ++i;
            if (i < j) at(j--) = at(i);
        }
        // The hole ends where the scans meet. Example: [3,1,2] becomes [2,1,3] after the median
        // step, the right scan moves 1 into index 0 and the pivot lands at index 1, giving
        // [1,2,3].
        at(i) = pivot;
        ranges.emplace_back(i + 1, high);
        ranges.emplace_back(low, i - 1);
    }
}

bool json_sort_members(JsonNodeRecord* node, bool descending, bool ignore_case) {
    if (!node || node->type != kJsonObject || !node->members) return false;
    node->members->drop_index();  // it names members by their places
    json_quicksort(node->members->member_order.items(),
                   [descending, ignore_case](JsonNodeRecord* a, JsonNodeRecord* b) {
                       // Descending order swaps the arguments instead of negating the result.
                       return descending ? json_compare_keys(b->key, a->key, ignore_case)
                                         : json_compare_keys(a->key, b->key, ignore_case);
                   });
    return true;
}

void json_sort_children(JsonNodeRecord* node, const JsonCompareRoutine& compare,
                        std::intptr_t user) {
    if (!node || !compare) return;
    JsonPointerArray* table = json_child_table(node);
    if (!table) return;
    if (node->type == kJsonObject) node->members->drop_index();  // it names places
    json_quicksort(table->items(), [&compare, user](JsonNodeRecord* a, JsonNodeRecord* b) {
        return compare(a, b, user);
    });
}

bool json_swap_nodes(JsonNodeRecord* first, JsonNodeRecord* second) {
    if (!first || !second || first->is_root != second->is_root) return false;
    // A node cannot exchange values with one that contains it.
    if (json_is_ancestor_or_self(first, second) || json_is_ancestor_or_self(second, first)) {
        return false;
    }
    if (first->arena() == second->arena()) {
        json_exchange_values(first, second);
        return true;
    }
    // Each value is copied into the other tree's memory before they change places.
    JsonNodeRecord* first_copy = json_exact_copy(first, second->arena());
    JsonNodeRecord* second_copy = json_exact_copy(second, first->arena());
    json_move_value(second_copy, first);
    json_move_value(first_copy, second);
    json_free_node(first_copy);
    json_free_node(second_copy);
    return true;
}

}  // namespace quarvel

/*
 * Keeps the JSON node tree. Nodes are records allocated in a JsonArena or on the heap. An array
 * holds its children in a JsonPointerArray. An object holds a JsonObjectMap whose member_order
 * keeps members in order, and for objects larger than kIndexFrom a lookup builds an
 * open-addressing key index on demand. The owns_key and owns_text flags tell whether a node's key
 * and text are its own to free. Freeing and copying walk without recursion through pending lists,
 * and a node handed to a container in another arena is first copied into that arena (Adoption). An
 * arena root owns its arena, so freeing it drops the whole tree at once.
 */
#include "toolkit/json/json_tree.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

#include "base/text/text_encoding.h"
#include "toolkit/json/json_number.h"
#include "toolkit/json/json_tree_internal.h"

namespace quarvel {

// Slots of member places in the member order (place + 1; 0 for an empty slot): a quarter of
// the room of pointers, as an index is made for every large object a reader looks into.
struct JsonKeyIndex {
    // The slot count minus one; the count is a power of two from 32 up, so masking wraps probes.
    std::uint32_t mask;
    // The slots filled so far, checked against index_has_room before each insert.
    std::uint32_t used;
    // The slots lie right after this header in the same block, sized by index_bytes.
    std::uint32_t* slots() { return reinterpret_cast<std::uint32_t*>(this + 1); }
    const std::uint32_t* slots() const { return reinterpret_cast<const std::uint32_t*>(this + 1); }
};

namespace {

// The one text that every empty copy points to; json_free_text never frees it, which is why empty
// keys and texts are marked as not owned.
constexpr char16_t kEmptyText[] = u"";
// Objects with more members than this get a key index on the first lookup that looks past
// their first members; smaller ones are searched in member order, which is as quick for them
// and costs nothing to keep.
constexpr int kIndexFrom = 16;

// Without an arena the global allocator is used; raw_free must later be given the same arena and
// size.
void* raw_allocate(JsonArena* arena, std::size_t bytes) {
    return arena ? arena->allocate(bytes) : ::operator new(bytes);
}

void raw_free(JsonArena* arena, void* block, std::size_t bytes) noexcept {
    if (!block) return;
    if (arena) {
        arena->deallocate(block, bytes);
    } else {
        ::operator delete(block);
    }
}

template <typename T, typename... Args>
T* make_in(JsonArena* arena, Args&&... args) {
    // Constructs in place in memory from raw_allocate; destroy_in undoes it in the same arena.
    return new (raw_allocate(arena, sizeof(T))) T(std::forward<Args>(args)...);
}

template <typename T>
void destroy_in(JsonArena* arena, T* object) noexcept {
    if (!object) return;
    object->~T();
    raw_free(arena, object, sizeof(T));
}

JsonNodeRecord* new_record(JsonArena* arena, JsonNodeType type) {
    auto* node = make_in<JsonNodeRecord>(arena);
    // A node made without an arena gets the id 0.
    node->arena_id = arena ? arena->id() : 0;
    node->type = type;
    return node;
}

bool is_arena_root(const JsonNodeRecord* node) {
    const JsonArena* arena = node->arena();
    // Only the record an arena names as owner_root counts, which json_new_root sets.
    return arena != nullptr && arena->owner_root == node;
}

// ---- key index ----

std::uint32_t index_slot(std::uint32_t hash, std::uint32_t mask) {
    // Mixes high bits into the low ones before masking, so keys whose hashes differ only above the
    // mask still spread over the slots.
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    return hash & mask;
}

std::size_t index_bytes(std::uint32_t slots) {
    return sizeof(JsonKeyIndex) + slots * sizeof(std::uint32_t);
}

// An index holds at most two thirds of its slots.
bool index_has_room(const JsonKeyIndex* index, std::size_t members) {
    // For example, 32 slots hold at most 21 members: 21 * 3 = 63 fits within 64, while 22 * 3 = 66
    // does not.
    return members * 3 <= std::size_t{index->mask + 1} * 2;
}

void index_free(JsonArena* arena, JsonKeyIndex* index) {
    if (index) raw_free(arena, index, index_bytes(index->mask + 1));
}

// Enters the member at `place` of the member order.
void index_insert(JsonKeyIndex* index, const JsonNodeRecord* member, std::uint32_t place) {
    std::uint32_t* slots = index->slots();
    std::uint32_t i = index_slot(member->key_hash, index->mask);
    while (slots[i]) i = (i + 1) & index->mask;
    // The place is stored plus one, so 0 can mark an empty slot.
    slots[i] = place + 1;
    ++index->used;
}

JsonKeyIndex* index_build(JsonArena* arena, std::span<JsonNodeRecord* const> members) {
    std::uint32_t slots = 32;
    while (slots < members.size() * 3 / 2 + 2) slots *= 2;
    auto* index = static_cast<JsonKeyIndex*>(raw_allocate(arena, index_bytes(slots)));
    index->mask = slots - 1;
    index->used = 0;
    std::memset(index->slots(), 0, slots * sizeof(std::uint32_t));
    for (std::uint32_t place = 0; place < members.size(); ++place) {
        index_insert(index, members[place], place);
    }
    return index;
}

// True when the NUL-terminated `stored` equals `key` (a key holding a zero unit never does).
bool same_key(const char16_t* stored, std::u16string_view key) {
    // The stored text must end with a zero unit. A key holding a zero unit fails at that unit,
    // because the stored text ends there.
    if (!stored) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (stored[i] != key[i] || stored[i] == 0) return false;
    }
    return stored[key.size()] == 0;
}

JsonNodeRecord* find_member(const JsonObjectMap* map, std::u16string_view key, std::uint32_t hash) {
    if (!map->index) {
        // The first members are searched in order, without an index: readers mostly ask for a
        // few keys near the front, and an index would read every member first.
        const auto members = map->member_order.items();
        // Members are compared by hash first, and the text only when the hashes agree.
        const std::size_t first = std::min<std::size_t>(members.size(), kIndexFrom);
        for (std::size_t i = 0; i < first; ++i) {
            JsonNodeRecord* member = members[i];
            if (member->key_hash == hash && same_key(member->key.ptr, key)) return member;
        }
        // Small objects never get an index, and a miss among their members is final.
        if (members.size() <= kIndexFrom) return nullptr;
        // A lookup on a const map still builds and keeps the index; the index then covers every
        // member, including the first 16 that were already checked.
        const_cast<JsonObjectMap*>(map)->index = index_build(map->member_order.arena(), members);
    }
    const JsonKeyIndex* index = map->index;
    const std::uint32_t* slots = index->slots();
    JsonNodeRecord* const* members = map->member_order.items().data();
    // The probe ends at the first empty slot, since inserts fill slots along the same chain.
    for (std::uint32_t i = index_slot(hash, index->mask); slots[i]; i = (i + 1) & index->mask) {
        JsonNodeRecord* member = members[slots[i] - 1];
        if (member->key_hash == hash && same_key(member->key.ptr, key)) return member;
    }
    return nullptr;
}

void drop_key(JsonNodeRecord* node) {
    // A key that is not owned points into storage the node does not own, such as the parse input,
    // and is left alone.
    if (node->owns_key) json_free_text(node->arena(), node->key.ptr);
    node->key = {};
    node->owns_key = false;
    node->key_hash = 0;
}

// Frees what a scalar value holds (a string's own text, a number's box and its own text); the
// value is 0 afterwards.
void drop_scalar(JsonNodeRecord* node) {
    JsonArena* arena = node->arena();
    if (node->type == kJsonString) {
        // Only a string or a boxed number holds memory; bools and unboxed integers keep their
        // whole value in number_int.
        if (node->owns_text) json_free_text(arena, node->string);
    } else if (node->boxed) {
        if (node->owns_text) json_free_text(arena, node->number->text);
        raw_free(arena, node->number, sizeof(JsonNumberBox));
    }
    // Zeroing number_int also clears the string or box pointer that shares the value.
    node->number_int = 0;
    node->boxed = false;
    node->owns_text = false;
}

// Makes the null node a string of its own copy of `text`.
void set_string_value(JsonNodeRecord* node, std::u16string_view text) {
    node->string = json_copy_text(node->arena(), text);
    // json_copy_text gives the shared empty text for an empty string, which must not be freed.
    node->owns_text = !text.empty();
    node->type = kJsonString;
}

// Makes the null node a number of `type` with its own copy of `text` in a box (its value is
// then written into the box).
JsonNumberBox* set_boxed_number(JsonNodeRecord* node, JsonNodeType type, std::u16string_view text) {
    JsonArena* arena = node->arena();
    auto* box = static_cast<JsonNumberBox*>(raw_allocate(arena, sizeof(JsonNumberBox)));
    try {
        box->text = json_copy_text(arena, text);
    } catch (...) {
        // On a failed text copy the box is freed again, so the node stays untouched and null.
        raw_free(arena, box, sizeof(JsonNumberBox));
        throw;
    }
    // The value is zeroed first; the callers then write real or integer through the returned box.
    box->integer = 0;
    node->number = box;
    node->boxed = true;
    node->owns_text = !text.empty();
    node->type = type;
    return box;
}

void set_double_value(JsonNodeRecord* node, double value, std::u16string_view number_text) {
    // An empty number text is replaced by the formatted value, so every boxed double carries a
    // text of its own.
    set_boxed_number(node, kJsonDouble,
                     number_text.empty() ? json_format_double(value) : number_text)
        ->real = value;
}

void set_int64_value(JsonNodeRecord* node, std::int64_t value, std::u16string_view number_text) {
    set_boxed_number(node, kJsonInt64, number_text.empty() ? json_format_int64(value) : number_text)
        ->integer = value;
}

// A new node of `arena` made by `fill` (which sets its value), freed when `fill` throws.
template <typename Fill>
JsonNodeRecord* new_filled(JsonArena* arena, Fill fill) {
    // The node starts null, so freeing it after a failed fill frees only the record.
    JsonNodeRecord* node = new_record(arena, kJsonNull);
    try {
        fill(node);
    } catch (...) {
        destroy_in(arena, node);
        throw;
    }
    return node;
}

// Puts `node` in the place of `old` (same key and slot of the order).
void take_place(JsonObjectMap* map, JsonNodeRecord* old, JsonNodeRecord* node) {
    // Any key the new node had is freed; it takes over old's key pointer and ownership, so freeing
    // old later cannot free the shared key.
    drop_key(node);
    node->key = old->key;
    node->owns_key = old->owns_key;
    node->key_hash = old->key_hash;
    // The index stores places, not nodes, so it needs no change.
    map->member_order.replace(old, node);  // the same place: the index stays as it is
    old->key = {};
    old->owns_key = false;
    old->key_hash = 0;
    // Old is left detached and keyless for the caller to free.
    old->parent = nullptr;
}

void give_key(JsonObjectMap* map, JsonNodeRecord* node, std::u16string_view key,
              std::uint32_t hash) {
    drop_key(node);
    // The key is copied into the map's arena; an empty key points to the shared empty text and is
    // marked as not owned.
    node->key.ptr = json_copy_text(map->member_order.arena(), key);
    node->owns_key = !key.empty();
    node->key_hash = hash;
}

// Takes the node's value apart: frees its own text and its container records and hands its
// children to `pending`. The node is null afterwards; key, parent and root flag stay.
void release_value(JsonNodeRecord* node, std::vector<JsonNodeRecord*>& pending) {
    if (node->type == kJsonArray) {
        if (node->elements) {
            const auto items = node->elements->items();
            // Children go to `pending` instead of being freed here, so deep trees never recurse.
            pending.insert(pending.end(), items.begin(), items.end());
            // Destroying the container frees its pointer table (and for an object also its key
            // index), but not the children listed in it.
            destroy_in(node->arena(), node->elements);
        }
        node->number_int = 0;
    } else if (node->type == kJsonObject) {
        if (node->members) {
            const auto items = node->members->member_order.items();
            pending.insert(pending.end(), items.begin(), items.end());
            destroy_in(node->arena(), node->members);
        }
        // Clears the container pointer that shares the value word.
        node->number_int = 0;
    } else {
        drop_scalar(node);
    }
    node->type = kJsonNull;
}

// Frees every node of `pending` and everything under them, without recursion.
void free_pending(std::vector<JsonNodeRecord*>& pending) {
    // Last in, first out: each freed node pushes its own children, so the list, not the call
    // stack, holds the depth.
    while (!pending.empty()) {
        JsonNodeRecord* node = pending.back();
        pending.pop_back();
        release_value(node, pending);
        drop_key(node);
        // Each record is freed in the arena it names, so a list may mix nodes of several arenas.
        destroy_in(node->arena(), node);
    }
}

// A copy of one node's own value in `arena`; containers come out empty with room for their
// children. `exact` keeps number texts (a move between arenas); otherwise they are made anew.
JsonNodeRecord* copy_one(const JsonNodeRecord* src, JsonArena* arena, bool exact) {
    switch (src->type) {
        case kJsonDouble:
            // Without `exact` an empty text is passed, so the setter formats a new text from the
            // value.
            return json_new_double_node(src->real(),
                                        exact ? src->text().view() : std::u16string_view(), arena);
        case kJsonInt64:
            // A parsed integer without a text of its own gets the same text made anew.
            return json_new_int64_node(src->integer(),
                                       exact ? src->text().view() : std::u16string_view(), arena);
        case kJsonBool:
            return json_new_bool_node(src->number_int != 0, arena);
        case kJsonString:
            return json_new_string_node(src->text().view(), arena);
        case kJsonArray: {
            JsonNodeRecord* node = new_record(arena, kJsonArray);
            // A container is made only if the source has one; the child pointers are put in later
            // by copy_tree.
            if (src->elements) node->elements = make_in<JsonPointerArray>(arena, 8, arena);
            return node;
        }
        case kJsonObject: {
            JsonNodeRecord* node = new_record(arena, kJsonObject);
            if (src->members) node->members = make_in<JsonObjectMap>(arena, 11, arena);
            return node;
        }
        default:
            // Null and any other type become a null node.
            return new_record(arena, kJsonNull);
    }
}

JsonNodeRecord* copy_tree(const JsonNodeRecord* node, JsonArena* arena, bool exact) {
    JsonNodeRecord* copy = copy_one(node, arena, exact);
    // Pairs of source and copy whose children are still to be copied, walked without recursion.
    std::vector<std::pair<const JsonNodeRecord*, JsonNodeRecord*>> pending{{node, copy}};
    std::vector<JsonNodeRecord*> items;
    try {
        while (!pending.empty()) {
            auto [src, dst] = pending.back();
            pending.pop_back();
            const auto children = json_children(src);
            if (children.empty()) continue;
            items.clear();
            for (const JsonNodeRecord* child : children) {
                JsonNodeRecord* child_copy = copy_one(child, arena, exact);
                child_copy->parent = dst;
                // Object members also get their key copied into the new arena, along with the same
                // hash.
                if (src->type == kJsonObject) {
                    child_copy->key.ptr = json_copy_text(arena, child->key.view());
                    child_copy->owns_key = !child->key.empty();
                    child_copy->key_hash = child->key_hash;
                }
                items.push_back(child_copy);
                // Only children with a child table are queued; an array or object without one
                // stays empty.
                if (json_child_table(child)) pending.emplace_back(child, child_copy);
            }
            if (dst->type == kJsonObject) {
                // All copies are set at once into an exactly sized table. count_keys raises the
                // bucket count as if the keys had been added one by one.
                dst->members->member_order.assign(items.data(), static_cast<int>(items.size()));
                dst->members->count_keys(static_cast<int>(items.size()));
            } else {
                dst->elements->assign(items.data(), static_cast<int>(items.size()));
            }
        }
    } catch (...) {
        // The copies made for the container being filled are not attached yet.
        for (JsonNodeRecord* item : items) {
            // Each one is detached first, so freeing it cannot reach back into `dst`.
            item->parent = nullptr;
            json_free_node(item);
        }
        // Freeing the top copy also frees every container already filled, since each is attached
        // below it.
        json_free_node(copy);
        throw;
    }
    return copy;
}

// A node handed to a container of another arena is copied into that arena; the one handed in
// is freed once the copy has its place (commit), the copy when it finds none (abandon).
struct Adoption {
    Adoption(JsonArena* arena, JsonNodeRecord* given)
        : original(given), node(given->arena() == arena ? given : copy_tree(given, arena, true)) {}
    void commit() {
        // The original is freed only after its copy has its place, so a failed insert leaves the
        // caller's node alive.
        if (node != original) json_free_node(original);
    }
    void abandon() {
        if (node != original) json_free_node(node);
    }
    JsonNodeRecord* original;
    JsonNodeRecord* node;
};

void make_empty_array(JsonNodeRecord* node, int capacity) {
    json_reset_node(node);
    node->type = kJsonArray;
    JsonArena* arena = node->arena();
    // Resets first, freeing the old value and children; a non-positive capacity gives 8.
    node->elements = make_in<JsonPointerArray>(arena, capacity > 0 ? capacity : 8, arena);
}

void ensure_array(JsonNodeRecord* node) {
    // Any other type is converted and loses its value.
    if (node->type != kJsonArray) make_empty_array(node, 8);
    JsonArena* arena = node->arena();
    // An array node may lack its table, for example after copying an array without one or after
    // json_drop_container.
    if (!node->elements) node->elements = make_in<JsonPointerArray>(arena, 8, arena);
}

void ensure_object(JsonNodeRecord* node) {
    // Same as ensure_array, for objects and their map.
    if (node->type != kJsonObject) json_make_object(node);
    JsonArena* arena = node->arena();
    if (!node->members) node->members = make_in<JsonObjectMap>(arena, 11, arena);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const JsonTextRef& text) {
    // Streams the text as UTF-8.
    return out << utf16_to_utf8(u16_to_utf16_bytes(text.view()));
}

// ---- texts ----

std::u16string_view json_number_text(const JsonNodeRecord* node, JsonNumberText& scratch) {
    if (!node) return {};
    switch (node->type) {
        case kJsonInt64:
            // An unboxed integer has no stored text; its digits are written into `scratch`, and
            // the result is good only while `scratch` lives.
            if (!node->boxed) {
                // 24 bytes hold any int64, which needs at most 19 digits and a sign.
                char digits[24];
                const auto result = std::to_chars(digits, digits + sizeof digits, node->number_int);
                const auto n = static_cast<std::size_t>(result.ptr - digits);
                for (std::size_t i = 0; i < n; ++i)
                    scratch.units[i] = static_cast<char16_t>(digits[i]);
                return {scratch.units, n};
            }
            return JsonTextRef{node->number->text}.view();
        case kJsonDouble:
        case kJsonBool:
            return node->text().view();
        default:
            return {};
    }
}

const char16_t* json_copy_text(JsonArena* arena, std::u16string_view text) {
    // An empty text is never allocated, so it needs no freeing either.
    if (text.empty()) return kEmptyText;
    // One extra unit for the terminating zero that same_key and json_free_text rely on.
    auto* copy = static_cast<char16_t*>(raw_allocate(arena, (text.size() + 1) * sizeof(char16_t)));
    std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
    copy[text.size()] = 0;
    return copy;
}

void json_free_text(JsonArena* arena, const char16_t* text) {
    if (!text || text == kEmptyText) return;
    // The size handed back to the allocator is found from the terminating zero, so only texts from
    // json_copy_text may come here.
    const std::size_t length = std::char_traits<char16_t>::length(text);
    raw_free(arena, const_cast<char16_t*>(text), (length + 1) * sizeof(char16_t));
}

// ---- pointer array ----

JsonPointerArray::JsonPointerArray(int capacity, JsonArena* arena)
    : capacity_(capacity > 0 ? capacity : 8), arena_(arena) {}

JsonPointerArray::~JsonPointerArray() {
    // raw_free ignores a missing table, so a table that was never allocated is fine.
    raw_free(arena_, items_, static_cast<std::size_t>(capacity_) * sizeof(JsonNodeRecord*));
}

void JsonPointerArray::reallocate(int capacity) {
    auto* table = static_cast<JsonNodeRecord**>(
        raw_allocate(arena_, static_cast<std::size_t>(capacity) * sizeof(JsonNodeRecord*)));
    // Only the live pointers are copied; the rest of the new table is left unset.
    if (count_ > 0) std::memcpy(table, items_, static_cast<std::size_t>(count_) * sizeof(*table));
    raw_free(arena_, items_, static_cast<std::size_t>(capacity_) * sizeof(JsonNodeRecord*));
    items_ = table;
    capacity_ = capacity;
}

void JsonPointerArray::grow(int extra) {
    // The capacity more than doubles: 8 becomes 17, then 35.
    const int capacity = capacity_ * 2 + extra + 1;
    if (items_) {
        reallocate(capacity);
    } else {
        // Without a table yet, only the capacity for the first allocation is raised.
        capacity_ = capacity;
    }
}

void JsonPointerArray::assign(JsonNodeRecord* const* items, int count) {
    // The old table is dropped, and the new one is sized exactly to `count`, so the next append
    // grows it to 2 * count + 1.
    raw_free(arena_, items_, static_cast<std::size_t>(capacity_) * sizeof(JsonNodeRecord*));
    items_ = nullptr;
    count_ = 0;
    // With no items, the array keeps no table and its old capacity number.
    if (count <= 0) return;
    capacity_ = count;
    items_ = static_cast<JsonNodeRecord**>(
        raw_allocate(arena_, static_cast<std::size_t>(count) * sizeof(JsonNodeRecord*)));
    std::memcpy(items_, items, static_cast<std::size_t>(count) * sizeof(JsonNodeRecord*));
    count_ = count;
}

int JsonPointerArray::append(JsonNodeRecord* item) {
    if (count_ >= capacity_) grow(0);
    // Allocates the table the first time, since the constructor only records a capacity.
    if (!items_) reallocate(capacity_);
    items_[count_++] = item;
    // Gives the new item's place, which json_map_put enters into the key index.
    return count_ - 1;
}

int JsonPointerArray::insert_at(int index, JsonNodeRecord* item) {
    // The item may go at the end (index == count) but no further; -1 otherwise.
    if (index < 0 || index > count_) return -1;
    if (count_ >= capacity_) grow(0);
    if (!items_) reallocate(capacity_);
    std::memmove(items_ + index + 1, items_ + index,
                 static_cast<std::size_t>(count_ - index) * sizeof(JsonNodeRecord*));
    items_[index] = item;
    ++count_;
    return index;
}

bool JsonPointerArray::remove_at(int index) {
    if (index < 0 || index >= count_) return false;
    std::memmove(items_ + index, items_ + index + 1,
                 static_cast<std::size_t>(count_ - index - 1) * sizeof(JsonNodeRecord*));
    // The vacated last slot is cleared; the removed node itself is not freed here.
    items_[--count_] = nullptr;
    return true;
}

bool JsonPointerArray::remove_item(JsonNodeRecord* item) {
    for (int i = 0; i < count_; ++i) {
        // Only the first occurrence is removed.
        if (items_[i] == item) return remove_at(i);
    }
    return false;
}

JsonNodeRecord* JsonPointerArray::get(int index) const {
    // An out-of-range index gives null instead of failing.
    if (index < 0 || index >= count_) return nullptr;
    return items_[index];
}

bool JsonPointerArray::set_at(int index, JsonNodeRecord* item) {
    if (index < 0 || index >= count_) return false;
    items_[index] = item;
    return true;
}

void JsonPointerArray::replace(JsonNodeRecord* old_item, JsonNodeRecord* new_item) {
    // Replaces the first occurrence; an absent old_item changes nothing.
    for (int i = 0; i < count_; ++i) {
        if (items_[i] == old_item) {
            items_[i] = new_item;
            return;
        }
    }
}

// ---- keys and maps ----

std::uint32_t json_key_hash(std::u16string_view key) {
    // The bytes of the UTF-16LE key, taken from the last to the first.
    std::uint32_t h = 0;
    // For example, the key "a" gives 97: the high byte 0 leaves h at 0, then 0 * 31 + 0x61. "ab"
    // first gives 98 from 'b', then 98 * 31 = 3038, then 3038 * 31 + 97 = 94275.
    for (std::size_t i = key.size(); i-- > 0;) {
        h = h * 31u + static_cast<std::uint32_t>(key[i] >> 8);
        h = h * 31u + static_cast<std::uint32_t>(key[i] & 0xFF);
    }
    return h;
}

JsonObjectMap::JsonObjectMap(int bucket_count, JsonArena* arena)
    : member_order(8, arena), buckets_(bucket_count > 0 ? bucket_count : 11) {
    // The bucket count and threshold are only counted: lookups go through member_order and the key
    // index, never through buckets.
    threshold = static_cast<int>(static_cast<float>(buckets_) * load_factor);
}

JsonObjectMap::~JsonObjectMap() {
    index_free(member_order.arena(), index);
}

void JsonObjectMap::count_new_key() {
    // Grows before the new key is counted. Each growth doubles the bucket count and adds one, as
    // 11 becomes 23, then 47.
    if (entry_count() >= threshold) {
        buckets_ = buckets_ * 2 + 1;
        threshold = static_cast<int>(static_cast<float>(buckets_) * load_factor);
    }
}

void JsonObjectMap::count_keys(int keys) {
    // As if the keys had arrived one by one into an empty map.
    while (keys > threshold) {
        buckets_ = buckets_ * 2 + 1;
        threshold = static_cast<int>(static_cast<float>(buckets_) * load_factor);
    }
}

void JsonObjectMap::drop_index() {
    index_free(member_order.arena(), index);
    // A later lookup past the first kIndexFrom members builds the index again.
    index = nullptr;
}

JsonObjectMap* json_map_create(int bucket_count, float load_factor, JsonArena* arena) {
    // A NaN load factor fails the comparison too, so it is refused like zero or a negative one.
    if (bucket_count < 0 || !(load_factor > 1e-7f)) return nullptr;
    auto* map = make_in<JsonObjectMap>(arena, bucket_count, arena);
    map->load_factor = load_factor;
    // The constructor computed the threshold with the default load factor; it is worked out again
    // with the one given.
    map->threshold = static_cast<int>(static_cast<float>(map->bucket_count()) * load_factor);
    return map;
}

JsonNodeRecord* json_map_find(const JsonObjectMap* map, std::u16string_view key) {
    if (!map) return nullptr;
    return find_member(map, key, json_key_index_hash(key));
}

int json_map_put(JsonObjectMap* map, std::u16string_view key, JsonNodeRecord* node,
                 JsonNodeRecord** replaced) {
    // Gives -1 with no map or node, 1 when the key is already there (the node then takes the old
    // member's place), and 0 for a new key.
    if (replaced) *replaced = nullptr;
    if (!map || !node) return -1;
    const std::uint32_t hash = json_key_index_hash(key);
    if (JsonNodeRecord* old = find_member(map, key, hash)) {
        // The node is already the member under that key, so nothing changes and nothing is handed
        // back.
        if (old == node) return 1;
        take_place(map, old, node);
        // The old member comes back keyless and detached; freeing it is the caller's job.
        if (replaced) *replaced = old;
        return 1;
    }
    map->count_new_key();
    give_key(map, node, key, hash);
    const int place = map->member_order.append(node);
    if (map->index) {
        // If one more entry would pass two thirds of the slots, the index is dropped instead of
        // filled further.
        if (!index_has_room(map->index, map->index->used + 1u)) {
            map->drop_index();  // made again, larger, on the next lookup
        } else {
            index_insert(map->index, node, static_cast<std::uint32_t>(place));
        }
    }
    return 0;
}

int json_map_insert_at(JsonObjectMap* map, int position, std::u16string_view key,
                       JsonNodeRecord* node, JsonNodeRecord** replaced) {
    if (replaced) *replaced = nullptr;
    if (!map || !node) return -1;
    const std::uint32_t hash = json_key_index_hash(key);
    // An existing key is replaced at its own place, whatever the position asked for.
    if (JsonNodeRecord* old = find_member(map, key, hash)) {
        if (old == node) return 1;
        take_place(map, old, node);
        if (replaced) *replaced = old;
        return 1;
    }
    // Checked only after the key lookup, so replacing an existing key never fails on the position.
    if (position < 0 || position > map->member_order.count()) return -1;
    map->count_new_key();
    give_key(map, node, key, hash);
    map->member_order.insert_at(position, node);
    // Every place after `position` shifts by one, so the index no longer matches and is dropped.
    map->drop_index();
    return 0;
}

bool json_map_remove(JsonObjectMap* map, std::u16string_view key, JsonNodeRecord** removed) {
    if (removed) *removed = nullptr;
    if (!map) return false;
    JsonNodeRecord* member = find_member(map, key, json_key_index_hash(key));
    if (!member) return false;
    // The places of later members shift, so the index is dropped as well. The bucket count never
    // shrinks.
    map->member_order.remove_item(member);
    map->drop_index();
    drop_key(member);
    // The member comes back keyless but still with its parent pointer; json_remove_member clears
    // that.
    if (removed) *removed = member;
    return true;
}

JsonNodeRecord* json_map_member_at(const JsonObjectMap* map, int index) {
    return map ? map->member_order.get(index) : nullptr;
}

void json_map_free(JsonObjectMap* map) {
    // The map is freed in the arena of its own member table.
    if (map) destroy_in(map->member_order.arena(), map);
}

// ---- constructors ----

JsonNodeRecord* json_new_null_node(JsonArena* arena) {
    return new_record(arena, kJsonNull);
}

JsonNodeRecord* json_new_double_node(double value, std::u16string_view number_text,
                                     JsonArena* arena) {
    return new_filled(arena,
                      [&](JsonNodeRecord* node) { set_double_value(node, value, number_text); });
}

JsonNodeRecord* json_new_int64_node(std::int64_t value, std::u16string_view number_text,
                                    JsonArena* arena) {
    return new_filled(arena,
                      [&](JsonNodeRecord* node) { set_int64_value(node, value, number_text); });
}

JsonNodeRecord* json_new_bool_node(bool value, JsonArena* arena) {
    JsonNodeRecord* node = new_record(arena, kJsonBool);
    node->number_int = value ? 1 : 0;
    return node;
}

JsonNodeRecord* json_new_string_node(std::u16string_view text, JsonArena* arena) {
    return new_filled(arena, [&](JsonNodeRecord* node) { set_string_value(node, text); });
}

JsonNodeRecord* json_new_array_node(int capacity, JsonArena* arena) {
    JsonNodeRecord* node = new_record(arena, kJsonArray);
    node->elements = make_in<JsonPointerArray>(arena, capacity, arena);
    return node;
}

JsonNodeRecord* json_new_object_node(int bucket_count, JsonArena* arena) {
    JsonNodeRecord* node = new_record(arena, kJsonObject);
    node->members = make_in<JsonObjectMap>(arena, bucket_count > 0 ? bucket_count : 11, arena);
    return node;
}

JsonNodeRecord* json_new_root() {
    // The arena and the root record both come from plain new, so the root is not in its own arena
    // and json_free_tree deletes the two separately.
    auto* arena = new JsonArena;
    auto* root = new JsonNodeRecord;
    root->arena_id = arena->id();
    root->is_root = true;
    arena->owner_root = root;
    // A new root is an empty object.
    root->type = kJsonObject;
    try {
        root->members = make_in<JsonObjectMap>(arena, 11, arena);
    } catch (...) {
        delete root;
        delete arena;
        throw;
    }
    return root;
}

JsonNodeRecord* json_new_typed_node(int type, JsonArena* arena) {
    switch (type) {
        case kJsonNull:
            return json_new_null_node(arena);
        case kJsonDouble:
            return json_new_double_node(0.0, {}, arena);
        case kJsonInt64:
            return json_new_int64_node(0, {}, arena);
        case kJsonBool:
            return json_new_bool_node(false, arena);
        case kJsonString:
            // Each known type gets its empty or zero value; an unknown type gives null.
            return json_new_string_node(u"", arena);
        case kJsonArray:
            return json_new_array_node(8, arena);
        case kJsonObject:
            return json_new_object_node(11, arena);
        default:
            return nullptr;
    }
}

// ---- in-place changes ----

bool json_set_null(JsonNodeRecord* node) {
    if (!node) return false;
    // The reset frees the old value and everything under it; key and parent stay.
    json_reset_node(node);
    return true;
}

bool json_set_bool(JsonNodeRecord* node, bool value) {
    if (!node) return false;
    json_reset_node(node);
    node->type = kJsonBool;
    node->number_int = value ? 1 : 0;
    return true;
}

bool json_set_double(JsonNodeRecord* node, double value, std::u16string_view number_text) {
    if (!node) return false;
    json_reset_node(node);
    set_double_value(node, value, number_text);
    return true;
}

bool json_set_int64(JsonNodeRecord* node, std::int64_t value, std::u16string_view number_text) {
    if (!node) return false;
    json_reset_node(node);
    set_int64_value(node, value, number_text);
    return true;
}

bool json_set_int(JsonNodeRecord* node, std::int32_t value, std::u16string_view number_text) {
    // Stored as an int64.
    return json_set_int64(node, value, number_text);
}

bool json_set_string(JsonNodeRecord* node, std::u16string_view text) {
    if (!node) return false;
    json_reset_node(node);
    set_string_value(node, text);
    return true;
}

bool json_make_object(JsonNodeRecord* node, int bucket_count) {
    if (!node) return false;
    json_reset_node(node);
    node->type = kJsonObject;
    JsonArena* arena = node->arena();
    // A non-positive bucket count gives 11.
    node->members = make_in<JsonObjectMap>(arena, bucket_count > 0 ? bucket_count : 11, arena);
    return true;
}

bool json_make_array(JsonNodeRecord* node, int capacity) {
    if (!node) return false;
    make_empty_array(node, capacity);
    return true;
}

// ---- containers ----

int json_node_type(const JsonNodeRecord* node) {
    // -1 marks a missing node.
    return node ? node->type : -1;
}

JsonPointerArray* json_child_table(const JsonNodeRecord* node) {
    if (!node) return nullptr;
    // An object without a map and an array without a table both give null.
    if (node->type == kJsonObject && node->members) return &node->members->member_order;
    if (node->type == kJsonArray) return node->elements;
    return nullptr;
}

std::span<JsonNodeRecord* const> json_children(const JsonNodeRecord* node) {
    const JsonPointerArray* table = json_child_table(node);
    return table ? table->items() : std::span<JsonNodeRecord* const>();
}

int json_node_count(const JsonNodeRecord* node) {
    const JsonPointerArray* table = json_child_table(node);
    return table ? table->count() : 0;
}

JsonNodeRecord* json_child_at(const JsonNodeRecord* node, int index) {
    const JsonPointerArray* table = json_child_table(node);
    return table ? table->get(index) : nullptr;
}

JsonNodeRecord* json_member(const JsonNodeRecord* node, std::u16string_view key) {
    // Any node that is not an object has no members.
    if (!node || node->type != kJsonObject) return nullptr;
    return json_map_find(node->members, key);
}

bool json_put_member(JsonNodeRecord* node, std::u16string_view key, JsonNodeRecord* member) {
    if (!node || !member) return false;
    // A node of another type is converted to an object first, losing its value even if adding the
    // member then fails.
    ensure_object(node);
    Adoption adopted(node->arena(), member);
    JsonNodeRecord* replaced = nullptr;
    // json_map_put fails only without a map or node, and both exist here; the copy is still freed
    // in that case.
    if (json_map_put(node->members, key, adopted.node, &replaced) < 0) {
        adopted.abandon();
        return false;
    }
    // The original is freed only once the map holds the node, and then the parent is set.
    adopted.commit();
    adopted.node->parent = node;
    // The replaced member gave its key to the new one and can be freed whole.
    if (replaced) json_free_node(replaced);
    return true;
}

bool json_insert_member(JsonNodeRecord* node, int position, std::u16string_view key,
                        JsonNodeRecord* member) {
    if (!node || !member) return false;
    ensure_object(node);
    Adoption adopted(node->arena(), member);
    JsonNodeRecord* replaced = nullptr;
    // Fails for a position past the end unless the key already exists, which then replaces the
    // member in place.
    if (json_map_insert_at(node->members, position, key, adopted.node, &replaced) < 0) {
        adopted.abandon();
        return false;
    }
    adopted.commit();
    adopted.node->parent = node;
    if (replaced) json_free_node(replaced);
    return true;
}

bool json_remove_member(JsonNodeRecord* node, std::u16string_view key) {
    if (!node || node->type != kJsonObject) return false;
    JsonNodeRecord* removed = nullptr;
    if (!json_map_remove(node->members, key, &removed)) return false;
    // Detached first, so the freed node is no longer reached from this object.
    removed->parent = nullptr;
    json_free_node(removed);
    return true;
}

bool json_append_element(JsonNodeRecord* node, JsonNodeRecord* element) {
    if (!node || !element) return false;
    // A non-array is converted to an empty array first, losing its value.
    ensure_array(node);
    Adoption adopted(node->arena(), element);
    node->elements->append(adopted.node);
    adopted.commit();
    adopted.node->parent = node;
    return true;
}

bool json_insert_element(JsonNodeRecord* node, int index, JsonNodeRecord* element) {
    if (!node || !element) return false;
    ensure_array(node);
    // The index is checked before adopting, so no copy is made for a bad index.
    if (index < 0 || index > node->elements->count()) return false;
    Adoption adopted(node->arena(), element);
    node->elements->insert_at(index, adopted.node);
    adopted.commit();
    adopted.node->parent = node;
    return true;
}

bool json_set_element(JsonNodeRecord* node, int index, JsonNodeRecord* element) {
    if (!node || !element) return false;
    ensure_array(node);
    JsonPointerArray* items = node->elements;
    // The index may lie past the end by less than kJsonMaxArrayExtension; the gap is padded with
    // null elements.
    if (index < 0 || index - items->count() >= kJsonMaxArrayExtension) return false;
    // Setting the same element again changes nothing.
    if (index < items->count() && items->get(index) == element) return true;
    Adoption adopted(node->arena(), element);
    if (index < items->count()) {
        JsonNodeRecord* old = items->get(index);
        items->set_at(index, adopted.node);
        adopted.commit();
        adopted.node->parent = node;
        // The old element is freed only after the new one holds its slot.
        old->parent = nullptr;
        json_free_node(old);
        return true;
    }
    // For example, with 2 elements and index 4, null elements go in at 2 and 3 and the new element
    // lands at 4.
    while (items->count() < index) {
        JsonNodeRecord* pad = new_record(node->arena(), kJsonNull);
        pad->parent = node;
        items->append(pad);
    }
    items->append(adopted.node);
    adopted.commit();
    adopted.node->parent = node;
    return true;
}

bool json_remove_element(JsonNodeRecord* node, int index) {
    if (!node || node->type != kJsonArray || !node->elements) return false;
    JsonNodeRecord* old = node->elements->get(index);
    if (!old || !node->elements->remove_at(index)) return false;
    old->parent = nullptr;
    json_free_node(old);
    return true;
}

JsonNodeRecord* json_get_or_add_member(JsonNodeRecord* node, std::u16string_view key) {
    if (!node) return nullptr;
    // A node of another type becomes an empty object.
    ensure_object(node);
    if (JsonNodeRecord* member = json_map_find(node->members, key)) return member;
    JsonNodeRecord* member = new_record(node->arena(), kJsonNull);
    // The member starts as a null record in the object's own arena.
    if (json_map_put(node->members, key, member, nullptr) < 0) {
        json_free_node(member);
        return nullptr;
    }
    member->parent = node;
    return member;
}

JsonNodeRecord* json_get_or_add_element(JsonNodeRecord* node, int index) {
    if (!node) return nullptr;
    ensure_array(node);
    // The same limit on growing past the end as in json_set_element.
    if (index < 0 || index - node->elements->count() >= kJsonMaxArrayExtension) return nullptr;
    // Pads up to the index itself: with 1 element and index 3, three nulls are added and the last
    // is returned.
    while (node->elements->count() <= index) {
        JsonNodeRecord* pad = new_record(node->arena(), kJsonNull);
        pad->parent = node;
        node->elements->append(pad);
    }
    return node->elements->get(index);
}

bool json_is_ancestor_or_self(const JsonNodeRecord* ancestor, const JsonNodeRecord* node) {
    if (!ancestor) return false;
    // Follows parent links up to a node without a parent; a node counts as its own ancestor.
    for (const JsonNodeRecord* n = node; n != nullptr; n = n->parent) {
        if (n == ancestor) return true;
    }
    return false;
}

// ---- lifetime ----

void json_reset_node(JsonNodeRecord* node) {
    if (!node) return;
    std::vector<JsonNodeRecord*> pending;
    // The node stays with its key and parent, now null; only what it held is freed.
    release_value(node, pending);
    free_pending(pending);
}

void json_free_node(JsonNodeRecord* node) {
    if (!node) return;
    if (is_arena_root(node)) {
        // An arena root takes its whole arena down with it.
        json_free_tree(node);
        return;
    }
    // The node is not removed from its parent's table here; the callers in this file detach it
    // first.
    std::vector<JsonNodeRecord*> pending;
    release_value(node, pending);
    drop_key(node);
    destroy_in(node->arena(), node);
    // The children are freed after the node's own record, through the pending list.
    free_pending(pending);
}

void json_free_tree(JsonNodeRecord* root) {
    if (!root) return;
    if (is_arena_root(root)) {
        // The whole tree lives in the root's arena: drop it at once.
        delete root->arena();
        delete root;
        return;
    }
    // Any other node is freed node by node.
    json_free_node(root);
}

void json_clear_arena_root(JsonNodeRecord* root) {
    // Every block of the arena is gone after this, including the root's members and texts, so the
    // flags below are reset without freeing anything.
    root->arena()->release_all();
    root->owns_text = false;
    root->boxed = false;
    root->number_int = 0;
    // Zeroing number_int clears the members pointer, which now points into freed memory.
    root->type = kJsonNull;
}

bool json_is_arena_root(const JsonNodeRecord* node) {
    return node && is_arena_root(node);
}

JsonNodeRecord* json_exact_copy(const JsonNodeRecord* node, JsonArena* arena) {
    // An exact copy keeps the number texts, while json_deep_copy makes them anew from the values.
    return node ? copy_tree(node, arena, true) : nullptr;
}

void json_drop_container(JsonNodeRecord* node) {
    if (node->type == kJsonObject) {
        // Only the container record and its table are freed; the children it listed are left
        // untouched, and the node keeps its type without a container.
        destroy_in(node->arena(), node->members);
        node->members = nullptr;
    } else if (node->type == kJsonArray) {
        destroy_in(node->arena(), node->elements);
        node->elements = nullptr;
    }
}

JsonNodeRecord* json_deep_copy(const JsonNodeRecord* node, JsonArena* arena) {
    if (!node) return nullptr;
    return copy_tree(node, arena, false);
}

void json_move_value(JsonNodeRecord* from, JsonNodeRecord* to) {
    if (!from || !to || from == to) return;
    json_reset_node(to);
    to->type = from->type;
    // The value word, flags and container move over without copying; `from` no longer owns them
    // and becomes null.
    to->number_int = from->number_int;  // the whole value, whichever member it holds
    to->owns_text = from->owns_text;
    to->boxed = from->boxed;
    from->owns_text = false;
    from->boxed = false;
    from->number_int = 0;
    from->type = kJsonNull;
    // Children of a moved container now name `to` as their parent.
    for (JsonNodeRecord* child : json_children(to)) child->parent = to;
}

void json_exchange_values(JsonNodeRecord* a, JsonNodeRecord* b) {
    const JsonNodeType type = a->type;
    a->type = b->type;
    b->type = type;
    // Swapping the value word swaps strings, boxes and containers alike; the keys and parents of
    // the two nodes stay where they were.
    std::swap(a->number_int, b->number_int);
    const bool owns = a->owns_text;
    a->owns_text = b->owns_text;
    b->owns_text = owns;
    const bool boxed = a->boxed;
    a->boxed = b->boxed;
    b->boxed = boxed;
    // After the swap each container's children point back to the node that now holds them.
    for (JsonNodeRecord* node : {a, b}) {
        for (JsonNodeRecord* child : json_children(node)) child->parent = node;
    }
}

}  // namespace quarvel

#pragma once
// The JSON tree: node records, the insertion-ordered object map, the element array and the
// primitive node operations the parser, the serializer and the node handles are built on.
//
// Memory: every node names the arena it lives in (JsonArena); a document's tree lives in the
// document's arena, and nodes made without one (arena nullptr) are plain heap blocks. A tree
// never mixes arenas: a node handed to a container of another arena is copied into it. Every
// text is NUL-terminated UTF-16. Texts a document root was parsed with lie in the root's store
// (one copy of the input's keys, strings and number texts, each distinct key once) and belong
// to no node; other texts belong to their node (owns_text, owns_key). Nothing here recurses on
// the depth of a tree, so trees nested arbitrarily deep can be freed and copied.

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/json/json_arena.h"
#include "toolkit/json/json_types.h"

namespace quarvel {

// A NUL-terminated UTF-16 text inside a tree (a member's key, a string's text or a number
// text), or none. Reads as the empty text when there is none.
struct JsonTextRef {
    const char16_t* ptr = nullptr;

    std::u16string_view view() const {
        return ptr ? std::u16string_view(ptr) : std::u16string_view();
    }
    operator std::u16string_view() const { return view(); }
    bool empty() const { return ptr == nullptr || *ptr == 0; }
    friend bool operator==(const JsonTextRef& a, std::u16string_view b) { return a.view() == b; }
};
// Writes the text as UTF-8 (for test messages).
std::ostream& operator<<(std::ostream& out, const JsonTextRef& text);

// A growable table of node pointers that does not own its items. It grows to 2n + 1 + extra
// slots when full (8, 17, 35, 71, ...), so appends stay amortised constant. The table comes
// from `arena` (the heap without one).
class JsonPointerArray {
  public:
    explicit JsonPointerArray(int capacity = 8, JsonArena* arena = nullptr);
    JsonPointerArray(const JsonPointerArray&) = delete;
    JsonPointerArray& operator=(const JsonPointerArray&) = delete;
    ~JsonPointerArray();

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    int append(JsonNodeRecord* item);
    int insert_at(int index, JsonNodeRecord* item);
    bool remove_at(int index);
    bool remove_item(JsonNodeRecord* item);
    JsonNodeRecord* get(int index) const;
    bool set_at(int index, JsonNodeRecord* item);
    void replace(JsonNodeRecord* old_item, JsonNodeRecord* new_item);
    void grow(int extra);
    std::span<JsonNodeRecord*> items() { return {items_, static_cast<std::size_t>(count_)}; }
    std::span<JsonNodeRecord* const> items() const {
        return {items_, static_cast<std::size_t>(count_)};
    }
    // Replaces the items by `count` items at once (the way copies fill one).
    void assign(JsonNodeRecord* const* items, int count);
    // Takes a table of `count` items allocated as this array allocates its tables (the way the
    // parser fills one); the array must be empty and without a table.
    void adopt(JsonNodeRecord** table, int count) {
        items_ = table;
        count_ = count;
        if (count > 0) capacity_ = count;
    }
    JsonArena* arena() const { return arena_; }

  private:
    void reallocate(int capacity);

    JsonNodeRecord** items_ = nullptr;
    int count_ = 0;
    int capacity_ = 8;
    JsonArena* arena_ = nullptr;
};

// An open-addressing index of an object's members by key hash, made on the first lookup of a
// large object (small objects are searched in order).
struct JsonKeyIndex;

// The members of one object in insertion order. bucket_count and threshold follow the growth
// rule of a chained hash map (11 buckets, load factor 0.75, 2n + 1 when a new key arrives at
// the threshold); lookups use the member order or the key index.
struct JsonObjectMap {
    explicit JsonObjectMap(int bucket_count = 11, JsonArena* arena = nullptr);
    JsonObjectMap(const JsonObjectMap&) = delete;
    JsonObjectMap& operator=(const JsonObjectMap&) = delete;
    ~JsonObjectMap();

    int bucket_count() const { return buckets_; }
    int entry_count() const { return member_order.count(); }
    // Counts one more new key into the bucket figures, or `keys` new keys into an empty map.
    void count_new_key();
    void count_keys(int keys);
    // Forgets the key index (made again on the next lookup).
    void drop_index();

    JsonPointerArray member_order;
    int threshold = 0;
    float load_factor = 0.75f;
    int buckets_ = 11;
    JsonKeyIndex* index = nullptr;
};

// A number that keeps a text of its own (a double, or an int64 whose text is not the plain
// decimal form of its value) holds the value and the text in a box of its own; other numbers
// keep their value in the node.
struct JsonNumberBox {
    union {
        double real;
        std::int64_t integer;
    };
    const char16_t* text;
};

inline constexpr char16_t kJsonTrueText[] = u"true";
inline constexpr char16_t kJsonFalseText[] = u"false";

// One node: 32 bytes, as the tree of a large answer is mostly nodes.
struct JsonNodeRecord {
    JsonNodeRecord* parent = nullptr;
    // The member's key while the node sits in an object; none otherwise.
    JsonTextRef key;
    union {
        double number_double;         // a double without a box
        std::int64_t number_int = 0;  // an int64 without a box, or 0/1 for a bool
        const char16_t* string;       // a string's text
        JsonNumberBox* number;        // a number in its box (boxed)
        JsonPointerArray* elements;   // arrays (none until the array is made)
        JsonObjectMap* members;       // objects (none until the object is made)
    };
    std::uint32_t key_hash = 0;  // json_key_index_hash of the key
    // JsonArena::id of the node's arena; 0: the heap. Apart from the bits below, and every
    // bit initialised, so that a new node is written without reading its memory first.
    std::uint16_t arena_id = 0;
    JsonNodeType type : 8 = kJsonNull;
    bool is_root : 1 = false;
    bool owns_text : 1 = false;   // the string's or the box's text is the node's own block
    bool owns_key : 1 = false;    // `key` is the node's own block
    bool boxed : 1 = false;       // a number in a box
    std::uint8_t unused : 4 = 0;  // written with the rest, so no bit is left to read back

    JsonNodeRecord() = default;
    // A node of `node_type` with the value 0 under `parent_node`, in the arena numbered `arena`.
    JsonNodeRecord(JsonNodeRecord* parent_node, JsonNodeType node_type, std::uint16_t arena)
        : parent(parent_node), arena_id(arena), type(node_type) {}

    // A string's text, or the number text of a double, int64 or bool (what the serializer
    // writes). An int64 read from JSON whose literal is its plain decimal form keeps no text of
    // its own (none here): json_number_text makes it from the value.
    JsonTextRef text() const {
        switch (type) {
            case kJsonString:
                return {string};
            case kJsonDouble:
            case kJsonInt64:
                return {boxed ? number->text : nullptr};
            case kJsonBool:
                return {number_int != 0 ? kJsonTrueText : kJsonFalseText};
            default:
                return {};
        }
    }
    // The value of a double, and of an int64 or a bool.
    double real() const { return boxed ? number->real : number_double; }
    std::int64_t integer() const { return boxed ? number->integer : number_int; }
    // The arena the node lives in; none: the node and what it owns are heap blocks.
    JsonArena* arena() const { return JsonArena::from_id(arena_id); }
};
static_assert(sizeof(JsonNodeRecord) == 32);

// Room for a number text made on demand.
struct JsonNumberText {
    char16_t units[24];
};
// The number text of a double, int64 or bool node (empty for other types), made in `scratch`
// when the node keeps none.
std::u16string_view json_number_text(const JsonNodeRecord* node, JsonNumberText& scratch);

// Keys. json_key_hash is the classic byte hash (bytes of the UTF-16LE key from last to first,
// h = h x 31 + byte); the index uses json_key_index_hash.
std::uint32_t json_key_hash(std::u16string_view key);
inline std::uint32_t json_key_index_hash(std::u16string_view key) {
    std::uint32_t h = 2166136261u;
    for (const char16_t c : key) h = (h ^ c) * 16777619u;
    return h;
}

// Texts kept by a node: a NUL-terminated copy in `arena` (a static empty text for ""), and its
// release.
const char16_t* json_copy_text(JsonArena* arena, std::u16string_view text);
void json_free_text(JsonArena* arena, const char16_t* text);

// Object maps.
JsonObjectMap* json_map_create(int bucket_count = 11, float load_factor = 0.75f,
                               JsonArena* arena = nullptr);
JsonNodeRecord* json_map_find(const JsonObjectMap* map, std::u16string_view key);
int json_map_put(JsonObjectMap* map, std::u16string_view key, JsonNodeRecord* node,
                 JsonNodeRecord** replaced);
int json_map_insert_at(JsonObjectMap* map, int position, std::u16string_view key,
                       JsonNodeRecord* node, JsonNodeRecord** replaced);
bool json_map_remove(JsonObjectMap* map, std::u16string_view key, JsonNodeRecord** removed);
JsonNodeRecord* json_map_member_at(const JsonObjectMap* map, int index);
void json_map_free(JsonObjectMap* map);

// Constructors: new detached nodes in `arena` (the heap without one).
JsonNodeRecord* json_new_null_node(JsonArena* arena = nullptr);
JsonNodeRecord* json_new_double_node(double value, std::u16string_view number_text = {},
                                     JsonArena* arena = nullptr);
JsonNodeRecord* json_new_int64_node(std::int64_t value, std::u16string_view number_text = {},
                                    JsonArena* arena = nullptr);
JsonNodeRecord* json_new_bool_node(bool value, JsonArena* arena = nullptr);
JsonNodeRecord* json_new_string_node(std::u16string_view text, JsonArena* arena = nullptr);
JsonNodeRecord* json_new_array_node(int capacity = 8, JsonArena* arena = nullptr);
JsonNodeRecord* json_new_object_node(int bucket_count = 11, JsonArena* arena = nullptr);
// A document root: an empty object with is_root set, owning a new arena for its tree.
JsonNodeRecord* json_new_root();
// A node of the given type code with its zero value; nullptr for an unknown code.
JsonNodeRecord* json_new_typed_node(int type, JsonArena* arena = nullptr);

// In-place value changes; each frees the old value and children first.
bool json_set_null(JsonNodeRecord* node);
bool json_set_bool(JsonNodeRecord* node, bool value);
bool json_set_double(JsonNodeRecord* node, double value, std::u16string_view number_text = {});
bool json_set_int64(JsonNodeRecord* node, std::int64_t value, std::u16string_view number_text = {});
bool json_set_int(JsonNodeRecord* node, std::int32_t value, std::u16string_view number_text = {});
bool json_set_string(JsonNodeRecord* node, std::u16string_view text);
bool json_make_object(JsonNodeRecord* node, int bucket_count = 11);
bool json_make_array(JsonNodeRecord* node, int capacity = 8);

// Containers. A member or element handed in must be detached; it is adopted (a node of another
// arena is copied into the container's arena and the one handed in is freed).
int json_node_type(const JsonNodeRecord* node);
int json_node_count(const JsonNodeRecord* node);
JsonNodeRecord* json_child_at(const JsonNodeRecord* node, int index);
JsonNodeRecord* json_member(const JsonNodeRecord* node, std::u16string_view key);
bool json_put_member(JsonNodeRecord* node, std::u16string_view key, JsonNodeRecord* member);
bool json_insert_member(JsonNodeRecord* node, int position, std::u16string_view key,
                        JsonNodeRecord* member);
bool json_remove_member(JsonNodeRecord* node, std::u16string_view key);
bool json_append_element(JsonNodeRecord* node, JsonNodeRecord* element);
bool json_insert_element(JsonNodeRecord* node, int index, JsonNodeRecord* element);
bool json_set_element(JsonNodeRecord* node, int index, JsonNodeRecord* element);
bool json_remove_element(JsonNodeRecord* node, int index);
JsonNodeRecord* json_get_or_add_member(JsonNodeRecord* node, std::u16string_view key);
JsonNodeRecord* json_get_or_add_element(JsonNodeRecord* node, int index);
// How many elements one write may add to an array to reach its index (nulls up to it and the
// element itself); a write that would need more fails. Keeps a program-built path such as
// "[2147483647]" from filling memory.
inline constexpr int kJsonMaxArrayExtension = 1 << 20;
// The container of an array or object (nullptr when it has none yet), and its children in
// order (members in insertion order; empty for other nodes).
JsonPointerArray* json_child_table(const JsonNodeRecord* node);
std::span<JsonNodeRecord* const> json_children(const JsonNodeRecord* node);
// True when `ancestor` is `node` or lies on the way from `node` up to its root.
bool json_is_ancestor_or_self(const JsonNodeRecord* ancestor, const JsonNodeRecord* node);

// Lifetime.
void json_reset_node(JsonNodeRecord* node);
void json_free_node(JsonNodeRecord* node);
void json_free_tree(JsonNodeRecord* root);
// A detached copy of the node and everything under it, in `arena` (the heap without one).
JsonNodeRecord* json_deep_copy(const JsonNodeRecord* node, JsonArena* arena = nullptr);
// Moves the value (type, value, text and children) of `from` into `to`, leaving `from` null.
// `to` keeps its key, parent and root flag; the children are re-parented. Both must live in
// the same arena.
void json_move_value(JsonNodeRecord* from, JsonNodeRecord* to);
// Exchanges the values of two nodes of the same arena; children are re-parented.
void json_exchange_values(JsonNodeRecord* a, JsonNodeRecord* b);

}  // namespace quarvel

#pragma once
// The JSON tree: node records, the insertion-ordered object map, the element array and the
// primitive node operations the parser, the serializer and the node handles are built on.
// Every text inside the tree is UTF-16 (JsonText, pooled). Nothing here recurses on the depth
// of a tree, so trees nested arbitrarily deep can be freed and copied.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/json/json_node_pool.h"
#include "toolkit/json/json_types.h"

namespace quarvel {

// A growable table of node pointers that does not own its items. It grows to 2n + 1 + extra
// slots when full (8, 17, 35, 71, ...), so appends stay amortised constant.
class JsonPointerArray {
  public:
    explicit JsonPointerArray(int capacity = 8);

    int count() const { return static_cast<int>(items_.size()); }
    int capacity() const { return capacity_; }
    int append(JsonNodeRecord* item);
    int insert_at(int index, JsonNodeRecord* item);
    bool remove_at(int index);
    bool remove_item(JsonNodeRecord* item);
    JsonNodeRecord* get(int index) const;
    bool set_at(int index, JsonNodeRecord* item);
    void replace(JsonNodeRecord* old_item, JsonNodeRecord* new_item);
    void grow(int extra);
    JsonNodeList& items() { return items_; }
    const JsonNodeList& items() const { return items_; }

  private:
    JsonNodeList items_;
    int capacity_;
};

// The members of one object: hash chains for lookup (linked through the members'
// next_in_bucket) beside member_order, which keeps the insertion order.
struct JsonObjectMap : json_detail::Pooled<JsonObjectMap> {
    JsonNodeList buckets;
    int entry_count = 0;
    int threshold = 0;
    float load_factor = 0.75f;
    JsonPointerArray member_order;

    int bucket_count() const { return static_cast<int>(buckets.size()); }
};

struct JsonNodeRecord : json_detail::Pooled<JsonNodeRecord> {
    JsonNodeType type = kJsonNull;
    bool is_root = false;
    std::uint32_t key_hash = 0;
    JsonNodeRecord* parent = nullptr;
    JsonNodeRecord* next_in_bucket = nullptr;
    // The member's key while the node sits in an object; empty otherwise.
    JsonText key;
    // A string's text, or the number text of a double, int64 or bool (what the serializer writes).
    JsonText text;
    double number_double = 0;
    std::int64_t number_int = 0;           // int64 value, or 0/1 for a bool
    JsonPointerArray* elements = nullptr;  // arrays
    JsonObjectMap* members = nullptr;      // objects
};

// Keys.
std::uint32_t json_key_hash(std::u16string_view key);

// Object maps.
JsonObjectMap* json_map_create(int bucket_count = 11, float load_factor = 0.75f);
JsonNodeRecord* json_map_find(const JsonObjectMap* map, std::u16string_view key);
int json_map_put(JsonObjectMap* map, std::u16string_view key, JsonNodeRecord* node,
                 JsonNodeRecord** replaced);
int json_map_insert_at(JsonObjectMap* map, int position, std::u16string_view key,
                       JsonNodeRecord* node, JsonNodeRecord** replaced);
bool json_map_remove(JsonObjectMap* map, std::u16string_view key, JsonNodeRecord** removed);
JsonNodeRecord* json_map_member_at(const JsonObjectMap* map, int index);
void json_map_free(JsonObjectMap* map);

// Constructors: new detached nodes.
JsonNodeRecord* json_new_null_node();
JsonNodeRecord* json_new_double_node(double value, std::u16string_view number_text = {});
JsonNodeRecord* json_new_int64_node(std::int64_t value, std::u16string_view number_text = {});
JsonNodeRecord* json_new_bool_node(bool value);
JsonNodeRecord* json_new_string_node(std::u16string_view text);
JsonNodeRecord* json_new_array_node(int capacity = 8);
JsonNodeRecord* json_new_object_node(int bucket_count = 11);
JsonNodeRecord* json_new_root();
// A node of the given type code with its zero value; nullptr for an unknown code.
JsonNodeRecord* json_new_typed_node(int type);

// In-place value changes; each frees the old value and children first.
bool json_set_null(JsonNodeRecord* node);
bool json_set_bool(JsonNodeRecord* node, bool value);
bool json_set_double(JsonNodeRecord* node, double value, std::u16string_view number_text = {});
bool json_set_int64(JsonNodeRecord* node, std::int64_t value, std::u16string_view number_text = {});
bool json_set_int(JsonNodeRecord* node, std::int32_t value, std::u16string_view number_text = {});
bool json_set_string(JsonNodeRecord* node, std::u16string_view text);
bool json_make_object(JsonNodeRecord* node, int bucket_count = 11);
bool json_make_array(JsonNodeRecord* node, int capacity = 8);

// Containers. A member or element handed in must be detached; it is adopted.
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
// The children of an array or object in order (members in insertion order).
const JsonNodeList* json_children(const JsonNodeRecord* node);
// True when `ancestor` is `node` or lies on the way from `node` up to its root.
bool json_is_ancestor_or_self(const JsonNodeRecord* ancestor, const JsonNodeRecord* node);

// Lifetime.
void json_reset_node(JsonNodeRecord* node);
void json_free_node(JsonNodeRecord* node);
void json_free_tree(JsonNodeRecord* root);
JsonNodeRecord* json_deep_copy(const JsonNodeRecord* node);
// Moves the value (type, value, text and children) of `from` into `to`, leaving `from` null.
// `to` keeps its key, parent and root flag; the children are re-parented.
void json_move_value(JsonNodeRecord* from, JsonNodeRecord* to);

}  // namespace quarvel

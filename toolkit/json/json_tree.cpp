#include "toolkit/json/json_tree.h"

#include <utility>

#include "toolkit/json/json_number.h"

namespace quarvel {
namespace {

int bucket_of(std::uint32_t hash, int bucket_count) {
    return static_cast<int>((hash & 0x7FFFFFFFu) % static_cast<std::uint32_t>(bucket_count));
}

void set_threshold(JsonObjectMap* map) {
    map->threshold = static_cast<int>(static_cast<float>(map->bucket_count()) * map->load_factor);
}

void rehash(JsonObjectMap* map) {
    const int new_count = map->bucket_count() * 2 + 1;
    JsonNodeList table(static_cast<std::size_t>(new_count), nullptr);
    for (JsonNodeRecord* head : map->buckets) {
        for (JsonNodeRecord* member = head; member != nullptr;) {
            JsonNodeRecord* next = member->next_in_bucket;
            const int b = bucket_of(member->key_hash, new_count);
            member->next_in_bucket = table[static_cast<std::size_t>(b)];
            table[static_cast<std::size_t>(b)] = member;
            member = next;
        }
    }
    map->buckets.swap(table);
    set_threshold(map);
}

// Finds the member of `key`; `link` receives the slot that points at it (a bucket head or
// the predecessor's next_in_bucket).
JsonNodeRecord* find_with_link(const JsonObjectMap* map, std::u16string_view key,
                               std::uint32_t hash, JsonNodeRecord* const** link) {
    const int b = bucket_of(hash, map->bucket_count());
    JsonNodeRecord* const* slot = &map->buckets[static_cast<std::size_t>(b)];
    while (*slot != nullptr) {
        if ((*slot)->key_hash == hash && (*slot)->key == key) {
            if (link) *link = slot;
            return *slot;
        }
        slot = &(*slot)->next_in_bucket;
    }
    return nullptr;
}

// Puts `node` in the place of `old` (same chain link, key and slot of the order).
void take_place(JsonObjectMap* map, JsonNodeRecord* const* link, JsonNodeRecord* old,
                JsonNodeRecord* node) {
    *const_cast<JsonNodeRecord**>(link) = node;
    node->next_in_bucket = old->next_in_bucket;
    node->key = std::move(old->key);
    node->key_hash = old->key_hash;
    map->member_order.replace(old, node);
    old->key.clear();
    old->next_in_bucket = nullptr;
    old->parent = nullptr;
}

void link_new(JsonObjectMap* map, std::u16string_view key, std::uint32_t hash,
              JsonNodeRecord* node) {
    const int b = bucket_of(hash, map->bucket_count());
    node->key_hash = hash;
    node->key.assign(key);
    node->next_in_bucket = map->buckets[static_cast<std::size_t>(b)];
    map->buckets[static_cast<std::size_t>(b)] = node;
    ++map->entry_count;
}

// Detaches the value of `node` (its text and containers) so that it can be freed without
// touching the node record itself.
struct DetachedValue {
    JsonPointerArray* elements = nullptr;
    JsonObjectMap* members = nullptr;
};

DetachedValue detach_value(JsonNodeRecord* node) {
    DetachedValue value{node->elements, node->members};
    node->elements = nullptr;
    node->members = nullptr;
    node->text.clear();
    node->text.shrink_to_fit();
    node->number_double = 0;
    node->number_int = 0;
    node->type = kJsonNull;
    return value;
}

// Frees detached containers and every node under them, without recursion.
void free_detached(DetachedValue value) {
    JsonNodeList pending;
    auto take = [&pending](DetachedValue& v) {
        if (v.elements) {
            pending.insert(pending.end(), v.elements->items().begin(), v.elements->items().end());
            delete v.elements;
        }
        if (v.members) {
            const auto& order = v.members->member_order.items();
            pending.insert(pending.end(), order.begin(), order.end());
            json_map_free(v.members);
        }
    };
    take(value);
    while (!pending.empty()) {
        JsonNodeRecord* node = pending.back();
        pending.pop_back();
        DetachedValue child{node->elements, node->members};
        take(child);
        delete node;
    }
}

JsonNodeRecord* make_node(JsonNodeType type) {
    auto* node = new JsonNodeRecord;
    node->type = type;
    return node;
}

constexpr std::u16string_view kTrue = u"true";
constexpr std::u16string_view kFalse = u"false";

void adopt(JsonNodeRecord* parent, JsonNodeRecord* child) {
    child->parent = parent;
}

}  // namespace

// ---- pointer array ----

JsonPointerArray::JsonPointerArray(int capacity) : capacity_(capacity > 0 ? capacity : 8) {
    items_.reserve(static_cast<std::size_t>(capacity_));
}

void JsonPointerArray::grow(int extra) {
    capacity_ = capacity_ * 2 + extra + 1;
    items_.reserve(static_cast<std::size_t>(capacity_));
}

int JsonPointerArray::append(JsonNodeRecord* item) {
    if (count() >= capacity_) grow(0);
    items_.push_back(item);
    return count() - 1;
}

int JsonPointerArray::insert_at(int index, JsonNodeRecord* item) {
    if (index < 0 || index > count()) return -1;
    if (count() >= capacity_) grow(0);
    items_.insert(items_.begin() + index, item);
    return index;
}

bool JsonPointerArray::remove_at(int index) {
    if (index < 0 || index >= count()) return false;
    items_.erase(items_.begin() + index);
    return true;
}

bool JsonPointerArray::remove_item(JsonNodeRecord* item) {
    for (int i = 0; i < count(); ++i) {
        if (items_[static_cast<std::size_t>(i)] == item) return remove_at(i);
    }
    return false;
}

JsonNodeRecord* JsonPointerArray::get(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return items_[static_cast<std::size_t>(index)];
}

bool JsonPointerArray::set_at(int index, JsonNodeRecord* item) {
    if (index < 0 || index >= count()) return false;
    items_[static_cast<std::size_t>(index)] = item;
    return true;
}

void JsonPointerArray::replace(JsonNodeRecord* old_item, JsonNodeRecord* new_item) {
    for (auto& slot : items_) {
        if (slot == old_item) {
            slot = new_item;
            return;
        }
    }
}

// ---- keys and maps ----

std::uint32_t json_key_hash(std::u16string_view key) {
    // The bytes of the UTF-16LE key, taken from the last to the first.
    std::uint32_t h = 0;
    for (std::size_t i = key.size(); i-- > 0;) {
        h = h * 31u + static_cast<std::uint32_t>(key[i] >> 8);
        h = h * 31u + static_cast<std::uint32_t>(key[i] & 0xFF);
    }
    return h;
}

JsonObjectMap* json_map_create(int bucket_count, float load_factor) {
    if (bucket_count < 0 || !(load_factor > 1e-7f)) return nullptr;
    auto* map = new JsonObjectMap;
    map->buckets.assign(static_cast<std::size_t>(bucket_count > 0 ? bucket_count : 11), nullptr);
    map->load_factor = load_factor;
    set_threshold(map);
    return map;
}

JsonNodeRecord* json_map_find(const JsonObjectMap* map, std::u16string_view key) {
    if (!map) return nullptr;
    return find_with_link(map, key, json_key_hash(key), nullptr);
}

int json_map_put(JsonObjectMap* map, std::u16string_view key, JsonNodeRecord* node,
                 JsonNodeRecord** replaced) {
    if (replaced) *replaced = nullptr;
    if (!map || !node) return -1;
    const std::uint32_t hash = json_key_hash(key);
    JsonNodeRecord* const* link = nullptr;
    if (JsonNodeRecord* old = find_with_link(map, key, hash, &link)) {
        if (old == node) return 1;
        take_place(map, link, old, node);
        if (replaced) *replaced = old;
        return 1;
    }
    if (map->entry_count >= map->threshold) rehash(map);
    link_new(map, key, hash, node);
    map->member_order.append(node);
    return 0;
}

int json_map_insert_at(JsonObjectMap* map, int position, std::u16string_view key,
                       JsonNodeRecord* node, JsonNodeRecord** replaced) {
    if (replaced) *replaced = nullptr;
    if (!map || !node) return -1;
    const std::uint32_t hash = json_key_hash(key);
    JsonNodeRecord* const* link = nullptr;
    if (JsonNodeRecord* old = find_with_link(map, key, hash, &link)) {
        if (old == node) return 1;
        take_place(map, link, old, node);
        if (replaced) *replaced = old;
        return 1;
    }
    if (position < 0 || position > map->member_order.count()) return -1;
    if (map->entry_count >= map->threshold) rehash(map);
    map->member_order.insert_at(position, node);
    link_new(map, key, hash, node);
    return 0;
}

bool json_map_remove(JsonObjectMap* map, std::u16string_view key, JsonNodeRecord** removed) {
    if (removed) *removed = nullptr;
    if (!map) return false;
    JsonNodeRecord* const* link = nullptr;
    JsonNodeRecord* member = find_with_link(map, key, json_key_hash(key), &link);
    if (!member) return false;
    *const_cast<JsonNodeRecord**>(link) = member->next_in_bucket;
    member->next_in_bucket = nullptr;
    --map->entry_count;
    map->member_order.remove_item(member);
    member->key.clear();
    if (removed) *removed = member;
    return true;
}

JsonNodeRecord* json_map_member_at(const JsonObjectMap* map, int index) {
    return map ? map->member_order.get(index) : nullptr;
}

void json_map_free(JsonObjectMap* map) {
    delete map;
}

// ---- constructors ----

JsonNodeRecord* json_new_null_node() {
    return make_node(kJsonNull);
}

JsonNodeRecord* json_new_double_node(double value, std::u16string_view number_text) {
    JsonNodeRecord* node = make_node(kJsonDouble);
    node->number_double = value;
    node->text.assign(number_text.empty() ? std::u16string_view(json_format_double(value))
                                          : number_text);
    return node;
}

JsonNodeRecord* json_new_int64_node(std::int64_t value, std::u16string_view number_text) {
    JsonNodeRecord* node = make_node(kJsonInt64);
    node->number_int = value;
    node->text.assign(number_text.empty() ? std::u16string_view(json_format_int64(value))
                                          : number_text);
    return node;
}

JsonNodeRecord* json_new_bool_node(bool value) {
    JsonNodeRecord* node = make_node(kJsonBool);
    node->number_int = value ? 1 : 0;
    node->text.assign(value ? kTrue : kFalse);
    return node;
}

JsonNodeRecord* json_new_string_node(std::u16string_view text) {
    JsonNodeRecord* node = make_node(kJsonString);
    node->text.assign(text);
    return node;
}

JsonNodeRecord* json_new_array_node(int capacity) {
    JsonNodeRecord* node = make_node(kJsonArray);
    node->elements = new JsonPointerArray(capacity);
    return node;
}

JsonNodeRecord* json_new_object_node(int bucket_count) {
    JsonNodeRecord* node = make_node(kJsonObject);
    node->members = json_map_create(bucket_count > 0 ? bucket_count : 11);
    return node;
}

JsonNodeRecord* json_new_root() {
    JsonNodeRecord* node = json_new_object_node();
    node->is_root = true;
    return node;
}

JsonNodeRecord* json_new_typed_node(int type) {
    switch (type) {
        case kJsonNull:
            return json_new_null_node();
        case kJsonDouble:
            return json_new_double_node(0.0);
        case kJsonInt64:
            return json_new_int64_node(0);
        case kJsonBool:
            return json_new_bool_node(false);
        case kJsonString:
            return json_new_string_node(u"");
        case kJsonArray:
            return json_new_array_node();
        case kJsonObject:
            return json_new_object_node();
        default:
            return nullptr;
    }
}

// ---- in-place changes ----

bool json_set_null(JsonNodeRecord* node) {
    if (!node) return false;
    json_reset_node(node);
    return true;
}

bool json_set_bool(JsonNodeRecord* node, bool value) {
    if (!node) return false;
    json_reset_node(node);
    node->type = kJsonBool;
    node->number_int = value ? 1 : 0;
    node->text.assign(value ? kTrue : kFalse);
    return true;
}

bool json_set_double(JsonNodeRecord* node, double value, std::u16string_view number_text) {
    if (!node) return false;
    json_reset_node(node);
    node->type = kJsonDouble;
    node->number_double = value;
    node->text.assign(number_text.empty() ? std::u16string_view(json_format_double(value))
                                          : number_text);
    return true;
}

bool json_set_int64(JsonNodeRecord* node, std::int64_t value, std::u16string_view number_text) {
    if (!node) return false;
    json_reset_node(node);
    node->type = kJsonInt64;
    node->number_int = value;
    node->text.assign(number_text.empty() ? std::u16string_view(json_format_int64(value))
                                          : number_text);
    return true;
}

bool json_set_int(JsonNodeRecord* node, std::int32_t value, std::u16string_view number_text) {
    return json_set_int64(node, value, number_text);
}

bool json_set_string(JsonNodeRecord* node, std::u16string_view text) {
    if (!node) return false;
    json_reset_node(node);
    node->type = kJsonString;
    node->text.assign(text);
    return true;
}

bool json_make_object(JsonNodeRecord* node, int bucket_count) {
    if (!node) return false;
    json_reset_node(node);
    node->type = kJsonObject;
    node->members = json_map_create(bucket_count > 0 ? bucket_count : 11);
    return true;
}

bool json_make_array(JsonNodeRecord* node, int capacity) {
    if (!node) return false;
    json_reset_node(node);
    node->type = kJsonArray;
    node->elements = new JsonPointerArray(capacity);
    return true;
}

// ---- containers ----

int json_node_type(const JsonNodeRecord* node) {
    return node ? node->type : -1;
}

int json_node_count(const JsonNodeRecord* node) {
    if (!node) return 0;
    if (node->type == kJsonObject && node->members) return node->members->entry_count;
    if (node->type == kJsonArray && node->elements) return node->elements->count();
    return 0;
}

const JsonNodeList* json_children(const JsonNodeRecord* node) {
    if (!node) return nullptr;
    if (node->type == kJsonObject && node->members) return &node->members->member_order.items();
    if (node->type == kJsonArray && node->elements) return &node->elements->items();
    return nullptr;
}

JsonNodeRecord* json_child_at(const JsonNodeRecord* node, int index) {
    const auto* children = json_children(node);
    if (!children || index < 0 || index >= static_cast<int>(children->size())) return nullptr;
    return (*children)[static_cast<std::size_t>(index)];
}

JsonNodeRecord* json_member(const JsonNodeRecord* node, std::u16string_view key) {
    if (!node || node->type != kJsonObject) return nullptr;
    return json_map_find(node->members, key);
}

bool json_put_member(JsonNodeRecord* node, std::u16string_view key, JsonNodeRecord* member) {
    if (!node || !member) return false;
    if (node->type != kJsonObject) json_make_object(node);
    if (!node->members) node->members = json_map_create();
    JsonNodeRecord* replaced = nullptr;
    if (json_map_put(node->members, key, member, &replaced) < 0) return false;
    adopt(node, member);
    if (replaced) json_free_node(replaced);
    return true;
}

bool json_insert_member(JsonNodeRecord* node, int position, std::u16string_view key,
                        JsonNodeRecord* member) {
    if (!node || !member) return false;
    if (node->type != kJsonObject) json_make_object(node);
    if (!node->members) node->members = json_map_create();
    JsonNodeRecord* replaced = nullptr;
    if (json_map_insert_at(node->members, position, key, member, &replaced) < 0) return false;
    adopt(node, member);
    if (replaced) json_free_node(replaced);
    return true;
}

bool json_remove_member(JsonNodeRecord* node, std::u16string_view key) {
    if (!node || node->type != kJsonObject) return false;
    JsonNodeRecord* removed = nullptr;
    if (!json_map_remove(node->members, key, &removed)) return false;
    json_free_node(removed);
    return true;
}

bool json_append_element(JsonNodeRecord* node, JsonNodeRecord* element) {
    if (!node || !element) return false;
    if (node->type != kJsonArray) json_make_array(node);
    if (!node->elements) node->elements = new JsonPointerArray;
    node->elements->append(element);
    adopt(node, element);
    return true;
}

bool json_insert_element(JsonNodeRecord* node, int index, JsonNodeRecord* element) {
    if (!node || !element) return false;
    if (node->type != kJsonArray) json_make_array(node);
    if (!node->elements) node->elements = new JsonPointerArray;
    if (node->elements->insert_at(index, element) < 0) return false;
    adopt(node, element);
    return true;
}

bool json_set_element(JsonNodeRecord* node, int index, JsonNodeRecord* element) {
    if (!node || !element) return false;
    if (node->type != kJsonArray) json_make_array(node);
    if (!node->elements) node->elements = new JsonPointerArray;
    if (index < 0) return false;
    JsonPointerArray* items = node->elements;
    if (index < items->count()) {
        JsonNodeRecord* old = items->get(index);
        if (old == element) return true;
        items->set_at(index, element);
        adopt(node, element);
        old->parent = nullptr;
        json_free_node(old);
        return true;
    }
    while (items->count() < index) {
        JsonNodeRecord* pad = json_new_null_node();
        items->append(pad);
        adopt(node, pad);
    }
    items->append(element);
    adopt(node, element);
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
    if (node->type != kJsonObject) json_make_object(node);
    if (!node->members) node->members = json_map_create();
    if (JsonNodeRecord* member = json_map_find(node->members, key)) return member;
    JsonNodeRecord* member = json_new_null_node();
    if (json_map_put(node->members, key, member, nullptr) < 0) {
        delete member;
        return nullptr;
    }
    adopt(node, member);
    return member;
}

JsonNodeRecord* json_get_or_add_element(JsonNodeRecord* node, int index) {
    if (!node) return nullptr;
    if (node->type != kJsonArray) json_make_array(node);
    if (!node->elements) node->elements = new JsonPointerArray;
    if (index < 0) return nullptr;
    while (node->elements->count() <= index) {
        JsonNodeRecord* pad = json_new_null_node();
        node->elements->append(pad);
        adopt(node, pad);
    }
    return node->elements->get(index);
}

bool json_is_ancestor_or_self(const JsonNodeRecord* ancestor, const JsonNodeRecord* node) {
    if (!ancestor) return false;
    for (const JsonNodeRecord* n = node; n != nullptr; n = n->parent) {
        if (n == ancestor) return true;
    }
    return false;
}

// ---- lifetime ----

void json_reset_node(JsonNodeRecord* node) {
    if (!node) return;
    free_detached(detach_value(node));
}

void json_free_node(JsonNodeRecord* node) {
    if (!node) return;
    free_detached(detach_value(node));
    delete node;
}

void json_free_tree(JsonNodeRecord* root) {
    if (root) json_free_node(root);
}

JsonNodeRecord* json_deep_copy(const JsonNodeRecord* node) {
    if (!node) return nullptr;
    // Copies one node's own value; containers come out empty and are filled from the stack.
    auto copy_shallow = [](const JsonNodeRecord* src) -> JsonNodeRecord* {
        switch (src->type) {
            case kJsonDouble:
                return json_new_double_node(src->number_double);
            case kJsonInt64:
                return json_new_int64_node(src->number_int);
            case kJsonBool:
                return json_new_bool_node(src->number_int != 0);
            case kJsonString:
                return json_new_string_node(src->text);
            case kJsonArray:
                return json_new_array_node();
            case kJsonObject:
                return json_new_object_node();
            default:
                return json_new_null_node();
        }
    };
    JsonNodeRecord* copy = copy_shallow(node);
    std::vector<std::pair<const JsonNodeRecord*, JsonNodeRecord*>> pending{{node, copy}};
    while (!pending.empty()) {
        auto [src, dst] = pending.back();
        pending.pop_back();
        const auto* children = json_children(src);
        if (!children) continue;
        for (const JsonNodeRecord* child : *children) {
            JsonNodeRecord* child_copy = copy_shallow(child);
            if (src->type == kJsonObject) {
                json_put_member(dst, child->key, child_copy);
            } else {
                json_append_element(dst, child_copy);
            }
            if (json_children(child)) pending.emplace_back(child, child_copy);
        }
    }
    return copy;
}

void json_move_value(JsonNodeRecord* from, JsonNodeRecord* to) {
    if (!from || !to || from == to) return;
    json_reset_node(to);
    to->type = from->type;
    to->number_double = from->number_double;
    to->number_int = from->number_int;
    to->text = std::move(from->text);
    to->elements = from->elements;
    to->members = from->members;
    from->elements = nullptr;
    from->members = nullptr;
    from->text.clear();
    from->type = kJsonNull;
    if (const auto* children = json_children(to)) {
        for (JsonNodeRecord* child : *children) child->parent = to;
    }
}

}  // namespace quarvel

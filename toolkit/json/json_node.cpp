#include "toolkit/json/json_node.h"

#include "toolkit/json/json_parser.h"
#include "toolkit/json/json_path.h"
#include "toolkit/json/json_serializer.h"
#include "toolkit/json/json_strings.h"
#include "toolkit/json/json_tree_owner.h"

namespace quarvel {
namespace {

std::u16string u16(std::string_view utf16) {
    return json_units_from_utf16(utf16);
}
std::u16string gbk(std::string_view text) {
    return json_units_from_gbk(text);
}

}  // namespace

JsonNodeRecord* JsonNode::get_handle() const {
    return owner_ ? owner_->root : node_;
}

JsonArena* JsonNode::arena() const {
    const JsonNodeRecord* node = get_handle();
    return node ? node->arena() : nullptr;
}

JsonNodeRecord* JsonNode::read(std::u16string_view path) const {
    return json_find_node(get_handle(), path);
}

JsonNodeRecord* JsonNode::write(std::u16string_view path) {
    return json_find_or_create_node(get_handle(), path);
}

// ---- serialization ----

Bytes JsonNode::to_json(std::u16string_view path, bool pretty, bool escape, int initial) const {
    return json_serialize_to_bytes(read(path), pretty, escape, initial);
}

Bytes JsonNode::to_json_utf16(std::string_view path, bool pretty, bool escape,
                              int initial_characters) const {
    return to_json(u16(path), pretty, escape, initial_characters);
}

std::string JsonNode::to_json_gbk(std::string_view path, bool pretty, bool escape,
                                  int initial_characters) const {
    return json_serialize_to_text(read(gbk(path)), pretty, escape, initial_characters);
}

std::string JsonNode::to_json_utf8(std::string_view path, bool pretty, bool escape,
                                   int initial_characters) const {
    return json_utf8_result(
        json_serialize(read(json_units_from_utf8(path)), pretty, escape, initial_characters));
}

// ---- queries ----

int JsonNode::get_type_gbk(std::string_view path) const {
    return json_node_type(read(gbk(path)));
}
int JsonNode::get_type_utf16(std::string_view path) const {
    return json_node_type(read(u16(path)));
}

JsonNode JsonNode::get_parent(std::u16string_view path) const {
    const JsonNodeRecord* node = read(path);
    return JsonNode(node ? node->parent : nullptr);
}
JsonNode JsonNode::get_parent_gbk(std::string_view path) const {
    return get_parent(gbk(path));
}
JsonNode JsonNode::get_parent_utf16(std::string_view path) const {
    return get_parent(u16(path));
}

int JsonNode::get_count_gbk(std::string_view path) const {
    return json_node_count(read(gbk(path)));
}
int JsonNode::get_count_utf16(std::string_view path) const {
    return json_node_count(read(u16(path)));
}

JsonNode JsonNode::get_member(std::u16string_view path, std::u16string_view key) const {
    return JsonNode(json_member(read(path), key));
}
JsonNode JsonNode::get_member_gbk(std::string_view path, std::string_view key) const {
    return get_member(gbk(path), gbk(key));
}
JsonNode JsonNode::get_member_utf16(std::string_view path, std::string_view key) const {
    return get_member(u16(path), u16(key));
}

Bytes JsonNode::get_key_utf16(std::string_view path) const {
    const JsonNodeRecord* node = read(u16(path));
    return json_utf16_result(node ? node->key.view() : std::u16string_view());
}
std::string JsonNode::get_key_gbk(std::string_view path) const {
    const JsonNodeRecord* node = read(gbk(path));
    return node ? json_gbk_result(node->key.view()) : std::string();
}

JsonNode JsonNode::get_element(std::u16string_view path, int index) const {
    return JsonNode(json_child_at(read(path), index));
}
JsonNode JsonNode::get_element_gbk(std::string_view path, int index) const {
    return get_element(gbk(path), index);
}
JsonNode JsonNode::get_element_utf16(std::string_view path, int index) const {
    return get_element(u16(path), index);
}

bool JsonNode::exists_utf16(std::string_view path) const {
    return json_path_exists(get_handle(), u16(path));
}
bool JsonNode::exists_gbk(std::string_view path) const {
    return json_path_exists(get_handle(), gbk(path));
}

std::string JsonNode::get_number_text_gbk(std::string_view path) const {
    JsonNumberText scratch;
    return json_gbk_result(json_node_number_text(read(gbk(path)), scratch));
}
Bytes JsonNode::get_number_text_utf16(std::string_view path) const {
    JsonNumberText scratch;
    return json_utf16_result(json_node_number_text(read(u16(path)), scratch));
}
std::string JsonNode::get_text_gbk(std::string_view path) const {
    JsonNumberText scratch;
    return json_gbk_result(json_node_text(read(gbk(path)), scratch));
}
Bytes JsonNode::get_text_utf16(std::string_view path) const {
    JsonNumberText scratch;
    return json_utf16_result(json_node_text(read(u16(path)), scratch));
}

bool JsonNode::get_bool_utf16(std::string_view path) const {
    return json_node_bool(read(u16(path)));
}
bool JsonNode::get_bool_gbk(std::string_view path) const {
    return json_node_bool(read(gbk(path)));
}
double JsonNode::get_double_utf16(std::string_view path) const {
    return json_node_double(read(u16(path)));
}
double JsonNode::get_double_gbk(std::string_view path) const {
    return json_node_double(read(gbk(path)));
}
std::int64_t JsonNode::get_int64_utf16(std::string_view path) const {
    return json_node_int64(read(u16(path)));
}
std::int64_t JsonNode::get_int64_gbk(std::string_view path) const {
    return json_node_int64(read(gbk(path)));
}
std::int32_t JsonNode::get_int_utf16(std::string_view path) const {
    return json_node_int(read(u16(path)));
}
std::int32_t JsonNode::get_int_gbk(std::string_view path) const {
    return json_node_int(read(gbk(path)));
}

int JsonNode::get_keys_utf16(std::string_view path, std::vector<Bytes>& keys) const {
    const JsonNodeRecord* node = read(u16(path));
    if (!node || node->type != kJsonObject || !node->members) return 0;
    std::vector<Bytes> out;
    for (const JsonNodeRecord* member : json_children(node)) {
        out.push_back(json_utf16_result(member->key.view()));
    }
    keys.swap(out);
    return static_cast<int>(keys.size());
}

int JsonNode::get_keys_gbk(std::string_view path, std::vector<std::string>& keys) const {
    const JsonNodeRecord* node = read(gbk(path));
    if (!node || node->type != kJsonObject || !node->members) return 0;
    std::vector<std::string> out;
    for (const JsonNodeRecord* member : json_children(node)) {
        out.push_back(json_gbk_result(member->key.view()));
    }
    keys.swap(out);
    return static_cast<int>(keys.size());
}

int JsonNode::get_children(std::u16string_view path, std::vector<JsonNode>& children) const {
    const auto items = json_children(read(path));
    if (items.empty()) return 0;
    std::vector<JsonNode> out;
    out.reserve(items.size());
    for (JsonNodeRecord* child : items) out.emplace_back(child);
    children.swap(out);
    return static_cast<int>(children.size());
}
int JsonNode::get_children_utf16(std::string_view path, std::vector<JsonNode>& children) const {
    return get_children(u16(path), children);
}
int JsonNode::get_children_gbk(std::string_view path, std::vector<JsonNode>& children) const {
    return get_children(gbk(path), children);
}

// ---- removal and reset ----

bool JsonNode::remove_member(std::u16string_view path, std::u16string_view key) {
    return json_remove_member(write(path), key);
}
bool JsonNode::remove_member_utf16(std::string_view path, std::string_view key) {
    return remove_member(u16(path), u16(key));
}
bool JsonNode::remove_member_gbk(std::string_view path, std::string_view key) {
    return remove_member(gbk(path), gbk(key));
}

bool JsonNode::remove_element(std::u16string_view path, int index) {
    return json_remove_element(write(path), index);
}
bool JsonNode::remove_element_gbk(std::string_view path, int index) {
    return remove_element(gbk(path), index);
}
bool JsonNode::remove_element_utf16(std::string_view path, int index) {
    return remove_element(u16(path), index);
}

void JsonNode::reset_gbk(std::string_view path) {
    json_reset_node(write(gbk(path)));
}
void JsonNode::reset_utf16(std::string_view path) {
    json_reset_node(write(u16(path)));
}

JsonNodeRecord* JsonNode::new_node(int type) const {
    return get_handle() ? json_new_typed_node(type) : nullptr;
}

// ---- new-node family ----

JsonNode JsonNode::set_member_new(std::u16string_view path, std::u16string_view key, int type) {
    JsonNodeRecord* node = write(path);
    if (!node) return JsonNode();
    JsonNodeRecord* child = json_new_typed_node(type, node->arena());
    if (!child) return JsonNode();
    if (!json_put_member(node, key, child)) {
        json_free_node(child);
        return JsonNode();
    }
    return JsonNode(child);
}
JsonNode JsonNode::set_member_new_gbk(std::string_view path, std::string_view key, int type) {
    return set_member_new(gbk(path), gbk(key), type);
}
JsonNode JsonNode::set_member_new_utf16(std::string_view path, std::string_view key, int type) {
    return set_member_new(u16(path), u16(key), type);
}

JsonNode JsonNode::insert_member_new(std::u16string_view path, int position,
                                     std::u16string_view key, int type) {
    JsonNodeRecord* node = write(path);
    if (!node) return JsonNode();
    JsonNodeRecord* child = json_new_typed_node(type, node->arena());
    if (!child) return JsonNode();
    if (!json_insert_member(node, position, key, child)) {
        json_free_node(child);
        return JsonNode();
    }
    return JsonNode(child);
}
JsonNode JsonNode::insert_member_new_utf16(std::string_view path, int position,
                                           std::string_view key, int type) {
    return insert_member_new(u16(path), position, u16(key), type);
}
JsonNode JsonNode::insert_member_new_gbk(std::string_view path, int position, std::string_view key,
                                         int type) {
    return insert_member_new(gbk(path), position, gbk(key), type);
}

JsonNode JsonNode::append_new(std::u16string_view path, int type) {
    JsonNodeRecord* node = write(path);
    if (!node) return JsonNode();
    JsonNodeRecord* child = json_new_typed_node(type, node->arena());
    if (!child) return JsonNode();
    if (!json_append_element(node, child)) {
        json_free_node(child);
        return JsonNode();
    }
    return JsonNode(child);
}
JsonNode JsonNode::append_new_gbk(std::string_view path, int type) {
    return append_new(gbk(path), type);
}
JsonNode JsonNode::append_new_utf16(std::string_view path, int type) {
    return append_new(u16(path), type);
}

JsonNode JsonNode::insert_new(std::u16string_view path, int index, int type) {
    JsonNodeRecord* node = write(path);
    if (!node) return JsonNode();
    JsonNodeRecord* child = json_new_typed_node(type, node->arena());
    if (!child) return JsonNode();
    if (!json_insert_element(node, index, child)) {
        json_free_node(child);
        return JsonNode();
    }
    return JsonNode(child);
}
JsonNode JsonNode::insert_new_gbk(std::string_view path, int index, int type) {
    return insert_new(gbk(path), index, type);
}
JsonNode JsonNode::insert_new_utf16(std::string_view path, int index, int type) {
    return insert_new(u16(path), index, type);
}

// ---- copy family ----
// The other node is copied before the path is resolved: resolving may convert, and so free,
// the node the other handle refers to.

bool JsonNode::set_member_copy(std::u16string_view path, std::u16string_view key,
                               const JsonNode& other) {
    if (!other.get_handle()) return false;
    if (!get_handle()) return true;
    JsonNodeRecord* copy = json_deep_copy(other.get_handle(), arena());
    JsonNodeRecord* node = write(path);
    if (!node) {
        json_free_node(copy);
        return true;
    }
    if (!json_put_member(node, key, copy)) {
        json_free_node(copy);
        return false;
    }
    return true;
}
bool JsonNode::set_member_copy_gbk(std::string_view path, std::string_view key,
                                   const JsonNode& other) {
    return set_member_copy(gbk(path), gbk(key), other);
}
bool JsonNode::set_member_copy_utf16(std::string_view path, std::string_view key,
                                     const JsonNode& other) {
    return set_member_copy(u16(path), u16(key), other);
}

bool JsonNode::put_member_copy(std::u16string_view path, std::u16string_view key,
                               const JsonNode& other) {
    if (!get_handle() || !other.get_handle()) return false;
    JsonNodeRecord* copy = json_deep_copy(other.get_handle(), arena());
    JsonNodeRecord* node = write(path);
    if (!node || !json_put_member(node, key, copy)) {
        json_free_node(copy);
        return false;
    }
    return true;
}
bool JsonNode::put_member_copy_gbk(std::string_view path, std::string_view key,
                                   const JsonNode& other) {
    return put_member_copy(gbk(path), gbk(key), other);
}
bool JsonNode::put_member_copy_utf16(std::string_view path, std::string_view key,
                                     const JsonNode& other) {
    return put_member_copy(u16(path), u16(key), other);
}

bool JsonNode::append_copy(std::u16string_view path, const JsonNode& other) {
    if (!other.get_handle()) return false;
    if (!get_handle()) return true;
    JsonNodeRecord* copy = json_deep_copy(other.get_handle(), arena());
    JsonNodeRecord* node = write(path);
    if (!node) {
        json_free_node(copy);
        return true;
    }
    if (!json_append_element(node, copy)) {
        json_free_node(copy);
        return false;
    }
    return true;
}
bool JsonNode::append_copy_gbk(std::string_view path, const JsonNode& other) {
    return append_copy(gbk(path), other);
}
bool JsonNode::append_copy_utf16(std::string_view path, const JsonNode& other) {
    return append_copy(u16(path), other);
}

bool JsonNode::set_element_copy(std::u16string_view path, int index, const JsonNode& other) {
    if (!get_handle() || !other.get_handle()) return false;
    JsonNodeRecord* copy = json_deep_copy(other.get_handle(), arena());
    JsonNodeRecord* node = write(path);
    if (!node || !json_set_element(node, index, copy)) {
        json_free_node(copy);
        return false;
    }
    return true;
}
bool JsonNode::set_element_copy_gbk(std::string_view path, int index, const JsonNode& other) {
    return set_element_copy(gbk(path), index, other);
}
bool JsonNode::set_element_copy_utf16(std::string_view path, int index, const JsonNode& other) {
    return set_element_copy(u16(path), index, other);
}

// ---- values ----

JsonNode JsonNode::get_node_gbk(std::string_view path) {
    return JsonNode(write(gbk(path)));
}
JsonNode JsonNode::get_node_utf16(std::string_view path) {
    return JsonNode(write(u16(path)));
}

bool JsonNode::make_object_gbk(std::string_view path, int bucket_count) {
    return json_make_object(write(gbk(path)), bucket_count);
}
bool JsonNode::make_object_utf16(std::string_view path, int bucket_count) {
    return json_make_object(write(u16(path)), bucket_count);
}
bool JsonNode::make_array_gbk(std::string_view path, int capacity) {
    return json_make_array(write(gbk(path)), capacity);
}
bool JsonNode::make_array_utf16(std::string_view path, int capacity) {
    return json_make_array(write(u16(path)), capacity);
}

bool JsonNode::set_string_gbk(std::string_view path, std::string_view text) {
    JsonNodeRecord* node = write(gbk(path));
    return node && json_set_string(node, gbk(text));
}
bool JsonNode::set_string_utf16(std::string_view path, std::string_view text) {
    JsonNodeRecord* node = write(u16(path));
    return node && json_set_string(node, u16(text));
}
bool JsonNode::set_null_utf16(std::string_view path) {
    return json_set_null(write(u16(path)));
}
bool JsonNode::set_null_gbk(std::string_view path) {
    return json_set_null(write(gbk(path)));
}
bool JsonNode::set_bool_utf16(std::string_view path, bool value) {
    return json_set_bool(write(u16(path)), value);
}
bool JsonNode::set_bool_gbk(std::string_view path, bool value) {
    return json_set_bool(write(gbk(path)), value);
}
bool JsonNode::set_double_utf16(std::string_view path, double value) {
    return json_set_double(write(u16(path)), value);
}
bool JsonNode::set_double_gbk(std::string_view path, double value) {
    return json_set_double(write(gbk(path)), value);
}
bool JsonNode::set_int64_utf16(std::string_view path, std::int64_t value) {
    return json_set_int64(write(u16(path)), value);
}
bool JsonNode::set_int64_gbk(std::string_view path, std::int64_t value) {
    return json_set_int64(write(gbk(path)), value);
}
bool JsonNode::set_int_utf16(std::string_view path, std::int32_t value) {
    return json_set_int(write(u16(path)), value);
}
bool JsonNode::set_int_gbk(std::string_view path, std::int32_t value) {
    return json_set_int(write(gbk(path)), value);
}

bool JsonNode::set_json(std::u16string_view path, std::u16string_view text, int flags) {
    JsonNodeRecord* node = write(path);
    if (!node) return false;
    return json_parse(node, text, flags, nullptr) == kJsonParseOk;
}
bool JsonNode::set_json_gbk(std::string_view path, std::string_view text, int flags) {
    return set_json(gbk(path), gbk(text), flags);
}
bool JsonNode::set_json_utf16(std::string_view path, std::string_view text, int flags) {
    return set_json(u16(path), u16(text), flags);
}

bool JsonNode::assign(std::u16string_view path, const JsonNode& other) {
    if (!other.get_handle()) return false;
    JsonNodeRecord* copy = json_deep_copy(other.get_handle(), arena());
    JsonNodeRecord* node = write(path);
    if (!node) {
        json_free_node(copy);
        return false;
    }
    json_move_value(copy, node);
    json_free_node(copy);
    return true;
}
bool JsonNode::assign_gbk(std::string_view path, const JsonNode& other) {
    return assign(gbk(path), other);
}
bool JsonNode::assign_utf16(std::string_view path, const JsonNode& other) {
    return assign(u16(path), other);
}

// ---- order and exchange ----

bool JsonNode::sort_members(std::u16string_view path, int flags, bool ignore_case) {
    return json_sort_members(read(path), (flags & 1) != 0, ignore_case);
}
bool JsonNode::sort_members_utf16(std::string_view path, int flags, bool ignore_case) {
    return sort_members(u16(path), flags, ignore_case);
}
bool JsonNode::sort_members_gbk(std::string_view path, int flags, bool ignore_case) {
    return sort_members(gbk(path), flags, ignore_case);
}

void JsonNode::sort_with_callback(std::u16string_view path, const JsonCompareRoutine& compare,
                                  std::intptr_t user) {
    json_sort_children(read(path), compare, user);
}
void JsonNode::sort_with_callback_utf16(std::string_view path, const JsonCompareRoutine& compare,
                                        std::intptr_t user) {
    sort_with_callback(u16(path), compare, user);
}
void JsonNode::sort_with_callback_gbk(std::string_view path, const JsonCompareRoutine& compare,
                                      std::intptr_t user) {
    sort_with_callback(gbk(path), compare, user);
}

// ---- merges ----

bool JsonNode::merge_json(std::u16string_view path, std::u16string_view text, int flags,
                          bool add_missing) {
    return json_merge_text(write(path), text, flags, add_missing);
}
bool JsonNode::merge_json_utf16(std::string_view path, std::string_view text, int flags,
                                bool add_missing) {
    return merge_json(u16(path), u16(text), flags, add_missing);
}
bool JsonNode::merge_json_gbk(std::string_view path, std::string_view text, int flags,
                              bool add_missing) {
    return merge_json(gbk(path), gbk(text), flags, add_missing);
}

bool JsonNode::merge_object(std::string_view path, const JsonNode& other) {
    const JsonNodeRecord* source = other.get_handle();
    if (!source || source->type != kJsonObject) return false;
    // Resolving the path may convert (and free) nodes under this handle's node; an other node
    // among them is copied first.
    JsonNodeRecord* owned =
        json_is_ancestor_or_self(get_handle(), source) ? json_deep_copy(source, arena()) : nullptr;
    const bool ok = json_copy_members_into(write(gbk(path)), owned ? owned : source);
    json_free_node(owned);
    return ok;
}

bool JsonNode::append_array(std::string_view path, const JsonNode& other) {
    const JsonNodeRecord* source = other.get_handle();
    if (!source || source->type != kJsonArray) return false;
    JsonNodeRecord* owned =
        json_is_ancestor_or_self(get_handle(), source) ? json_deep_copy(source, arena()) : nullptr;
    const bool ok = json_append_element_copies(write(gbk(path)), owned ? owned : source);
    json_free_node(owned);
    return ok;
}

bool JsonNode::swap(std::string_view path, const JsonNode& other) {
    return json_swap_nodes(read(gbk(path)), other.get_handle());
}

}  // namespace quarvel

/*
 * Each JsonNode operation is implemented once here, over the text form its caller chose. The path
 * is converted by json_units_from and resolved from get_handle, by read or by write, and a free
 * json_* routine then does the work. Reading operations pass read's result straight on, so those
 * routines receive nullptr when the path finds nothing. Text results return through json_result in
 * the caller's form. Operations that take another node copy it before calling write, because write
 * may convert nodes the other handle points at.
 */
#include "toolkit/json/json_node.h"

#include "toolkit/json/json_parser.h"
#include "toolkit/json/json_path.h"
#include "toolkit/json/json_serializer.h"
#include "toolkit/json/json_strings.h"
#include "toolkit/json/json_tree_owner.h"

namespace quarvel {

JsonNodeRecord* JsonNode::get_handle() const {
    // A document handle (owner_ set) always answers with the owner's current root, so it follows a
    // replaced root; a plain handle answers with node_ as set.
    return owner_ ? owner_->root : node_;
}

JsonArena* JsonNode::arena() const {
    const JsonNodeRecord* node = get_handle();
    // nullptr for an empty handle; otherwise the arena recorded on the handle's node, so nodes
    // made with it belong to the same tree memory.
    return node ? node->arena() : nullptr;
}

JsonNodeRecord* JsonNode::read(JsonTextForm form, std::string_view path) const {
    return json_find_node(get_handle(), json_units_from(form, path));
}

JsonNodeRecord* JsonNode::write(JsonTextForm form, std::string_view path) {
    // Unlike read, this may create and convert nodes along the path, so any handle to a node on
    // the way can be left pointing at freed memory.
    return json_find_or_create_node(get_handle(), json_units_from(form, path));
}

// ---- serialization ----

Bytes JsonNode::to_json(JsonTextForm form, std::string_view path, bool pretty, bool escape,
                        int initial) const {
    // An unfound path passes nullptr to json_serialize; whatever it yields is converted by
    // json_result into the requested form.
    return json_result(form, json_serialize(read(form, path), pretty, escape, initial));
}

// ---- queries ----

int JsonNode::get_type(JsonTextForm form, std::string_view path) const {
    return json_node_type(read(form, path));
}

JsonNode JsonNode::get_parent(JsonTextForm form, std::string_view path) const {
    const JsonNodeRecord* node = read(form, path);
    // The parent is returned as a plain handle without owner_, even when this handle is a
    // document.
    return JsonNode(node ? node->parent : nullptr);
}

int JsonNode::get_count(JsonTextForm form, std::string_view path) const {
    return json_node_count(read(form, path));
}

JsonNode JsonNode::get_member(JsonTextForm form, std::string_view path,
                              std::string_view key) const {
    // The key is converted with the same form as the path, so GBK callers give a GBK key and
    // UTF-16 callers UTF-16 bytes.
    return JsonNode(json_member(read(form, path), json_units_from(form, key)));
}

Bytes JsonNode::get_key(JsonTextForm form, std::string_view path) const {
    const JsonNodeRecord* node = read(form, path);
    // An unfound node gives json_result of an empty view, the form's empty result, rather than a
    // failure.
    return json_result(form, node ? node->key.view() : std::u16string_view());
}

JsonNode JsonNode::get_element(JsonTextForm form, std::string_view path, int index) const {
    return JsonNode(json_child_at(read(form, path), index));
}

bool JsonNode::exists(JsonTextForm form, std::string_view path) const {
    // Goes to json_path_exists with the handle itself rather than through read.
    return json_path_exists(get_handle(), json_units_from(form, path));
}

Bytes JsonNode::get_number_text(JsonTextForm form, std::string_view path) const {
    // scratch stays alive until json_result has converted the returned text, so text the routine
    // builds in it is still there when it is read.
    JsonNumberText scratch;
    return json_result(form, json_node_number_text(read(form, path), scratch));
}

Bytes JsonNode::get_text(JsonTextForm form, std::string_view path) const {
    JsonNumberText scratch;
    return json_result(form, json_node_text(read(form, path), scratch));
}

bool JsonNode::get_bool(JsonTextForm form, std::string_view path) const {
    return json_node_bool(read(form, path));
}

double JsonNode::get_double(JsonTextForm form, std::string_view path) const {
    return json_node_double(read(form, path));
}

std::int64_t JsonNode::get_int64(JsonTextForm form, std::string_view path) const {
    return json_node_int64(read(form, path));
}

std::int32_t JsonNode::get_int(JsonTextForm form, std::string_view path) const {
    return json_node_int(read(form, path));
}

int JsonNode::get_keys(JsonTextForm form, std::string_view path, std::vector<Bytes>& keys) const {
    const JsonNodeRecord* node = read(form, path);
    // An unfound path, a non-object, or an object whose members pointer is null all return 0 and
    // leave keys as they were.
    if (!node || node->type != kJsonObject || !node->members) return 0;
    // The keys are collected in a local vector and swapped in at the end, so keys keeps its old
    // contents until every key has been converted.
    std::vector<Bytes> out;
    for (const JsonNodeRecord* member : json_children(node)) {
        out.push_back(json_result(form, member->key.view()));
    }
    keys.swap(out);
    return static_cast<int>(keys.size());
}

int JsonNode::get_children(JsonTextForm form, std::string_view path,
                           std::vector<JsonNode>& children) const {
    const auto items = json_children(read(form, path));
    // Unfound paths, scalars and empty containers all return 0 without touching children.
    if (items.empty()) return 0;
    std::vector<JsonNode> out;
    out.reserve(items.size());
    for (JsonNodeRecord* child : items) out.emplace_back(child);
    children.swap(out);
    return static_cast<int>(children.size());
}

// ---- removal and reset ----

bool JsonNode::remove_member(JsonTextForm form, std::string_view path, std::string_view key) {
    // Resolution goes through write, so the steps of the path are created even when the key is
    // absent and nothing is removed.
    return json_remove_member(write(form, path), json_units_from(form, key));
}

bool JsonNode::remove_element(JsonTextForm form, std::string_view path, int index) {
    return json_remove_element(write(form, path), index);
}

void JsonNode::reset(JsonTextForm form, std::string_view path) {
    json_reset_node(write(form, path));
}

JsonNodeRecord* JsonNode::new_node(int type) const {
    // The node is made without an arena argument, unlike put_new, which passes the parent's arena.
    return get_handle() ? json_new_typed_node(type) : nullptr;
}

// ---- new nodes and copies put into place ----

bool JsonNode::adopt(JsonNodeRecord* node, JsonTextForm form, const Place& place,
                     JsonNodeRecord* child) {
    // Each Place kind maps to exactly one json_* routine; only the two member kinds convert a key.
    switch (place.kind) {
        case Place::kMember:
            return json_put_member(node, json_units_from(form, place.key), child);
        case Place::kMemberAt:
            return json_insert_member(node, place.index, json_units_from(form, place.key), child);
        case Place::kEnd:
            return json_append_element(node, child);
        case Place::kInsertedAt:
            return json_insert_element(node, place.index, child);
        case Place::kElement:
            return json_set_element(node, place.index, child);
    }
    // Reached only for a kind value outside the enum.
    return false;
}

JsonNode JsonNode::put_new(JsonTextForm form, std::string_view path, const Place& place, int type) {
    JsonNodeRecord* node = write(form, path);
    if (!node) return JsonNode();
    // Example: append_new_gbk("list", 6) resolves or creates "list", makes a type-6 node here in
    // that node's arena, and adopt appends it. If adopt refuses, the child is freed and an empty
    // handle is returned.
    JsonNodeRecord* child = json_new_typed_node(type, node->arena());
    if (!child) return JsonNode();
    if (!adopt(node, form, place, child)) {
        json_free_node(child);
        return JsonNode();
    }
    return JsonNode(child);
}

// The other node is copied before the path is resolved: resolving may convert, and so free,
// the node the other handle refers to.
bool JsonNode::put_copy(JsonTextForm form, std::string_view path, const Place& place,
                        const JsonNode& other, bool true_without_node) {
    // An empty source gives false in both variants; an empty target gives true_without_node.
    if (!other.get_handle()) return false;
    if (!get_handle()) return true_without_node;
    JsonNodeRecord* copy = json_deep_copy(other.get_handle(), arena());
    JsonNodeRecord* node = write(form, path);
    if (!node) {
        json_free_node(copy);
        return true_without_node;
    }
    // The copy is freed on each failing path, so the tree never keeps a detached copy.
    if (!adopt(node, form, place, copy)) {
        json_free_node(copy);
        return false;
    }
    return true;
}

// ---- values ----

JsonNode JsonNode::get_node(JsonTextForm form, std::string_view path) {
    // write is used, so this creates the path rather than only looking it up.
    return JsonNode(write(form, path));
}

bool JsonNode::make_object(JsonTextForm form, std::string_view path, int bucket_count) {
    return json_make_object(write(form, path), bucket_count);
}

bool JsonNode::make_array(JsonTextForm form, std::string_view path, int capacity) {
    return json_make_array(write(form, path), capacity);
}

bool JsonNode::set_string(JsonTextForm form, std::string_view path, std::string_view text) {
    JsonNodeRecord* node = write(form, path);
    // json_set_string is called only when a node was found, so the text is not converted for a
    // missing node.
    return node && json_set_string(node, json_units_from(form, text));
}

bool JsonNode::set_null(JsonTextForm form, std::string_view path) {
    return json_set_null(write(form, path));
}

bool JsonNode::set_bool(JsonTextForm form, std::string_view path, bool value) {
    return json_set_bool(write(form, path), value);
}

bool JsonNode::set_double(JsonTextForm form, std::string_view path, double value) {
    return json_set_double(write(form, path), value);
}

bool JsonNode::set_int64(JsonTextForm form, std::string_view path, std::int64_t value) {
    return json_set_int64(write(form, path), value);
}

bool JsonNode::set_int(JsonTextForm form, std::string_view path, std::int32_t value) {
    return json_set_int(write(form, path), value);
}

bool JsonNode::set_json(JsonTextForm form, std::string_view path, std::string_view text,
                        int flags) {
    JsonNodeRecord* node = write(form, path);
    if (!node) return false;
    // Only kJsonParseOk counts as success; the fourth argument is passed as nullptr.
    return json_parse(node, json_units_from(form, text), flags, nullptr) == kJsonParseOk;
}

bool JsonNode::assign(JsonTextForm form, std::string_view path, const JsonNode& other) {
    if (!other.get_handle()) return false;
    // As in put_copy, the copy is taken before write. json_move_value then moves its value into
    // the node found, and the emptied copy is freed.
    JsonNodeRecord* copy = json_deep_copy(other.get_handle(), arena());
    JsonNodeRecord* node = write(form, path);
    if (!node) {
        json_free_node(copy);
        return false;
    }
    json_move_value(copy, node);
    json_free_node(copy);
    return true;
}

// ---- order and exchange ----

bool JsonNode::sort_members(JsonTextForm form, std::string_view path, int flags, bool ignore_case) {
    // Only bit 0 of flags is used; the other bits are ignored.
    return json_sort_members(read(form, path), (flags & 1) != 0, ignore_case);
}

void JsonNode::sort_with_callback(JsonTextForm form, std::string_view path,
                                  const JsonCompareRoutine& compare, std::intptr_t user) {
    // read is used, so an unfound path passes nullptr and the caller gets no result either way.
    json_sort_children(read(form, path), compare, user);
}

// ---- merges ----

bool JsonNode::merge_json(JsonTextForm form, std::string_view path, std::string_view text,
                          int flags, bool add_missing) {
    return json_merge_text(write(form, path), json_units_from(form, text), flags, add_missing);
}

bool JsonNode::merge_object(std::string_view path, const JsonNode& other) {
    const JsonNodeRecord* source = other.get_handle();
    // Only an object source is accepted; an empty or non-object source returns false before the
    // tree is touched.
    if (!source || source->type != kJsonObject) return false;
    // Resolving the path may convert (and free) nodes under this handle's node; an other node
    // among them is copied first.
    JsonNodeRecord* owned =
        json_is_ancestor_or_self(get_handle(), source) ? json_deep_copy(source, arena()) : nullptr;
    // The path is always resolved as GBK text; there is no UTF-16 form of this operation.
    const bool ok = json_copy_members_into(write(kGbk, path), owned ? owned : source);
    json_free_node(owned);
    return ok;
}

bool JsonNode::append_array(std::string_view path, const JsonNode& other) {
    const JsonNodeRecord* source = other.get_handle();
    // Only an array source is accepted; otherwise false before any write.
    if (!source || source->type != kJsonArray) return false;
    JsonNodeRecord* owned =
        json_is_ancestor_or_self(get_handle(), source) ? json_deep_copy(source, arena()) : nullptr;
    const bool ok = json_append_element_copies(write(kGbk, path), owned ? owned : source);
    json_free_node(owned);
    return ok;
}

bool JsonNode::swap(std::string_view path, const JsonNode& other) {
    // Resolution here is by read in GBK form, so no node is created. An empty other handle is
    // passed on as nullptr.
    return json_swap_nodes(read(kGbk, path), other.get_handle());
}

}  // namespace quarvel

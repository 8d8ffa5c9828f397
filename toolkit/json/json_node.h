#pragma once
// JsonNode: a handle on one node of a JSON tree, with the read and write operations on the
// node that a path (such as "songs[0].ar[0].name", taken from the handle's node) leads to.
//
// Most operations come in pairs: *_gbk takes and gives GBK text, *_utf16 takes and gives
// UTF-16LE bytes (results end with a NUL pair; "nothing" is the NUL pair alone). An empty path
// means the handle's own node. Reads never change the tree; writes create missing steps and
// convert nodes on the way. A handle does not keep its node alive: once the node or an
// ancestor is freed (reset, removal, replacement, a document clear or reparse) resolve anew.
// Handles and trees take no lock: one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/text_encoding.h"
#include "toolkit/json/json_operations.h"
#include "toolkit/json/json_types.h"

namespace quarvel {

// Owner of a document's tree, shared by the copies of one document.
struct JsonTreeOwner;
class JsonArena;

class JsonNode {
  public:
    JsonNode() = default;
    explicit JsonNode(JsonNodeRecord* node) : node_(node) {}

    // Handle operations.
    void destroy() {}
    JsonNode copy() const { return JsonNode(get_handle()); }
    bool is_valid() const { return get_handle() != nullptr; }
    JsonNodeRecord* get_handle() const;
    void set_handle(JsonNodeRecord* node) { node_ = node; }

    // Each pair below is one operation: its two names differ only in the form of the texts
    // they take and give.

    // Serialization of the node found (reading).
    Bytes to_json_utf16(std::string_view path = {}, bool pretty = false, bool escape = true,
                        int initial_characters = 1024) const {
        return to_json(kUtf16, path, pretty, escape, initial_characters);
    }
    std::string to_json_gbk(std::string_view path = {}, bool pretty = false, bool escape = true,
                            int initial_characters = 1024) const {
        return to_json(kGbk, path, pretty, escape, initial_characters);
    }
    std::string to_json_utf8(std::string_view path = {}, bool pretty = false, bool escape = true,
                             int initial_characters = 1024) const {
        return to_json(kUtf8, path, pretty, escape, initial_characters);
    }

    // Queries (reading).
    int get_type_gbk(std::string_view path = {}) const { return get_type(kGbk, path); }
    int get_type_utf16(std::string_view path = {}) const { return get_type(kUtf16, path); }
    JsonNode get_parent_gbk(std::string_view path = {}) const { return get_parent(kGbk, path); }
    JsonNode get_parent_utf16(std::string_view path = {}) const { return get_parent(kUtf16, path); }
    int get_count_gbk(std::string_view path = {}) const { return get_count(kGbk, path); }
    int get_count_utf16(std::string_view path = {}) const { return get_count(kUtf16, path); }
    JsonNode get_member_gbk(std::string_view path, std::string_view key) const {
        return get_member(kGbk, path, key);
    }
    JsonNode get_member_utf16(std::string_view path, std::string_view key) const {
        return get_member(kUtf16, path, key);
    }
    Bytes get_key_utf16(std::string_view path = {}) const { return get_key(kUtf16, path); }
    std::string get_key_gbk(std::string_view path = {}) const { return get_key(kGbk, path); }
    JsonNode get_element_gbk(std::string_view path, int index) const {
        return get_element(kGbk, path, index);
    }
    JsonNode get_element_utf16(std::string_view path, int index) const {
        return get_element(kUtf16, path, index);
    }
    bool exists_utf16(std::string_view path) const { return exists(kUtf16, path); }
    bool exists_gbk(std::string_view path) const { return exists(kGbk, path); }
    std::string get_number_text_gbk(std::string_view path = {}) const {
        return get_number_text(kGbk, path);
    }
    Bytes get_number_text_utf16(std::string_view path = {}) const {
        return get_number_text(kUtf16, path);
    }
    std::string get_text_gbk(std::string_view path = {}) const { return get_text(kGbk, path); }
    Bytes get_text_utf16(std::string_view path = {}) const { return get_text(kUtf16, path); }
    bool get_bool_utf16(std::string_view path = {}) const { return get_bool(kUtf16, path); }
    bool get_bool_gbk(std::string_view path = {}) const { return get_bool(kGbk, path); }
    double get_double_utf16(std::string_view path = {}) const { return get_double(kUtf16, path); }
    double get_double_gbk(std::string_view path = {}) const { return get_double(kGbk, path); }
    std::int64_t get_int64_utf16(std::string_view path = {}) const {
        return get_int64(kUtf16, path);
    }
    std::int64_t get_int64_gbk(std::string_view path = {}) const { return get_int64(kGbk, path); }
    std::int32_t get_int_utf16(std::string_view path = {}) const { return get_int(kUtf16, path); }
    std::int32_t get_int_gbk(std::string_view path = {}) const { return get_int(kGbk, path); }
    // The keys in insertion order; `keys` is replaced when the node is an object, else untouched.
    int get_keys_utf16(std::string_view path, std::vector<Bytes>& keys) const {
        return get_keys(kUtf16, path, keys);
    }
    int get_keys_gbk(std::string_view path, std::vector<std::string>& keys) const {
        return get_keys(kGbk, path, keys);
    }
    // Handles on the members or elements; `children` is replaced only when there are some.
    int get_children_utf16(std::string_view path, std::vector<JsonNode>& children) const {
        return get_children(kUtf16, path, children);
    }
    int get_children_gbk(std::string_view path, std::vector<JsonNode>& children) const {
        return get_children(kGbk, path, children);
    }

    // Removal and reset (writing).
    bool remove_member_utf16(std::string_view path, std::string_view key) {
        return remove_member(kUtf16, path, key);
    }
    bool remove_member_gbk(std::string_view path, std::string_view key) {
        return remove_member(kGbk, path, key);
    }
    bool remove_element_gbk(std::string_view path, int index) {
        return remove_element(kGbk, path, index);
    }
    bool remove_element_utf16(std::string_view path, int index) {
        return remove_element(kUtf16, path, index);
    }
    void reset_gbk(std::string_view path = {}) { reset(kGbk, path); }
    void reset_utf16(std::string_view path = {}) { reset(kUtf16, path); }

    // A new detached node of a type code (0 null ... 6 object); the caller adopts or frees it.
    JsonNodeRecord* new_node(int type) const;

    // New nodes put into place (writing); an empty handle when they cannot be placed.
    JsonNode set_member_new_gbk(std::string_view path, std::string_view key, int type = 0) {
        return put_new(kGbk, path, Place::member(key), type);
    }
    JsonNode set_member_new_utf16(std::string_view path, std::string_view key, int type = 0) {
        return put_new(kUtf16, path, Place::member(key), type);
    }
    JsonNode insert_member_new_utf16(std::string_view path, int position, std::string_view key,
                                     int type = 0) {
        return put_new(kUtf16, path, Place::member_at(position, key), type);
    }
    JsonNode insert_member_new_gbk(std::string_view path, int position, std::string_view key,
                                   int type = 0) {
        return put_new(kGbk, path, Place::member_at(position, key), type);
    }
    JsonNode append_new_gbk(std::string_view path = {}, int type = 0) {
        return put_new(kGbk, path, Place::end(), type);
    }
    JsonNode append_new_utf16(std::string_view path = {}, int type = 0) {
        return put_new(kUtf16, path, Place::end(), type);
    }
    JsonNode insert_new_gbk(std::string_view path, int index, int type = 0) {
        return put_new(kGbk, path, Place::inserted_at(index), type);
    }
    JsonNode insert_new_utf16(std::string_view path, int index, int type = 0) {
        return put_new(kUtf16, path, Place::inserted_at(index), type);
    }

    // Deep copies of another node's value put into place (writing). set_member_copy and
    // append_copy give true when the path finds no node; put_member_copy and set_element_copy
    // false.
    bool set_member_copy_gbk(std::string_view path, std::string_view key, const JsonNode& other) {
        return put_copy(kGbk, path, Place::member(key), other, true);
    }
    bool set_member_copy_utf16(std::string_view path, std::string_view key, const JsonNode& other) {
        return put_copy(kUtf16, path, Place::member(key), other, true);
    }
    bool put_member_copy_gbk(std::string_view path, std::string_view key, const JsonNode& other) {
        return put_copy(kGbk, path, Place::member(key), other, false);
    }
    bool put_member_copy_utf16(std::string_view path, std::string_view key, const JsonNode& other) {
        return put_copy(kUtf16, path, Place::member(key), other, false);
    }
    bool append_copy_gbk(std::string_view path, const JsonNode& other) {
        return put_copy(kGbk, path, Place::end(), other, true);
    }
    bool append_copy_utf16(std::string_view path, const JsonNode& other) {
        return put_copy(kUtf16, path, Place::end(), other, true);
    }
    bool set_element_copy_gbk(std::string_view path, int index, const JsonNode& other) {
        return put_copy(kGbk, path, Place::element(index), other, false);
    }
    bool set_element_copy_utf16(std::string_view path, int index, const JsonNode& other) {
        return put_copy(kUtf16, path, Place::element(index), other, false);
    }

    // Values (writing).
    JsonNode get_node_gbk(std::string_view path) { return get_node(kGbk, path); }
    JsonNode get_node_utf16(std::string_view path) { return get_node(kUtf16, path); }
    bool make_object_gbk(std::string_view path = {}, int bucket_count = 11) {
        return make_object(kGbk, path, bucket_count);
    }
    bool make_object_utf16(std::string_view path = {}, int bucket_count = 11) {
        return make_object(kUtf16, path, bucket_count);
    }
    bool make_array_gbk(std::string_view path = {}, int capacity = 8) {
        return make_array(kGbk, path, capacity);
    }
    bool make_array_utf16(std::string_view path = {}, int capacity = 8) {
        return make_array(kUtf16, path, capacity);
    }
    bool set_string_gbk(std::string_view path, std::string_view text) {
        return set_string(kGbk, path, text);
    }
    bool set_string_utf16(std::string_view path, std::string_view text) {
        return set_string(kUtf16, path, text);
    }
    bool set_null_utf16(std::string_view path = {}) { return set_null(kUtf16, path); }
    bool set_null_gbk(std::string_view path = {}) { return set_null(kGbk, path); }
    bool set_bool_utf16(std::string_view path, bool value) { return set_bool(kUtf16, path, value); }
    bool set_bool_gbk(std::string_view path, bool value) { return set_bool(kGbk, path, value); }
    bool set_double_utf16(std::string_view path, double value) {
        return set_double(kUtf16, path, value);
    }
    bool set_double_gbk(std::string_view path, double value) {
        return set_double(kGbk, path, value);
    }
    bool set_int64_utf16(std::string_view path, std::int64_t value) {
        return set_int64(kUtf16, path, value);
    }
    bool set_int64_gbk(std::string_view path, std::int64_t value) {
        return set_int64(kGbk, path, value);
    }
    bool set_int_utf16(std::string_view path, std::int32_t value) {
        return set_int(kUtf16, path, value);
    }
    bool set_int_gbk(std::string_view path, std::int32_t value) {
        return set_int(kGbk, path, value);
    }
    // JSON text parsed into the node found; true when it parses (the node is null otherwise).
    bool set_json_gbk(std::string_view path, std::string_view text, int flags = 1) {
        return set_json(kGbk, path, text, flags);
    }
    bool set_json_utf16(std::string_view path, std::string_view text, int flags = 1) {
        return set_json(kUtf16, path, text, flags);
    }
    // The node found takes a copy of the other's value (the other may lie inside it).
    bool assign_gbk(std::string_view path, const JsonNode& other) {
        return assign(kGbk, path, other);
    }
    bool assign_utf16(std::string_view path, const JsonNode& other) {
        return assign(kUtf16, path, other);
    }

    // Order and exchange (reading resolution).
    bool sort_members_utf16(std::string_view path = {}, int flags = 0, bool ignore_case = false) {
        return sort_members(kUtf16, path, flags, ignore_case);
    }
    bool sort_members_gbk(std::string_view path = {}, int flags = 0, bool ignore_case = false) {
        return sort_members(kGbk, path, flags, ignore_case);
    }
    void sort_with_callback_utf16(std::string_view path, const JsonCompareRoutine& compare,
                                  std::intptr_t user = 0) {
        sort_with_callback(kUtf16, path, compare, user);
    }
    void sort_with_callback_gbk(std::string_view path, const JsonCompareRoutine& compare,
                                std::intptr_t user = 0) {
        sort_with_callback(kGbk, path, compare, user);
    }

    // Merges (writing).
    bool merge_json_utf16(std::string_view path, std::string_view text, int flags = 1,
                          bool add_missing = false) {
        return merge_json(kUtf16, path, text, flags, add_missing);
    }
    bool merge_json_gbk(std::string_view path, std::string_view text, int flags = 1,
                        bool add_missing = false) {
        return merge_json(kGbk, path, text, flags, add_missing);
    }
    bool merge_object(std::string_view path, const JsonNode& other);
    bool append_array(std::string_view path, const JsonNode& other);
    bool swap(std::string_view path, const JsonNode& other);

  protected:
    static constexpr JsonTextForm kGbk = JsonTextForm::kGbk;
    static constexpr JsonTextForm kUtf16 = JsonTextForm::kUtf16;
    static constexpr JsonTextForm kUtf8 = JsonTextForm::kUtf8;

    // Set for documents: the node then is the shared owner's root.
    std::shared_ptr<JsonTreeOwner> owner_;

  private:
    // Where a new or copied node goes under the node found.
    struct Place {
        enum Kind { kMember, kMemberAt, kEnd, kInsertedAt, kElement };
        Kind kind;
        std::string_view key = {};  // in the operation's text form
        int index = 0;

        // The member of the key (replacing one of that key in its place in the insertion
        // order); a new key at a place of the insertion order (an existing key keeps its place);
        // the end of an array; a new element at an index (later ones move up); the element at
        // an index (replaced, or padded up to with nulls).
        static Place member(std::string_view key) { return {kMember, key}; }
        static Place member_at(int position, std::string_view key) {
            return {kMemberAt, key, position};
        }
        static Place end() { return {kEnd}; }
        static Place inserted_at(int index) { return {kInsertedAt, {}, index}; }
        static Place element(int index) { return {kElement, {}, index}; }
    };

    // Puts `child` into place under `node`; false when it cannot go there (the caller frees it).
    static bool adopt(JsonNodeRecord* node, JsonTextForm form, const Place& place,
                      JsonNodeRecord* child);
    // The memory of the tree the handle's node lies in (nullptr: the heap).
    JsonArena* arena() const;
    // The node a path leads to, by reading or by writing.
    JsonNodeRecord* read(JsonTextForm form, std::string_view path) const;
    JsonNodeRecord* write(JsonTextForm form, std::string_view path);

    // The operations, each once over the form of its texts.
    Bytes to_json(JsonTextForm form, std::string_view path, bool pretty, bool escape,
                  int initial) const;
    int get_type(JsonTextForm form, std::string_view path) const;
    JsonNode get_parent(JsonTextForm form, std::string_view path) const;
    int get_count(JsonTextForm form, std::string_view path) const;
    JsonNode get_member(JsonTextForm form, std::string_view path, std::string_view key) const;
    Bytes get_key(JsonTextForm form, std::string_view path) const;
    JsonNode get_element(JsonTextForm form, std::string_view path, int index) const;
    bool exists(JsonTextForm form, std::string_view path) const;
    Bytes get_number_text(JsonTextForm form, std::string_view path) const;
    Bytes get_text(JsonTextForm form, std::string_view path) const;
    bool get_bool(JsonTextForm form, std::string_view path) const;
    double get_double(JsonTextForm form, std::string_view path) const;
    std::int64_t get_int64(JsonTextForm form, std::string_view path) const;
    std::int32_t get_int(JsonTextForm form, std::string_view path) const;
    int get_keys(JsonTextForm form, std::string_view path, std::vector<Bytes>& keys) const;
    int get_children(JsonTextForm form, std::string_view path,
                     std::vector<JsonNode>& children) const;
    bool remove_member(JsonTextForm form, std::string_view path, std::string_view key);
    bool remove_element(JsonTextForm form, std::string_view path, int index);
    void reset(JsonTextForm form, std::string_view path);
    JsonNode put_new(JsonTextForm form, std::string_view path, const Place& place, int type);
    bool put_copy(JsonTextForm form, std::string_view path, const Place& place,
                  const JsonNode& other, bool true_without_node);
    JsonNode get_node(JsonTextForm form, std::string_view path);
    bool make_object(JsonTextForm form, std::string_view path, int bucket_count);
    bool make_array(JsonTextForm form, std::string_view path, int capacity);
    bool set_string(JsonTextForm form, std::string_view path, std::string_view text);
    bool set_null(JsonTextForm form, std::string_view path);
    bool set_bool(JsonTextForm form, std::string_view path, bool value);
    bool set_double(JsonTextForm form, std::string_view path, double value);
    bool set_int64(JsonTextForm form, std::string_view path, std::int64_t value);
    bool set_int(JsonTextForm form, std::string_view path, std::int32_t value);
    bool set_json(JsonTextForm form, std::string_view path, std::string_view text, int flags);
    bool assign(JsonTextForm form, std::string_view path, const JsonNode& other);
    bool sort_members(JsonTextForm form, std::string_view path, int flags, bool ignore_case);
    void sort_with_callback(JsonTextForm form, std::string_view path,
                            const JsonCompareRoutine& compare, std::intptr_t user);
    bool merge_json(JsonTextForm form, std::string_view path, std::string_view text, int flags,
                    bool add_missing);

    JsonNodeRecord* node_ = nullptr;
};

}  // namespace quarvel

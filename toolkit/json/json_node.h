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

    // Serialization of the node found (reading).
    Bytes to_json_utf16(std::string_view path = {}, bool pretty = false, bool escape = true,
                        int initial_characters = 1024) const;
    std::string to_json_gbk(std::string_view path = {}, bool pretty = false, bool escape = true,
                            int initial_characters = 1024) const;
    std::string to_json_utf8(std::string_view path = {}, bool pretty = false, bool escape = true,
                             int initial_characters = 1024) const;

    // Queries (reading).
    int get_type_gbk(std::string_view path = {}) const;
    int get_type_utf16(std::string_view path = {}) const;
    JsonNode get_parent_gbk(std::string_view path = {}) const;
    JsonNode get_parent_utf16(std::string_view path = {}) const;
    int get_count_gbk(std::string_view path = {}) const;
    int get_count_utf16(std::string_view path = {}) const;
    JsonNode get_member_gbk(std::string_view path, std::string_view key) const;
    JsonNode get_member_utf16(std::string_view path, std::string_view key) const;
    Bytes get_key_utf16(std::string_view path = {}) const;
    std::string get_key_gbk(std::string_view path = {}) const;
    JsonNode get_element_gbk(std::string_view path, int index) const;
    JsonNode get_element_utf16(std::string_view path, int index) const;
    bool exists_utf16(std::string_view path) const;
    bool exists_gbk(std::string_view path) const;
    std::string get_number_text_gbk(std::string_view path = {}) const;
    Bytes get_number_text_utf16(std::string_view path = {}) const;
    std::string get_text_gbk(std::string_view path = {}) const;
    Bytes get_text_utf16(std::string_view path = {}) const;
    bool get_bool_utf16(std::string_view path = {}) const;
    bool get_bool_gbk(std::string_view path = {}) const;
    double get_double_utf16(std::string_view path = {}) const;
    double get_double_gbk(std::string_view path = {}) const;
    std::int64_t get_int64_utf16(std::string_view path = {}) const;
    std::int64_t get_int64_gbk(std::string_view path = {}) const;
    std::int32_t get_int_utf16(std::string_view path = {}) const;
    std::int32_t get_int_gbk(std::string_view path = {}) const;
    // The keys in insertion order; `keys` is replaced when the node is an object, else untouched.
    int get_keys_utf16(std::string_view path, std::vector<Bytes>& keys) const;
    int get_keys_gbk(std::string_view path, std::vector<std::string>& keys) const;
    // Handles on the members or elements; `children` is replaced only when there are some.
    int get_children_utf16(std::string_view path, std::vector<JsonNode>& children) const;
    int get_children_gbk(std::string_view path, std::vector<JsonNode>& children) const;

    // Removal and reset (writing).
    bool remove_member_utf16(std::string_view path, std::string_view key);
    bool remove_member_gbk(std::string_view path, std::string_view key);
    bool remove_element_gbk(std::string_view path, int index);
    bool remove_element_utf16(std::string_view path, int index);
    void reset_gbk(std::string_view path = {});
    void reset_utf16(std::string_view path = {});

    // A new detached node of a type code (0 null ... 6 object); the caller adopts or frees it.
    JsonNodeRecord* new_node(int type) const;

    // New nodes put into place (writing); an empty handle when they cannot be placed.
    JsonNode set_member_new_gbk(std::string_view path, std::string_view key, int type = 0);
    JsonNode set_member_new_utf16(std::string_view path, std::string_view key, int type = 0);
    JsonNode insert_member_new_utf16(std::string_view path, int position, std::string_view key,
                                     int type = 0);
    JsonNode insert_member_new_gbk(std::string_view path, int position, std::string_view key,
                                   int type = 0);
    JsonNode append_new_gbk(std::string_view path = {}, int type = 0);
    JsonNode append_new_utf16(std::string_view path = {}, int type = 0);
    JsonNode insert_new_gbk(std::string_view path, int index, int type = 0);
    JsonNode insert_new_utf16(std::string_view path, int index, int type = 0);

    // Deep copies of another node's value put into place (writing).
    bool set_member_copy_gbk(std::string_view path, std::string_view key, const JsonNode& other);
    bool set_member_copy_utf16(std::string_view path, std::string_view key, const JsonNode& other);
    bool put_member_copy_gbk(std::string_view path, std::string_view key, const JsonNode& other);
    bool put_member_copy_utf16(std::string_view path, std::string_view key, const JsonNode& other);
    bool append_copy_gbk(std::string_view path, const JsonNode& other);
    bool append_copy_utf16(std::string_view path, const JsonNode& other);
    bool set_element_copy_gbk(std::string_view path, int index, const JsonNode& other);
    bool set_element_copy_utf16(std::string_view path, int index, const JsonNode& other);

    // Values (writing).
    JsonNode get_node_gbk(std::string_view path);
    JsonNode get_node_utf16(std::string_view path);
    bool make_object_gbk(std::string_view path = {}, int bucket_count = 11);
    bool make_object_utf16(std::string_view path = {}, int bucket_count = 11);
    bool make_array_gbk(std::string_view path = {}, int capacity = 8);
    bool make_array_utf16(std::string_view path = {}, int capacity = 8);
    bool set_string_gbk(std::string_view path, std::string_view text);
    bool set_string_utf16(std::string_view path, std::string_view text);
    bool set_null_utf16(std::string_view path = {});
    bool set_null_gbk(std::string_view path = {});
    bool set_bool_utf16(std::string_view path, bool value);
    bool set_bool_gbk(std::string_view path, bool value);
    bool set_double_utf16(std::string_view path, double value);
    bool set_double_gbk(std::string_view path, double value);
    bool set_int64_utf16(std::string_view path, std::int64_t value);
    bool set_int64_gbk(std::string_view path, std::int64_t value);
    bool set_int_utf16(std::string_view path, std::int32_t value);
    bool set_int_gbk(std::string_view path, std::int32_t value);
    // JSON text parsed into the node found; true when it parses (the node is null otherwise).
    bool set_json_gbk(std::string_view path, std::string_view text, int flags = 1);
    bool set_json_utf16(std::string_view path, std::string_view text, int flags = 1);
    // The node found takes a copy of the other's value (the other may lie inside it).
    bool assign_gbk(std::string_view path, const JsonNode& other);
    bool assign_utf16(std::string_view path, const JsonNode& other);

    // Order and exchange (reading resolution).
    bool sort_members_utf16(std::string_view path = {}, int flags = 0, bool ignore_case = false);
    bool sort_members_gbk(std::string_view path = {}, int flags = 0, bool ignore_case = false);
    void sort_with_callback_utf16(std::string_view path, const JsonCompareRoutine& compare,
                                  std::intptr_t user = 0);
    void sort_with_callback_gbk(std::string_view path, const JsonCompareRoutine& compare,
                                std::intptr_t user = 0);

    // Merges (writing).
    bool merge_json_utf16(std::string_view path, std::string_view text, int flags = 1,
                          bool add_missing = false);
    bool merge_json_gbk(std::string_view path, std::string_view text, int flags = 1,
                        bool add_missing = false);
    bool merge_object(std::string_view path, const JsonNode& other);
    bool append_array(std::string_view path, const JsonNode& other);
    bool swap(std::string_view path, const JsonNode& other);

  protected:
    // Set for documents: the node then is the shared owner's root.
    std::shared_ptr<JsonTreeOwner> owner_;

  private:
    // The memory of the tree the handle's node lies in (nullptr: the heap).
    JsonArena* arena() const;
    JsonNodeRecord* read(std::u16string_view path) const;
    JsonNodeRecord* write(std::u16string_view path);

    Bytes to_json(std::u16string_view path, bool pretty, bool escape, int initial) const;
    JsonNode get_parent(std::u16string_view path) const;
    JsonNode get_member(std::u16string_view path, std::u16string_view key) const;
    JsonNode get_element(std::u16string_view path, int index) const;
    int get_children(std::u16string_view path, std::vector<JsonNode>& children) const;
    bool remove_member(std::u16string_view path, std::u16string_view key);
    bool remove_element(std::u16string_view path, int index);
    JsonNode set_member_new(std::u16string_view path, std::u16string_view key, int type);
    JsonNode insert_member_new(std::u16string_view path, int position, std::u16string_view key,
                               int type);
    JsonNode append_new(std::u16string_view path, int type);
    JsonNode insert_new(std::u16string_view path, int index, int type);
    bool set_member_copy(std::u16string_view path, std::u16string_view key, const JsonNode& other);
    bool put_member_copy(std::u16string_view path, std::u16string_view key, const JsonNode& other);
    bool append_copy(std::u16string_view path, const JsonNode& other);
    bool set_element_copy(std::u16string_view path, int index, const JsonNode& other);
    bool set_json(std::u16string_view path, std::u16string_view text, int flags);
    bool assign(std::u16string_view path, const JsonNode& other);
    bool sort_members(std::u16string_view path, int flags, bool ignore_case);
    void sort_with_callback(std::u16string_view path, const JsonCompareRoutine& compare,
                            std::intptr_t user);
    bool merge_json(std::u16string_view path, std::u16string_view text, int flags,
                    bool add_missing);

    JsonNodeRecord* node_ = nullptr;
};

}  // namespace quarvel

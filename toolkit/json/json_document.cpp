#include "toolkit/json/json_document.h"

#include <new>

#include "toolkit/json/json_block_pool.h"
#include "toolkit/json/json_parser.h"
#include "toolkit/json/json_tree_owner.h"

namespace quarvel {
namespace {

int parse_bytes_into(JsonNodeRecord* root, std::string_view utf16, int flags, int* position) {
    try {
        return json_parse_utf16_bytes(root, utf16, flags, position);
    } catch (const std::bad_alloc&) {
        return kJsonParseOutOfMemory;
    }
}

// A root for a document that has none; nullptr when there is no memory for it.
JsonNodeRecord* new_root() {
    try {
        return json_new_root();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

JsonDocument::JsonDocument() {
    owner_ = std::make_shared<JsonTreeOwner>();
}

bool JsonDocument::load(std::optional<Bytes> utf16, int flags, int* code, int* position) {
    if (!owner_) owner_ = std::make_shared<JsonTreeOwner>();
    JsonNodeRecord* root = new_root();
    if (!root) {
        if (code) *code = kJsonParseOutOfMemory;
        return false;
    }
    json_free_tree(owner_->root);
    owner_->root = root;
    if (!utf16) return code == nullptr || *code == 0;
    const int result = parse_bytes_into(root, *utf16, flags, position);
    if (code) *code = result;
    return result == kJsonParseOk;
}

bool JsonDocument::load_gbk(std::optional<std::string_view> text, int flags, int* code,
                            int* position) {
    if (!text) return load(std::nullopt, flags, code, position);
    return load(codepage_to_utf16(*text, kCodePageGbk), flags, code, position);
}

bool JsonDocument::load_utf16(std::optional<std::string_view> text, int flags, int* code,
                              int* position) {
    if (!text) return load(std::nullopt, flags, code, position);
    return load(Bytes(*text), flags, code, position);
}

void JsonDocument::clear() {
    if (!owner_) return;
    json_free_tree(owner_->root);
    owner_->root = nullptr;
}

JsonNodeRecord* JsonDocument::root_for_parse() {
    if (!owner_) owner_ = std::make_shared<JsonTreeOwner>();
    if (!owner_->root) owner_->root = new_root();
    return owner_->root;
}

bool JsonDocument::parse_utf16(std::string_view utf16, int flags, int* code, int* position) {
    const int result = parse_bytes_into(root_for_parse(), utf16, flags, position);
    if (code) *code = result;
    return result == kJsonParseOk;
}

bool JsonDocument::parse_gbk(std::string_view text, int flags, int* code, int* position) {
    return parse_utf16(codepage_to_utf16(text, kCodePageGbk), flags, code, position);
}

bool JsonDocument::parse_utf8(std::string_view text, int flags, int* code, int* position) {
    // Parsed as it stands: no UTF-16 copy of the whole text is made.
    int result = kJsonParseOutOfMemory;
    try {
        result = json_parse_utf8(root_for_parse(), text, flags, position);
    } catch (const std::bad_alloc&) {
    }
    if (code) *code = result;
    return result == kJsonParseOk;
}

void free_json_module_globals() {
    JsonBlockPool::give_back_all();
}

}  // namespace quarvel

#include "toolkit/json/json_document.h"

#include <new>

#include "toolkit/json/json_block_pool.h"
#include "toolkit/json/json_parser.h"
#include "toolkit/json/json_tree_owner.h"

namespace quarvel {
namespace {

// What the parser reads of a text: GBK is converted to UTF-16 bytes (held in `converted`), UTF-8
// and UTF-16 are read as they stand.
struct ParserInput {
    JsonTextForm form;
    std::string_view text;
};

ParserInput parser_input(JsonTextForm form, std::string_view text, Bytes& converted) {
    if (form != JsonTextForm::kGbk) return {form, text};
    converted = codepage_to_utf16(text, kCodePageGbk);
    return {JsonTextForm::kUtf16, converted};
}

int parse_into(JsonNodeRecord* root, const ParserInput& input, int flags, int* position) {
    try {
        if (input.form == JsonTextForm::kUtf8) {
            return json_parse_utf8(root, input.text, flags, position);
        }
        return json_parse_utf16_bytes(root, input.text, flags, position);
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

bool JsonDocument::load(JsonTextForm form, std::optional<std::string_view> text, int flags,
                        int* code, int* position) {
    // The text is converted before the old tree goes.
    Bytes converted;
    const std::optional<ParserInput> input =
        text ? std::optional(parser_input(form, *text, converted)) : std::nullopt;
    if (!owner_) owner_ = std::make_shared<JsonTreeOwner>();
    JsonNodeRecord* root = new_root();
    if (!root) {
        if (code) *code = kJsonParseOutOfMemory;
        return false;
    }
    json_free_tree(owner_->root);
    owner_->root = root;
    if (!input) return code == nullptr || *code == 0;
    const int result = parse_into(root, *input, flags, position);
    if (code) *code = result;
    return result == kJsonParseOk;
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

bool JsonDocument::parse(JsonTextForm form, std::string_view text, int flags, int* code,
                         int* position) {
    Bytes converted;
    const ParserInput input = parser_input(form, text, converted);
    int result = kJsonParseOutOfMemory;
    try {
        result = parse_into(root_for_parse(), input, flags, position);
    } catch (const std::bad_alloc&) {
    }
    if (code) *code = result;
    return result == kJsonParseOk;
}

void free_json_module_globals() {
    JsonBlockPool::give_back_all();
}

}  // namespace quarvel

#pragma once
// The owner of a document's tree, shared by every copy of the document.

#include "toolkit/json/json_tree.h"

namespace quarvel {

struct JsonTreeOwner {
    JsonTreeOwner() = default;
    JsonTreeOwner(const JsonTreeOwner&) = delete;
    JsonTreeOwner& operator=(const JsonTreeOwner&) = delete;
    ~JsonTreeOwner() { json_free_tree(root); }

    JsonNodeRecord* root = nullptr;
};

}  // namespace quarvel

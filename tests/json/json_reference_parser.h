#pragma once
// A plain statement of the JSON text parser's rules, for differential tests: one UTF-16 unit
// at a time, a tree of its own and no care for speed. The library's parser must give the same
// code, position and tree for every text.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/json/json_tree.h"

namespace quarvel::json_test {

struct RefNode {
    int type = kJsonNull;
    std::u16string text;  // a string's text or a number's text
    bool has_text = false;
    double real = 0;
    std::int64_t integer = 0;
    std::vector<std::pair<std::u16string, std::unique_ptr<RefNode>>> members;
    std::vector<std::unique_ptr<RefNode>> elements;
};

struct RefResult {
    int code = 0;
    int position = 0;
    RefNode root;
};

RefResult reference_parse(std::u16string_view text, int flags);

// An empty text when the library's node holds what the reference node holds; otherwise where
// and how they differ.
std::string reference_difference(const RefNode& expected, const JsonNodeRecord* actual);

}  // namespace quarvel::json_test

#pragma once
// Types shared by the JSON library's public classes and its tree.

namespace quarvel {

// Type codes of JSON nodes; -1 stands for "no node" where a type is reported.
enum JsonNodeType : int {
    kJsonNull = 0,
    kJsonDouble = 1,
    kJsonInt64 = 2,
    kJsonBool = 3,
    kJsonString = 4,
    kJsonArray = 5,
    kJsonObject = 6,
};

// The encodings texts come to the library in and leave it in: most operations take and give
// GBK text or UTF-16LE bytes, a few UTF-8.
enum class JsonTextForm { kGbk, kUtf16, kUtf8 };

// One node of a JSON tree (defined in toolkit/json/json_tree.h).
struct JsonNodeRecord;

}  // namespace quarvel

#include "toolkit/json/json_path.h"

#include "toolkit/json/json_number.h"

namespace quarvel {

JsonPath json_parse_path(std::u16string_view path) {
    const std::size_t nul = path.find(u'\0');
    std::u16string p(nul == std::u16string_view::npos ? path : path.substr(0, nul));
    JsonPath segments;
    std::size_t start = 0, index_start = 0;
    bool in_index = false;
    auto add_key = [&](std::size_t end) {
        if (end > start) {
            JsonPathSegment segment;
            segment.kind = JsonPathSegment::kKey;
            segment.key = p.substr(start, end - start);
            segments.push_back(std::move(segment));
        }
    };
    for (std::size_t j = 0; j <= p.size(); ++j) {
        if (j < p.size() && p[j] == u'\\') {
            // An escaped separator or backslash is an ordinary character; any other backslash
            // is one itself.
            if (j + 1 < p.size() &&
                (p[j + 1] == u'.' || p[j + 1] == u'[' || p[j + 1] == u']' || p[j + 1] == u'\\')) {
                p.erase(j, 1);
            }
            continue;
        }
        if (j == p.size() || p[j] == u'.') {
            add_key(j);
            start = j + 1;
        } else if (p[j] == u'[') {
            add_key(j);
            start = index_start = j + 1;
            in_index = true;
        } else if (p[j] == u']') {
            if (in_index) {
                JsonPathSegment segment;
                segment.kind = JsonPathSegment::kIndex;
                segment.index = j == index_start ? -1
                                                 : json_text_to_int(std::u16string_view(p).substr(
                                                       index_start, j - index_start));
                segments.push_back(std::move(segment));
                start = j + 1;
            }
        }
    }
    return segments;
}

JsonNodeRecord* json_find_node(JsonNodeRecord* start, std::u16string_view path) {
    if (!start) return nullptr;
    JsonNodeRecord* node = start;
    for (const JsonPathSegment& segment : json_parse_path(path)) {
        node = segment.kind == JsonPathSegment::kKey ? json_member(node, segment.key)
                                                     : json_child_at(node, segment.index);
        if (!node) return nullptr;
    }
    return node;
}

JsonNodeRecord* json_find_or_create_node(JsonNodeRecord* start, std::u16string_view path) {
    if (!start) return nullptr;
    const JsonPath segments = json_parse_path(path);
    JsonNodeRecord* node = start;
    for (std::size_t k = 0; k < segments.size() && node; ++k) {
        const JsonPathSegment& segment = segments[k];
        if (segment.kind == JsonPathSegment::kKey) {
            node = json_get_or_add_member(node, segment.key);
            continue;
        }
        if (k == 0 && node->type != kJsonArray) json_make_array(node);
        const int index = segment.index == -1 ? json_node_count(node) : segment.index;
        node = json_get_or_add_element(node, index);
    }
    return node;
}

bool json_path_exists(JsonNodeRecord* start, std::u16string_view path) {
    if (!start) return false;
    const JsonPath segments = json_parse_path(path);
    if (segments.empty()) return false;
    JsonNodeRecord* node = start;
    for (const JsonPathSegment& segment : segments) {
        node = segment.kind == JsonPathSegment::kKey ? json_member(node, segment.key)
                                                     : json_child_at(node, segment.index);
        if (!node) return false;
    }
    return true;
}

}  // namespace quarvel

#pragma once
// Reading values out of a music-service answer parsed into a JsonDocument; shared by the
// module's readers, no interface of its own.

#include <string>
#include <string_view>

namespace quarvel {

class JsonDocument;

// The text value at a path of the answer, as UTF-8; empty when it is missing.
std::string music_text_at(const JsonDocument& document, std::string_view path);
// The element count of the array at a path; 0 when it is missing.
int music_count_at(const JsonDocument& document, std::string_view path);

// The artists of the array at a path, as the programs show and send them: fewer than two give
// the first one's name (or ""), more give every name followed by two blanks. Names travel to
// the listeners as GBK, so several are held in the form GBK can carry.
std::string music_artists_at(const JsonDocument& document, std::string_view artists_path);

}  // namespace quarvel

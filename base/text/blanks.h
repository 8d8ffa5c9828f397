#pragma once
// Blanks around a setting's value: the settings files and the windows' edits keep whatever
// spaces and tabs a person typed around an address.

#include <string_view>

namespace quarvel {

// The text without the spaces and tabs at either end.
inline std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace quarvel

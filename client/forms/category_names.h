#pragma once
// The names of the controls of the category window. The 44 category buttons and the five group
// pictures are named, with their captions and places, in the music core's table
// (client/core/music/playlist_categories.h), which the form and its handlers both read.

#include <array>
#include <cstddef>
#include <string_view>

#include "client/core/music/playlist_categories.h"

namespace quarvel::category_names {

inline constexpr std::string_view kClose = "按钮EX_关闭";
using quarvel::kCategoryButtons;
using quarvel::kCategoryPictures;

// Every control name of the window, which its form declares as the names its code uses:
// building the window checks each against the form's rows and stops the program at start on
// one the rows lack.
inline constexpr auto kControlNames = [] {
    std::array<std::string_view, 1 + kCategoryPictures.size() + kCategoryButtons.size()> names{};
    std::size_t i = 0;
    names[i++] = kClose;
    for (const CategoryPicture& picture : kCategoryPictures) names[i++] = picture.name;
    for (const CategoryButton& button : kCategoryButtons) names[i++] = button.name;
    return names;
}();

}  // namespace quarvel::category_names

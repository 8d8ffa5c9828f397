#pragma once
// The names of the controls of the category window. The 44 category buttons and the five group
// pictures are named, with their captions and places, in the music core's table
// (client/core/music/playlist_categories.h), which the form and its handlers both read.

#include <string_view>

#include "client/core/music/playlist_categories.h"

namespace quarvel::category_names {

inline constexpr std::string_view kClose = "按钮EX_关闭";
using quarvel::kCategoryButtons;
using quarvel::kCategoryPictures;

}  // namespace quarvel::category_names

#include "client/core/music/playlist_categories.h"

namespace quarvel {

int category_button_index(std::string_view category) {
    for (std::size_t i = 0; i < kCategoryButtons.size(); ++i) {
        if (kCategoryButtons[i].caption == category) return static_cast<int>(i);
    }
    return -1;
}

std::string category_label_text(std::string_view category) {
    return std::string(category) + " ＞ ";
}

}  // namespace quarvel

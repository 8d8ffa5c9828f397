#pragma once
// The category window's buttons as data: 44 check buttons, each 64 x 32, whose captions are the
// categories the playlist square asks for, in the order of their rows; the five group pictures
// beside the groups; and the rules of the window that need no widget.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarvel {

// The category the square asks for until the listener picks another.
inline constexpr std::string_view kDefaultPlaylistCategory = "全部";

struct CategoryButton {
    std::string_view name;     // control name
    std::string_view caption;  // the category text stored and sent
    int y;                     // row
    int x;                     // column
};

inline constexpr int kCategoryButtonWidth = 64;
inline constexpr int kCategoryButtonHeight = 32;

inline constexpr std::array<CategoryButton, 44> kCategoryButtons = {{
    {"超级按钮EX1", "全部", 50, 112},       {"超级按钮EX2", "华语", 50, 182},
    {"超级按钮EX3", "日语", 50, 252},       {"超级按钮EX4", "韩语", 50, 322},
    {"超级按钮EX5", "粤语", 50, 392},       {"超级按钮EX6", "流行", 106, 112},
    {"超级按钮EX7", "摇滚", 106, 182},      {"超级按钮EX8", "民谣", 106, 252},
    {"超级按钮EX9", "电子", 106, 322},      {"超级按钮EX10", "舞曲", 106, 392},
    {"超级按钮EX11", "说唱", 145, 112},     {"超级按钮EX12", "爵士", 145, 182},
    {"超级按钮EX13", "乡村", 145, 252},     {"超级按钮EX14", "古典", 145, 322},
    {"超级按钮EX15", "民族", 145, 392},     {"超级按钮EX16", "古风", 185, 112},
    {"超级按钮EX17", "清晨", 242, 112},     {"超级按钮EX18", "夜晚", 242, 182},
    {"超级按钮EX19", "学习", 242, 252},     {"超级按钮EX20", "工作", 242, 322},
    {"超级按钮EX21", "午休", 242, 392},     {"超级按钮EX23", "下午茶", 281, 112},
    {"超级按钮EX24", "运动", 281, 182},     {"超级按钮EX25", "酒吧", 281, 252},
    {"超级按钮EX22", "怀旧", 337, 112},     {"超级按钮EX26", "清新", 337, 182},
    {"超级按钮EX27", "浪漫", 337, 252},     {"超级按钮EX28", "伤感", 337, 322},
    {"超级按钮EX29", "治愈", 337, 392},     {"超级按钮EX30", "放松", 376, 112},
    {"超级按钮EX31", "孤独", 376, 182},     {"超级按钮EX32", "感动", 376, 252},
    {"超级按钮EX33", "安静", 376, 322},     {"超级按钮EX34", "思念", 376, 392},
    {"超级按钮EX36", "综艺", 427, 112},     {"超级按钮EX37", "影视原声", 427, 182},
    {"超级按钮EX40", "网络歌曲", 427, 252}, {"超级按钮EX41", "KTV", 427, 322},
    {"超级按钮EX43", "校园", 427, 392},     {"超级按钮EX35", "70后", 466, 112},
    {"超级按钮EX38", "80后", 466, 182},     {"超级按钮EX39", "90后", 466, 252},
    {"超级按钮EX42", "00后", 466, 322},     {"超级按钮EX44", "儿童", 466, 392},
}};

struct CategoryPicture {
    std::string_view name;
    int x;
    int y;
    int width;
    int height;
};
// Beside the rows 50, 106-185, 242-281, 337-376 and 427-466.
inline constexpr std::array<CategoryPicture, 5> kCategoryPictures = {{
    {"图片框EX1", 24, 40, 79, 46},
    {"图片框EX2", 24, 97, 79, 44},
    {"图片框EX3", 24, 232, 79, 46},
    {"图片框EX4", 24, 327, 79, 46},
    {"图片框EX5", 24, 417, 79, 46},
}};

inline constexpr int kCategoryWindowWidth = 506;
inline constexpr int kCategoryWindowHeight = 529;
// The window opens at the main window's left edge + 120 and top edge + 20.
inline constexpr int kCategoryWindowOffsetX = 120;
inline constexpr int kCategoryWindowOffsetY = 20;
// The button of the current category is checked and drawn in this colour (ARGB).
inline constexpr std::uint32_t kCategoryHighlightColour = 0xFFEC4141;

// The index in kCategoryButtons of the button whose caption is the category; -1 when none.
int category_button_index(std::string_view category);
// The category label's text: the category, a blank, "＞" and a blank.
std::string category_label_text(std::string_view category);

}  // namespace quarvel

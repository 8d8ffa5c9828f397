#pragma once
// The size of a text bubble in the chat, from the size its text measures in one line. Lines
// wrap every 300 pixels; the bubble adds its padding around the text.

#include <string_view>

namespace quarvel {

struct TextSize {
    int width = 0;
    int height = 0;
    bool operator==(const TextSize&) const = default;
};

// How the chat's texts measure. The window measures with its fonts; tests give fixed sizes.
class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;
    // The text in one line per line break, in the font of that pixel size (0: the default font).
    virtual TextSize measure(std::string_view text, int pixel_size) const = 0;
    // The height one line of the bubble font measures (20 in the font the layout was made for).
    virtual int line_height() const { return 20; }
    // How far a wrapped line moves the next one down (18 in that font).
    virtual int line_step() const { return 18; }
};

// The font size of bubble texts and of the names above them, and of system lines.
inline constexpr int kBubbleFontSize = 14;
inline constexpr int kNameFontSize = 12;
inline constexpr int kBubbleWrapWidth = 300;

// The bubble for a text: one line up to 300 pixels hugs the text; a longer one wraps at 300
// and is 318 wide. A text whose measurement is empty keeps its measured size.
TextSize measure_bubble(std::string_view text, const TextMeasurer& measurer);

}  // namespace quarvel

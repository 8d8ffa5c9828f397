/*
 * Turns a text's measured size into the size of its chat bubble. Text fitting within one wrap
 * width keeps its width plus 20 px. Wider text is fixed at 318 px, with height from the wrapped
 * line count.
 */
#include "client/core/chat/bubble_measure.h"

namespace quarvel {

TextSize measure_bubble(std::string_view text, const TextMeasurer& measurer) {
    const TextSize m = measurer.measure(text, kBubbleFontSize);
    const int w = m.width;
    const int h = m.height;
    // Lines of 300 pixels the text needs; exactly 600 is two, not three.
    const int lines = w / kBubbleWrapWidth + (w % kBubbleWrapWidth != 0 ? 1 : 0);
    const int line = measurer.line_height();
    const int step = measurer.line_step();
    // h == line means a single line; taller text adds its own height. A zero width or shorter
    // height returns the measurement unchanged.
    if (h == line) {
        if (w > 0 && w <= kBubbleWrapWidth) return {w + 20, line + 16};
        if (w > kBubbleWrapWidth) return {318, lines * step + 20};
    } else if (h > line) {
        if (w > 0 && w <= kBubbleWrapWidth) return {w + 20, h + 14};
        if (w > kBubbleWrapWidth) return {318, h + lines * step + 20};
    }
    return m;
}

}  // namespace quarvel

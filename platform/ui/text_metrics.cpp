#include "platform/ui/text_metrics.h"

#include <QFontMetrics>

#include "platform/ui/internal/skin.h"

namespace quarvel::ui {

Size measure_text(std::string_view text, int pixel_size, bool bold) {
    QFontMetrics m(detail::skin_font(pixel_size, bold));
    QSize s = m.size(0, detail::qstr(text));
    return {s.width(), s.height()};
}

}  // namespace quarvel::ui

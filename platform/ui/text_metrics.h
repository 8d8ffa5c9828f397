#pragma once
// The pixel size of a text as the skin draws it, for windows that size a
// control to its caption.

#include <string_view>

#include "platform/ui/ui_types.h"

namespace quarvel::ui {

// pixel_size 0: the skin's default size. Lines are split at LF.
Size measure_text(std::string_view text, int pixel_size = 0, bool bold = false);

}  // namespace quarvel::ui

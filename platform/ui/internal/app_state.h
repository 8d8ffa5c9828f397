#pragma once
// Bookkeeping shared by the runtime's parts: how many form windows are loaded.

namespace quarvel::ui::detail {

void window_loaded();
// When the last window is gone, the message loop ends.
void window_unloaded();
// Top-level helpers without an owner (the tip box) go before the toolkit does.
void destroy_tip();
void destroy_slides();

}  // namespace quarvel::ui::detail

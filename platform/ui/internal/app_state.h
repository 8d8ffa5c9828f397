#pragma once
// Bookkeeping shared by the runtime's parts: how many form windows are loaded.

class QWidget;

namespace quarvel::ui::detail {

void window_loaded();
// When the last window is gone, the message loop ends.
void window_unloaded();
// Top-level helpers without an owner (the tip box) go before the toolkit does.
void destroy_tip();
void destroy_slides();
// The hover tip belongs to the window whose control the mouse entered last; it goes with that
// window when the window closes or hides.
void tip_window_entered(QWidget* window);
void tip_window_going(QWidget* window);

}  // namespace quarvel::ui::detail

#pragma once
// Behaviours both main windows share: hiding to the tray and coming back,
// the tray menu, and dragging the window by some of its controls.

namespace quarvel::ui {

class FormWindow;
class PopupMenu;
class TrayIcon;

// Hides the window and shows the tray icon. Without a system tray the window
// is minimised normally instead, so it can still be brought back.
void minimize_to_tray(FormWindow& window, TrayIcon& tray);

// 1: shows the window and removes the tray icon; 3: pops up the tray menu at
// the mouse, owned by the window; every other number: nothing.
void handle_tray_event(FormWindow& window, TrayIcon& tray, PopupMenu& tray_menu, int event);

// Bound to a control's left-button-down: the window follows the mouse until the
// left button is released. Does nothing when the button is no longer held, or when
// the press was on the control's scroll bar.
void drag_main_window(FormWindow& window);

}  // namespace quarvel::ui

#pragma once
// Seams for tests: no test waits for a person or for the wall clock. Each hook
// is off by default; pass an empty function (or false) to switch it off again.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/ui/ui_types.h"

namespace quarvel::ui {
class FormWindow;
}  // namespace quarvel::ui

namespace quarvel::ui::test_hooks {

// Clocks: while manual, no real timer runs; advance_clocks() moves a virtual
// time forward and ticks every running clock as often as its period fits.
using runtime::test_hooks::advance_clocks;
using runtime::test_hooks::set_manual_clocks;

// Message boxes: the hook gets each box instead of a person and returns the answer.
struct MessageBoxCall {
    std::string text = {};
    std::string title = {};
    int buttons = 0;
    int icon = 0;  // kIconNone, kIconError, kIconQuestion, kIconWarning or kIconInformation
    const FormWindow* owner = nullptr;  // the window the box stands over, if any
};
void set_message_box_hook(std::function<int(const MessageBoxCall&)> hook);

// Pop-up menus: the hook gets each pop-up and returns the id of the item to
// choose, or -1 to dismiss the menu.
struct MenuCall {
    std::vector<std::string> items = {};
    std::vector<int> ids = {};
    Point position = {};
};
void set_menu_hook(std::function<int(const MenuCall&)> hook);

// System tray: force "available" or "missing"; std::nullopt asks the desktop.
void set_system_tray_available(std::optional<bool> available);

// Mouse position reported by cursor_position(); std::nullopt: the real one.
void set_cursor_position(std::optional<Point> position);

// File dialogs: the hook returns the chosen path (empty: cancelled).
struct FileDialogCall {
    bool save = false;
    std::string title = {};
    std::string filter = {};
    std::string initial = {};
};
void set_file_dialog_hook(std::function<std::string(const FileDialogCall&)> hook);

// Control names: a window's form lacking a name its code declares, a lookup or binding by a
// name the window does not have, or a lookup of a control of another kind than asked, is a
// programming error, in every build. The default report prints the one line that says so and
// aborts; a test can take the report instead (and the lookup then gives an empty handle).
// FormWindow::has() only asks and reports nothing.
void set_unknown_control_reporter(std::function<void(const std::string& message)> reporter);

}  // namespace quarvel::ui::test_hooks

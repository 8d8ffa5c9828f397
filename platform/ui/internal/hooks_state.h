#pragma once
// The test hooks' current settings, read by the runtime's parts.

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/test_hooks.h"

namespace quarvel::ui::detail {

struct HookState {
    std::function<int(const test_hooks::MessageBoxCall&)> message_box;
    std::function<int(const test_hooks::MenuCall&)> menu;
    std::optional<bool> tray_available;
    std::optional<Point> cursor;
    std::function<std::string(const test_hooks::FileDialogCall&)> file_dialog;
    bool strict_names = false;
    std::function<void(const std::string&)> unknown_control;
};

// Reports an unknown control name while the names are strict.
void report_unknown_control(const std::string& message);

HookState& hooks();

}  // namespace quarvel::ui::detail

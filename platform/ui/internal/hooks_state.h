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
    std::function<void(const std::string&)> unknown_control;
};

// Reports a control name the window does not have (or a control of another kind than asked):
// to the test's reporter when one is set, else one line on standard error and an abort.
void report_unknown_control(const std::string& message);
// A handle without a control was used: no lookup gives one out, so this is a programming error
// in every build. One line on standard error, then an abort.
[[noreturn]] void report_empty_control(const char* operation);

HookState& hooks();

}  // namespace quarvel::ui::detail

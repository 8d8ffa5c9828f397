#include "platform/ui/test_hooks.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ui/internal/hooks_state.h"

namespace quarvel::ui {
namespace detail {

HookState& hooks() {
    static HookState state;
    return state;
}

namespace {

[[noreturn]] void stop_program(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace

void report_unknown_control(const std::string& message) {
    if (auto reporter = hooks().unknown_control) {
        reporter(message);
        return;
    }
    stop_program(message);
}

void report_empty_control(const char* operation) {
    stop_program(std::string("a control handle without a control was used (") + operation + ")");
}

}  // namespace detail

namespace test_hooks {

void set_message_box_hook(std::function<int(const MessageBoxCall&)> hook) {
    detail::hooks().message_box = std::move(hook);
}
void set_menu_hook(std::function<int(const MenuCall&)> hook) {
    detail::hooks().menu = std::move(hook);
}
void set_system_tray_available(std::optional<bool> available) {
    detail::hooks().tray_available = available;
}
void set_cursor_position(std::optional<Point> position) {
    detail::hooks().cursor = position;
}
void set_file_dialog_hook(std::function<std::string(const FileDialogCall&)> hook) {
    detail::hooks().file_dialog = std::move(hook);
}
void set_unknown_control_reporter(std::function<void(const std::string& message)> reporter) {
    detail::hooks().unknown_control = std::move(reporter);
}

}  // namespace test_hooks
}  // namespace quarvel::ui

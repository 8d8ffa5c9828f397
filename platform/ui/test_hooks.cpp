#include "platform/ui/test_hooks.h"

#include "platform/ui/internal/hooks_state.h"

namespace quarvel::ui {
namespace detail {

HookState& hooks() {
    static HookState state;
    return state;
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

}  // namespace test_hooks
}  // namespace quarvel::ui

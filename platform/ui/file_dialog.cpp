#include "platform/ui/file_dialog.h"

#include <QFileDialog>

#include "platform/ui/form_window.h"
#include "platform/ui/internal/form_window_impl.h"
#include "platform/ui/internal/hooks_state.h"
#include "platform/ui/internal/skin.h"

namespace quarvel::ui {
namespace {

std::string run_dialog(bool save, std::string_view title, std::string_view filter,
                       std::string_view initial, FormWindow* owner) {
    if (auto& hook = detail::hooks().file_dialog) {
        return hook(test_hooks::FileDialogCall{save, std::string(title), std::string(filter),
                                               std::string(initial)});
    }
    QWidget* parent = owner && owner->impl() ? owner->impl()->top.get() : nullptr;
    QString path = save ? QFileDialog::getSaveFileName(parent, detail::qstr(title),
                                                       detail::qstr(initial), detail::qstr(filter))
                        : QFileDialog::getOpenFileName(parent, detail::qstr(title),
                                                       detail::qstr(initial), detail::qstr(filter));
    return detail::utf8(path);
}

}  // namespace

std::string open_file_dialog(std::string_view title, std::string_view filter,
                             std::string_view initial, FormWindow* owner) {
    return run_dialog(false, title, filter, initial, owner);
}

std::string save_file_dialog(std::string_view title, std::string_view filter,
                             std::string_view initial, FormWindow* owner) {
    return run_dialog(true, title, filter, initial, owner);
}

}  // namespace quarvel::ui

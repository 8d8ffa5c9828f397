/*
 * Turns the caller's filter into the system dialog's form and runs the open or save dialog, giving
 * back the chosen path in UTF-8. Both public calls go through run_dialog, which hands the call to
 * the test hook when one is set and otherwise shows the Qt dialog over the owner window's top
 * widget. dialog_filter rewrites bar-separated pairs into "description (patterns)" entries joined
 * by ";;" and leaves a filter without bars as it was given.
 */
#include "platform/ui/file_dialog.h"

#include <QFileDialog>
#include <vector>

#include "platform/ui/form_window.h"
#include "platform/ui/internal/form_window_impl.h"
#include "platform/ui/internal/hooks_state.h"
#include "platform/ui/internal/skin.h"

namespace quarvel::ui {

std::string dialog_filter(std::string_view filter) {
    if (filter.find('|') == std::string_view::npos) return std::string(filter);
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        // On the last piece the bar is npos, so substr takes everything left after start.
        const std::size_t bar = filter.find('|', start);
        pieces.push_back(filter.substr(start, bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    // A bar after the last pair ends the list, as the Windows form of the filter writes it.
    if (pieces.size() > 2 && pieces.size() % 2 == 1 && pieces.back().empty()) pieces.pop_back();
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); i += 2) {
        // An odd piece count leaves a last description without patterns; it is shown with "*".
        const std::string_view given = i + 1 < pieces.size() ? pieces[i + 1] : "";
        // Made whole at once: GCC's -Wrestrict misreads assigning "*" over a copied view.
        std::string patterns = given.empty() ? std::string(1, '*') : std::string(given);
        // Patterns of one pair are split by ";" in the given filter but by spaces in the system
        // dialog's form.
        for (char& c : patterns) {
            if (c == ';') c = ' ';
        }
        if (!out.empty()) out += ";;";
        out += std::string(pieces[i]) + " (" + patterns + ")";
    }
    return out;
}

namespace {

std::string run_dialog(bool save, std::string_view title, std::string_view filter,
                       std::string_view initial, FormWindow* owner) {
    // The hook receives the filter unchanged, before dialog_filter rewrites it.
    if (auto& hook = detail::hooks().file_dialog) {
        return hook(test_hooks::FileDialogCall{save, std::string(title), std::string(filter),
                                               std::string(initial)});
    }
    // Without an owner, or with one already taken apart, the dialog has no parent window.
    QWidget* parent = owner && owner->impl() ? owner->impl()->top.get() : nullptr;
    const QString qt_filter = detail::qstr(dialog_filter(filter));
    // A description given beside its patterns is shown alone, as it was written.
    const QFileDialog::Options shown = filter.find('|') != std::string_view::npos
                                           ? QFileDialog::HideNameFilterDetails
                                           : QFileDialog::Options();
    QString path =
        save ? QFileDialog::getSaveFileName(parent, detail::qstr(title), detail::qstr(initial),
                                            qt_filter, nullptr, shown)
             : QFileDialog::getOpenFileName(parent, detail::qstr(title), detail::qstr(initial),
                                            qt_filter, nullptr, shown);
    // A cancelled dialog gives an empty path, which stays empty here.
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

#include "platform/ui/stop_request.h"

#include <signal.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <atomic>
#include <utility>
#include <vector>

#include "platform/ui/internal/form_window_impl.h"

namespace quarvel::ui {

namespace {

std::atomic<bool> g_stop_requested{false};

void on_stop_signal(int) {
    g_stop_requested.store(true);
}

}  // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void request_stop() {
    g_stop_requested.store(true);
}

bool stop_requested() {
    return g_stop_requested.load();
}

int end_modal_loops() {
    int ended = 0;
    // Boxes and file dialogs: dismissed, so each caller gets the answer of a close button.
    std::vector<QPointer<QDialog>> dialogs;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && dialog->isVisible() && dialog->isModal()) dialogs.emplace_back(dialog);
    }
    for (const QPointer<QDialog>& dialog : dialogs) {
        if (!dialog) continue;
        dialog->reject();
        ++ended;
    }
    // Modal form windows: closed as by their own close button, their destroy handlers included.
    ended += detail::close_modal_forms();
    return ended;
}

StopWatch::StopWatch(std::function<void()> end_program) : end_program_(std::move(end_program)) {
    clock_.set_handler([this] { tick(); });
    clock_.set_period(kPeriodMs);
}

void StopWatch::tick() {
    if (!g_stop_requested.exchange(false)) return;
    end_modal_loops();
    if (end_program_) end_program_();
}

}  // namespace quarvel::ui

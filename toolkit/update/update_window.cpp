#include "toolkit/update/update_window.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "toolkit/update/update_window_form.h"

namespace quarvel {

namespace c = update_controls;

int update_percent(std::int64_t done, double total) {
    if (!(std::abs(total) > 0.0000001)) return 0;
    double percent = std::round(static_cast<double>(done) / total * 100.0);
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

UpdateWindow::UpdateWindow(UpdateState& state, const ui::FormSpec& form)
    : state_(state), form_(std::make_unique<ui::FormWindow>(form)) {
    bind_controls();
    state_.set_window(this);
}

UpdateWindow::~UpdateWindow() {
    if (state_.window() == this) state_.set_window(nullptr);
}

void UpdateWindow::bind_controls() {
    using ui::EventKind;
    ui::FormWindow& f = *form_;
    f.bind(c::kStart, EventKind::Click, [this](const ui::UiEvent&) { start_update_download(); });
    f.bind(c::kPostpone, EventKind::Click, [this](const ui::UiEvent&) { postpone_update(); });
    f.bind(c::kClose, EventKind::Click, [this](const ui::UiEvent&) { close_update_window(); });
    f.bind(c::kClock, EventKind::Tick, [this](const ui::UiEvent&) { show_update_progress(); });
    // Once closed, the window no longer hears of the download: a failure then goes to the
    // program, and the end does not try to close it again.
    f.set_destroy_handler([this] {
        if (state_.window() == this) state_.set_window(nullptr);
    });
}

void UpdateWindow::init_update_window(const UpdateManifest& manifest) {
    state_.latest_version = manifest.latest_version;
    ui::Edit notes = form_->edit(c::kNotes);
    notes.set_text("");
    for (const std::string& line : manifest.notes) notes.append(line + "\r\n");
    form_->label(c::kVersion).set_text("V" + state_.latest_version);
}

void UpdateWindow::show_update_progress() {
    if (state_.phase() == UpdatePhase::kFailed) return;
    const double total = state_.total_length();
    const int percent = update_percent(state_.done_length(), total);
    if (std::abs(total) > 0.0000001) {
        form_->label(c::kProgressText).set_text("已完成：" + std::to_string(percent) + "%");
    } else {
        form_->label(c::kProgressText).set_text(kUpdatePreparing);
    }
    form_->progress_bar(c::kProgressBar).set_position(percent);
}

void UpdateWindow::start_update_download() {
    if (!state_.start_update_download()) {
        if (state_.phase() == UpdatePhase::kFailed) show_failure(state_.failure_text());
        return;
    }
    form_->progress_bar(c::kProgressBar).set_position(0);
    form_->progress_bar(c::kProgressBar).set_visible(true);
    form_->label(c::kHint).set_visible(true);
    form_->button(c::kStart).set_visible(false);
    form_->button(c::kPostpone).set_visible(false);
    show_update_progress();
}

void UpdateWindow::postpone_update() {
    form_->close();
}

void UpdateWindow::close_update_window() {
    form_->close();
}

void UpdateWindow::show_failure(std::string_view text) {
    form_->label(c::kProgressText).set_text(text);
    form_->progress_bar(c::kProgressBar).set_visible(false);
    form_->label(c::kHint).set_visible(false);
    form_->button(c::kStart).set_visible(true);
    form_->button(c::kPostpone).set_visible(true);
}

void UpdateWindow::show_modal() {
    form_->show_modal();
}

}  // namespace quarvel

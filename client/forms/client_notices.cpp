// Notices at the top of the main window: copies of the template that slide down below the
// notices already showing, rest, slide back up and go. Each wait is a continuation on the
// runtime's clocks; other events of the window go on meanwhile.
#include "base/text/display_text.h"
#include "client/core/notice_layout.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "client/forms/client_pictures.h"

namespace quarvel {

namespace n = main_names;

void ClientMainWindow::show_toast(bool success, std::string_view text) {
    std::string name = std::string(n::kNoticeTemplate) + "#" + std::to_string(++notice_serial_);
    ui::Control copy = form_->clone_control(n::kNoticeTemplate, name);
    if (!copy.valid()) return;
    // One line, whatever the text carries.
    copy.set_text(display_safe(text));
    copy.set_picture(success ? client_pictures::kNoticeSuccess : client_pictures::kNoticeFailure);
    // A success notice is the disabled one, as the notice skin expects.
    copy.set_enabled(!success);
    copy.set_geometry(
        {notice_left(form_->geometry().width), kNoticeTop, kNoticeWidth, kNoticeHeight});
    copy.set_visible(true);
    int place = notice_place(toast_count_);
    runtime::LifeToken alive = token();
    ui::start_slide(kNoticeTop, place, kNoticeSlideInSteps, kNoticeSlideIntervalMs,
                    [this, alive, name](ui::SlidePhase event, int value) {
                        if (alive.alive()) animate_toast(name, 0, event, value);
                    });
    runtime::after(kNoticeShowMs, alive, [this, name] {
        if (form_->has(name)) form_->control(name).set_visible(false);
    });
}

void ClientMainWindow::animate_toast(const std::string& element, int phase, ui::SlidePhase event,
                                     int value) {
    if (event == ui::SlidePhase::Start) {
        if (phase == 0) ++toast_count_;
        return;
    }
    if (!form_->has(element)) return;
    ui::Control notice = form_->control(element);
    if (event == ui::SlidePhase::Step) {
        notice.set_top(value);
        if (phase == 1) notice.set_transparency(value);
        return;
    }
    // End of a slide.
    if (phase == 1) {
        form_->remove_control(element);
        return;
    }
    runtime::LifeToken alive = token();
    runtime::after(kNoticePauseMs, alive, [this, alive, element] {
        int from = form_->has(element) ? form_->control(element).geometry().top : kNoticeTop;
        ui::start_slide(from, kNoticeTop, kNoticeSlideOutSteps, kNoticeSlideIntervalMs,
                        [this, alive, element](ui::SlidePhase e, int v) {
                            if (alive.alive()) animate_toast(element, 1, e, v);
                        });
        --toast_count_;
    });
}

}  // namespace quarvel

// The side drawer, window dragging and the panels that fold away.
#include "client/core/side_drawer.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "platform/ui/window_behaviours.h"

namespace quarvel {

namespace n = main_names;

int ClientMainWindow::side_drawer_left() const {
    return form_->tabs(n::kDrawer).geometry().left;
}

// Only one slide runs at a time: a running one is stopped before the new one starts, and
// drawer_slide_ holds its id, with 0 meaning no slide.
void ClientMainWindow::slide_drawer(int from, int to) {
    if (drawer_slide_ != 0) ui::stop_slide(drawer_slide_);
    // The token makes steps that arrive after the window is gone do nothing instead of touching
    // it.
    runtime::LifeToken alive = token();
    drawer_slide_ = ui::start_slide(from, to, kDrawerSlideSteps, kDrawerSlideIntervalMs,
                                    [this, alive](ui::SlidePhase event, int value) {
                                        if (alive.alive()) side_panel_slide_step(event, value);
                                    });
}

void ClientMainWindow::slide_open_drawer_closed() {
    if (drawer_open(side_drawer_left())) slide_drawer(kDrawerOpenLeft, kDrawerClosedLeft);
}

void ClientMainWindow::side_panel_slide_step(ui::SlidePhase event, int value) {
    if (event == ui::SlidePhase::Step) form_->tabs(n::kDrawer).move(value, kDrawerTop);
    // End clears the id so later calls do not try to stop a slide that has already finished.
    if (event == ui::SlidePhase::End) drawer_slide_ = 0;
}

// Puts the drawer at its closed place at once, with no slide; a running slide is stopped first so
// none of its later steps can move the drawer back.
void ClientMainWindow::put_side_drawer_closed() {
    if (drawer_slide_ != 0) {
        ui::stop_slide(drawer_slide_);
        drawer_slide_ = 0;
    }
    form_->tabs(n::kDrawer).move(kDrawerClosedLeft, kDrawerTop);
}

void ClientMainWindow::toggle_side_drawer(int page) {
    ui::Tabs drawer = form_->tabs(n::kDrawer);
    // While a slide runs the drawer stands between its two places, even at its first step.
    int left = side_drawer_sliding() ? -1 : drawer.geometry().left;
    switch (drawer_toggle_action(left, drawer.current_page(), page)) {
        case DrawerAction::kOpen:
            // The lyrics panel is hidden before the drawer slides open.
            form_->control(n::kLyricsPanel).set_visible(false);
            drawer.set_current_page(page);
            slide_drawer(kDrawerClosedLeft, kDrawerOpenLeft);
            break;
        case DrawerAction::kClose:
            slide_drawer(kDrawerOpenLeft, kDrawerClosedLeft);
            break;
        case DrawerAction::kShowPage:
            drawer.set_current_page(page);
            break;
        case DrawerAction::kNothing:
            break;
    }
}

void ClientMainWindow::close_side_drawer() {
    // As in toggle_side_drawer, -1 tells drawer_close_action that the drawer stands between its
    // two places.
    int left = side_drawer_sliding() ? -1 : side_drawer_left();
    if (drawer_close_action(left) == DrawerAction::kClose)
        slide_drawer(kDrawerOpenLeft, kDrawerClosedLeft);
}

void ClientMainWindow::drag_window_by_settings_panel() {
    ui::drag_main_window(*form_);
    // Dragging by the settings panel also closes the drawer.
    close_side_drawer();
}

void ClientMainWindow::drag_window_by_chat_list() {
    ui::drag_main_window(*form_);
    // Dragging by the chat list also closes the drawer and hides the lyrics and emoticon panels.
    collapse_side_panels();
}

void ClientMainWindow::collapse_side_panels() {
    close_side_drawer();
    form_->control(n::kLyricsPanel).set_visible(false);
    form_->control(n::kEmoticonPanel).set_visible(false);
}

}  // namespace quarvel

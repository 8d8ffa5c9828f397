#pragma once
// The update window both programs show when their update file names a newer version: the new
// version and its notes, the buttons "启动更新" and "以后再说", and the download's progress,
// shown every second by the window's clock. Each program builds it from its own form and fills
// it from its own update file; the behaviour is this one.

#include <memory>
#include <string_view>

#include "platform/ui/form_window.h"
#include "toolkit/update/update_manifest.h"
#include "toolkit/update/update_state.h"

namespace quarvel {

class UpdateWindow {
  public:
    // Builds the window (hidden) and binds its buttons and clock; the clock runs from here.
    UpdateWindow(UpdateState& state, const ui::FormSpec& form);
    ~UpdateWindow();
    UpdateWindow(const UpdateWindow&) = delete;
    UpdateWindow& operator=(const UpdateWindow&) = delete;

    ui::FormWindow& form() { return *form_; }
    UpdateState& state() { return state_; }

    // The creation handler's work once the program has read its update file: the latest version
    // into the state, the notes one line each (CR LF after each), "V" + the version.
    void init_update_window(const UpdateManifest& manifest);

    // The clock's handler: "已完成：" + percent + "%" once the length is known, else
    // "准备下载最新版本"; the bar shows the percent. A failure stays on show.
    void show_update_progress();

    // "启动更新": the progress bar and hint take the buttons' place and the download starts.
    void start_update_download();
    // "以后再说" and the close button: the window goes; a running download goes on.
    void postpone_update();
    void close_update_window();

    // A download that did not start or did not finish: the reason in the progress text, and
    // the buttons back so the operator can try again or go on without the update.
    void show_failure(std::string_view text);

    // Shows the window modal and returns once it is closed.
    void show_modal();

  private:
    void bind_controls();

    UpdateState& state_;
    std::unique_ptr<ui::FormWindow> form_;
};

// Percent of `done` in `total`, rounded to a whole number and kept within 0..100; 0 while the
// total is not known.
int update_percent(std::int64_t done, double total);

}  // namespace quarvel

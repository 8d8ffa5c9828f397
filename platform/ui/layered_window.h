#pragma once
// A window that shows nothing but a picture the program draws, with per-pixel
// alpha: frameless, above the other windows, a tool window (no task-bar
// entry) that never takes the keyboard focus. Fully transparent pixels let the
// mouse through. A left-button press can drag it, and close requests from the
// desktop (the user's) can be refused until the desktop session ends; the
// program itself can always end it, and so can the application quitting.

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/argb_image.h"
#include "platform/ui/ui_types.h"

namespace quarvel::ui {

// The primary screen's work area (the screen without task bars and docks);
// empty without a running toolkit.
Rect work_area();

// True on the thread that runs the windows (and when no toolkit runs).
bool on_window_thread();

namespace detail {
class LayeredWindowImpl;
}

class LayeredWindow {
  public:
    LayeredWindow();
    // Ends the window when it still exists.
    ~LayeredWindow();
    LayeredWindow(const LayeredWindow&) = delete;
    LayeredWindow& operator=(const LayeredWindow&) = delete;

    // Makes the window at `geometry` (screen coordinates), shown or hidden,
    // top-most. False when it already exists or no toolkit runs.
    bool create(const Rect& geometry, std::string_view title, bool visible = true);
    // The program ends the window; no-close does not hold it back.
    void destroy();
    // False before create, after destroy and after an accepted close request.
    bool exists() const;
    std::string title() const;

    // The picture is shown at the window's top-left corner; where it does not
    // reach, the window is transparent.
    void set_image(const ArgbImage& image);
    ArgbImage image() const;

    void show();  // without taking the focus
    void hide();
    bool visible() const;

    Rect geometry() const;  // on the screen; empty when the window does not exist
    void set_geometry(const Rect& geometry);

    void set_top_most(bool on);
    bool top_most() const;
    // On: a left-button press drags the window until the button is released.
    void set_hit_move(bool on);
    bool hit_move() const;
    // On: close requests from the desktop are refused.
    void set_no_close(bool on);
    bool no_close() const;

    // What the desktop sends: a close request (the user's keyboard shortcut or
    // task switcher), refused while no-close is on, else the window ends; true
    // when it ended. And the end of the desktop session, which switches
    // no-close off so the shutdown can close the window (the session manager's
    // commit request does the same by itself).
    bool request_close();
    void end_session();

    detail::LayeredWindowImpl* impl() const { return impl_.get(); }

  private:
    std::unique_ptr<detail::LayeredWindowImpl> impl_;
};

}  // namespace quarvel::ui

#pragma once
// The program's tray icon: a registered picture, a tip, and events 1 (left button
// released), 2 (left double click), 3 (right button released or menu key).

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/ui_types.h"

namespace quarvel::ui {

namespace detail {
class TrayIconImpl;
}

class TrayIcon {
  public:
    // `picture`: the registered picture the tray shows.
    explicit TrayIcon(std::string_view picture);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    void set_tip(std::string_view tip);
    std::string tip() const;
    void set_handler(std::function<void(int)> handler);

    // false when the desktop has no system tray (nothing is shown then).
    bool show();
    void hide();
    bool shown() const;

    // Raises a tray event as the desktop would (tests, and the Qt bridge).
    void raise_event(int event);

    static bool system_tray_available();

  private:
    std::unique_ptr<detail::TrayIconImpl> impl_;
};

}  // namespace quarvel::ui

#pragma once
// The avatar and nickname window, opened by a click on the main window's avatar: it shows the
// listener's avatar (or a random one), draws random avatars of four kinds from the random-avatar
// service, copies the shown picture, and on confirmation hands nickname and avatar to the main
// window. Every request runs off the window thread; only the newest answer is shown.

#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/continuation.h"
#include "platform/ui/form_window.h"
#include "platform/ui/popup_menu.h"

namespace quarvel {

class ClientMainWindow;

class ProfileWindow {
  public:
    // Builds the window owned by the main window and runs init_profile_window; show() it.
    explicit ProfileWindow(ClientMainWindow& main);
    ~ProfileWindow();
    ProfileWindow(const ProfileWindow&) = delete;
    ProfileWindow& operator=(const ProfileWindow&) = delete;

    ui::FormWindow& form() { return *form_; }
    ui::PopupMenu& copy_menu() { return *copy_menu_; }
    int copy_item() const { return copy_item_; }
    void show();
    void close();
    bool closed() const { return form_->closed(); }

    // The window's handlers.
    void init_profile_window();
    void build_avatar_copy_menu();
    void pick_avatar_kind(int kind);
    void show_another_avatar();
    void apply_profile();
    void close_profile_window();
    void on_avatar_picture_right_click();
    void copy_avatar_picture();

    // Asks the random-avatar service for the kind whose radio is on and hands the picture's
    // address to `done` ("" when no radio is on, which asks nothing, or when the answer has
    // none).
    void fetch_random_avatar(std::function<void(const std::string&)> done);
    // The picture the window shows; "" while it shows none.
    const std::string& chosen_avatar_url() const { return chosen_avatar_url_; }

  private:
    void bind_controls();
    // chosen_avatar_url := the address, and the picture box shows it once fetched.
    void choose(const std::string& url);

    ClientMainWindow& main_;
    runtime::Lifetime lifetime_;
    std::unique_ptr<ui::FormWindow> form_;
    std::unique_ptr<ui::PopupMenu> copy_menu_;
    int copy_item_ = -1;
    std::string chosen_avatar_url_;
    int avatar_request_ = 0;   // the newest request to the service
    int picture_request_ = 0;  // the newest picture asked for the picture box
};

}  // namespace quarvel

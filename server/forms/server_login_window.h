#pragma once
// The account login window, opened over the main window by a click on its avatar: the account
// and password edits with their placeholders, focus and key rules, the login and its result
// line, and once logged in the account's avatar, nickname and the logout button. The login
// itself and its effects on the main window belong to ServerAccount; this window only shows.

#include <memory>
#include <string>

#include "platform/runtime/continuation.h"
#include "platform/ui/form_window.h"

namespace quarvel {

class ServerAccount;
struct LoginResult;

class ServerLoginWindow {
  public:
    // Builds the window owned by the main window and runs init_login_window; show() it.
    explicit ServerLoginWindow(ServerAccount& account);
    ~ServerLoginWindow();
    ServerLoginWindow(const ServerLoginWindow&) = delete;
    ServerLoginWindow& operator=(const ServerLoginWindow&) = delete;

    ui::FormWindow& form() { return *form_; }
    void show();
    bool closed() const { return form_->closed(); }

    // ---- The window's handlers ----
    void init_login_window();
    void close_login_window();
    void cancel_login();
    void on_login_button();
    void logout_music_account();
    // Reads the two edits: a prompt for an empty one, else the login goes out. The password
    // edit is emptied once the login is out.
    void try_login();
    // Focus in (true) and out (false) of the two edits.
    void on_account_edit_focus(bool gained);
    void on_password_edit_focus(bool gained);
    // A key pressed in the two edits (the runtime's key code).
    void on_account_edit_key(int key);
    void on_password_edit_key(int key);

    // ---- What the account tells it ----
    // The end of a login: the result line, and for code "200" the profile in place of the form.
    void show_login_result(const LoginResult& result);
    // The account's avatar arrived (empty bytes: none).
    void show_avatar(const std::string& bytes);

  private:
    void bind_controls();
    // The profile group in place of the login form, showing the account as it stands.
    void show_profile();
    // Empties the password edit; without the focus it shows its placeholder again.
    void clear_password();
    // Moves the focus once the runtime has handled the key that asked for it.
    void focus_later(std::string_view edit);

    ServerAccount& account_;
    runtime::Lifetime lifetime_;
    std::unique_ptr<ui::FormWindow> form_;
    bool password_focused_ = false;
};

// Text colours of the two edits.
inline constexpr std::uint32_t kLoginTypingColour = 0xff6d7794;
inline constexpr std::uint32_t kLoginTabAccountColour = 0xffffffff;
inline constexpr std::uint32_t kLoginPlaceholderColour = 0xff9b9b9b;

}  // namespace quarvel

#include "server/forms/server_login_window.h"

#include "server/core/server_globals.h"
#include "server/forms/server_account_view.h"
#include "server/forms/server_login_form.h"
#include "server/forms/server_login_names.h"
#include "server/forms/server_main_window.h"
#include "server/forms/server_pictures.h"

namespace quarvel {

namespace n = server_login_names;

namespace {

// The runtime hands on the toolkit's key codes.
constexpr int kKeyTab = 0x01000001;
constexpr int kKeyReturn = 0x01000004;
constexpr int kKeyEnter = 0x01000005;

// Where the window opens, from the main window's top-left corner.
constexpr int kOffsetLeft = 179;
constexpr int kOffsetTop = 128;
// Where the profile group stands once the account is logged in.
constexpr int kProfileLeft = 50;

}  // namespace

ServerLoginWindow::ServerLoginWindow(ServerAccount& account)
    : account_(account),
      form_((server_pictures::register_server_pictures(),
             std::make_unique<ui::FormWindow>(server_login_form()))) {
    form_->set_owner(&account_.main().form());
    form_->set_destroy_handler([this] {
        lifetime_.renew();
        account_.on_login_window_destroyed();
    });
    bind_controls();
    init_login_window();
}

ServerLoginWindow::~ServerLoginWindow() {
    lifetime_.renew();
    if (!form_->closed()) {
        // Destroyed without a close (the program ends): nobody is left to tell.
        form_->set_destroy_handler(nullptr);
        form_->close();
    }
}

void ServerLoginWindow::show() {
    form_->restore();
}

void ServerLoginWindow::bind_controls() {
    using ui::EventKind;
    using ui::UiEvent;
    const ui::Binding table[] = {
        {n::kClose, EventKind::Click, [this](const UiEvent&) { close_login_window(); }},
        {n::kCancelButton, EventKind::Click, [this](const UiEvent&) { cancel_login(); }},
        {n::kLoginButton, EventKind::Click, [this](const UiEvent&) { on_login_button(); }},
        {n::kLogoutButton, EventKind::Click, [this](const UiEvent&) { logout_music_account(); }},
        {n::kAccountEdit, EventKind::FocusIn,
         [this](const UiEvent&) { on_account_edit_focus(true); }},
        {n::kAccountEdit, EventKind::FocusOut,
         [this](const UiEvent&) { on_account_edit_focus(false); }},
        {n::kPasswordEdit, EventKind::FocusIn,
         [this](const UiEvent&) { on_password_edit_focus(true); }},
        {n::kPasswordEdit, EventKind::FocusOut,
         [this](const UiEvent&) { on_password_edit_focus(false); }},
        {n::kAccountEdit, EventKind::KeyDown,
         [this](const UiEvent& e) { on_account_edit_key(e.argument); }},
        {n::kPasswordEdit, EventKind::KeyDown,
         [this](const UiEvent& e) { on_password_edit_key(e.argument); }},
    };
    form_->bind(table);
}

void ServerLoginWindow::init_login_window() {
    const ui::Rect form_size = form_->geometry();
    form_->resize(kLoginWindowWidth, form_size.height);
    const ui::Point main_at = account_.main().form().position();
    form_->move(main_at.x + kOffsetLeft, main_at.y + kOffsetTop);
    if (account_.account().state == kAccountLoggedIn) {
        show_profile();
        if (account_.service().view().shown) account_.load_avatar();
    }
}

void ServerLoginWindow::close_login_window() {
    form_->close();
}

void ServerLoginWindow::cancel_login() {
    form_->close();
}

void ServerLoginWindow::on_login_button() {
    try_login();
}

void ServerLoginWindow::logout_music_account() {
    // Closes this window too: nothing of it may be touched after this call.
    account_.logout_music_account();
}

void ServerLoginWindow::try_login() {
    const MusicAccountService::Start start =
        account_.login(form_->edit(n::kAccountEdit).text(), form_->edit(n::kPasswordEdit).text());
    if (!start.prompt.empty()) {
        form_->label(n::kResultLabel).set_text(start.prompt);
        return;
    }
    // The password does not stay on screen (nor in the edit) once it has gone out.
    if (start.sent) clear_password();
}

void ServerLoginWindow::clear_password() {
    ui::Edit password = form_->edit(n::kPasswordEdit);
    if (password_focused_) {
        password.set_text("");
        return;
    }
    password.set_masked(false);
    password.set_text_colour(kLoginPlaceholderColour);
    password.set_text(n::kPasswordPlaceholder);
}

void ServerLoginWindow::on_account_edit_focus(bool gained) {
    ui::Edit account = form_->edit(n::kAccountEdit);
    if (gained) {
        account.set_text_colour(kLoginTypingColour);
        // Also a text typed earlier goes: the operator starts the account afresh.
        account.set_text("");
        return;
    }
    if (account.text().empty()) {
        account.set_text_colour(kLoginPlaceholderColour);
        account.set_text(n::kAccountPlaceholder);
    }
}

void ServerLoginWindow::on_password_edit_focus(bool gained) {
    ui::Edit password = form_->edit(n::kPasswordEdit);
    password_focused_ = gained;
    if (gained) {
        password.set_text_colour(kLoginTypingColour);
        password.set_text("");
        password.set_masked(true);
        return;
    }
    if (password.text().empty()) {
        password.set_masked(false);
        password.set_text_colour(kLoginPlaceholderColour);
        password.set_text(n::kPasswordPlaceholder);
    }
}

void ServerLoginWindow::focus_later(std::string_view edit) {
    // The runtime moves the focus on Tab by itself once the handler returns; this runs after
    // that, so the focus ends where the rule says.
    std::string name(edit);
    runtime::after(0, lifetime_.token(), [this, name] { form_->control(name).set_focus(); });
}

void ServerLoginWindow::on_account_edit_key(int key) {
    if (key != kKeyTab) return;  // Enter in the account edit does nothing
    ui::Edit password = form_->edit(n::kPasswordEdit);
    password.set_text_colour(kLoginTypingColour);
    password.set_text("");
    password.set_masked(true);
    focus_later(n::kPasswordEdit);
}

void ServerLoginWindow::on_password_edit_key(int key) {
    if (key == kKeyTab) {
        ui::Edit account = form_->edit(n::kAccountEdit);
        account.set_text_colour(kLoginTabAccountColour);
        account.set_text("");
        focus_later(n::kAccountEdit);
        return;
    }
    if (key == kKeyReturn || key == kKeyEnter) try_login();
}

void ServerLoginWindow::show_login_result(const LoginResult& result) {
    if (result.outcome.result_line)
        form_->label(n::kResultLabel).set_text(*result.outcome.result_line);
    if (result.code == "200") show_profile();
}

void ServerLoginWindow::show_profile() {
    const AccountView view = account_.service().view();
    if (view.shown) form_->label(n::kNickname).set_text(view.profile_name);
    ui::Control profile = form_->control(n::kProfileGroup);
    profile.move(kProfileLeft, profile.geometry().top);
    form_->control(n::kLoginGroup).set_visible(false);
}

void ServerLoginWindow::show_avatar(const std::string& bytes) {
    ui::Picture avatar = form_->picture(n::kAvatar);
    if (bytes.empty() || !avatar.set_image_bytes(bytes)) avatar.clear_image();
}

}  // namespace quarvel

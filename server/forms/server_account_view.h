#pragma once
// The music account on the main window: a click on the avatar opens the login window; a login
// or logout runs through MusicAccountService and shows on the main window (the avatar through
// the bounded fetch, the nickname in the caption, the member badge) and in the login window
// while it is open, and every listener hears the new 登录状态. The cookie stays in the globals'
// MusicAccount, where playback's stream-address calls take it from.

#include <memory>
#include <string>

#include "base/window_thread.h"
#include "platform/runtime/continuation.h"
#include "platform/runtime/worker_pool.h"
#include "server/core/music_account_service.h"

namespace quarvel {

class Fetcher;
class LinkService;
class ServerLoginWindow;
class ServerMainWindow;

class ServerAccount {
  public:
    // Binds the main window's avatar. The fetcher must outlive this object.
    ServerAccount(ServerMainWindow& main, LinkService& link, Fetcher& fetcher, WindowPoster poster);
    ~ServerAccount();
    ServerAccount(const ServerAccount&) = delete;
    ServerAccount& operator=(const ServerAccount&) = delete;

    ServerMainWindow& main() { return main_; }
    MusicAccountService& service() { return service_; }
    const MusicAccount& account() const;
    // The login window while it is open; null otherwise.
    ServerLoginWindow* login_window() const;

    // Click on the main window's avatar: opens the login window unless the shade lies over the
    // main window (a panel or the login window is open).
    void open_login_window();
    // The login window is being destroyed: the shade goes away.
    void on_login_window_destroyed();
    // Closes the login window when it is open (the main window closes).
    void close_login_window();

    // The login window's login with its two edits' texts: a prompt for an empty edit, or the
    // login goes out (unless one is out already) and its result shows when it comes.
    MusicAccountService::Start login(std::string account_text, std::string password_text);
    // Logs out: the service is told, the main window shows the logged-out account, the
    // listeners hear of it and the login window closes.
    void logout_music_account();

    // Fetches the account's avatar and shows it on the main window and in the login window.
    void load_avatar();

  private:
    void on_login_result(const LoginResult& result);
    void show_logged_out();
    void broadcast_login_state();

    ServerMainWindow& main_;
    LinkService& link_;
    Fetcher& fetcher_;
    runtime::Lifetime lifetime_;
    runtime::WorkerPool workers_;
    MusicAccountService service_;
    std::unique_ptr<ServerLoginWindow> login_window_;
    int avatar_request_ = 0;  // the newest avatar asked for; older answers are dropped
    // What the listeners last heard in 登录状态 (the join sequence tells newcomers the rest).
    std::string announced_state_;
    std::string announced_vip_type_;
};

}  // namespace quarvel

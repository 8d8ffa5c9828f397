#pragma once
// The music account on the window thread: a login or logout runs its request on a worker and
// comes back as a guarded continuation, so the window never waits on the music web service.

#include <functional>
#include <string>

#include "platform/runtime/continuation.h"
#include "server/core/account_login.h"

namespace quarvel {

struct MusicAccount;
struct MusicHost;
namespace runtime {
class WorkerPool;
}

// The end of one login, as the login window shows it.
struct LoginResult {
    std::string code;      // "" when no answer came back or it did not parse
    LoginOutcome outcome;  // the result line and the state the code gave
    AccountView view;      // how the account now shows; counts for code "200" only
};

class MusicAccountService {
  public:
    // `account` is the server's one account; it must outlive the service.
    MusicAccountService(MusicAccount& account, runtime::WorkerPool& workers);
    MusicAccountService(const MusicAccountService&) = delete;
    MusicAccountService& operator=(const MusicAccountService&) = delete;

    struct Start {
        bool sent = false;   // the request is out; `done` will run
        std::string prompt;  // the prompt line for an empty edit (nothing was sent)
    };
    // try_login with the two edits' texts. With an edit empty: its prompt, nothing sent. While
    // a login is out already: nothing (sent false, no prompt). Otherwise the request goes out
    // and `done` runs on the window thread with its result, after the account took the answer,
    // unless a logout or the service's end comes first.
    Start try_login(const MusicHost& host, std::string account_text, std::string password_text,
                    std::function<void(const LoginResult&)> done);

    // Logs out at once (state "未登录", the cookie forgotten, a login still out dropped) and
    // tells the service with the old cookie on a worker.
    void logout(const MusicHost& host);

    bool logging_in() const { return logging_in_; }
    const MusicAccount& account() const { return account_; }
    // How the account shows while logged in (the login window opened again).
    AccountView view() const;

  private:
    MusicAccount& account_;
    runtime::WorkerPool& workers_;
    bool logging_in_ = false;
    runtime::Lifetime lifetime_;
};

}  // namespace quarvel

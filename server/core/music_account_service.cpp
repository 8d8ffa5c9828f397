#include "server/core/music_account_service.h"

#include <openssl/crypto.h>

#include <memory>

#include "platform/runtime/worker_pool.h"
#include "server/core/server_globals.h"
#include "toolkit/music/music_host.h"

namespace quarvel {

namespace {

// The password and the cookie travel to a worker in one of these and are wiped with it.
struct Wiped {
    std::string text;
    explicit Wiped(std::string t) : text(std::move(t)) {}
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;
    ~Wiped() { OPENSSL_cleanse(text.data(), text.size()); }
};

std::shared_ptr<Wiped> take_wiped(std::string& text) {
    auto held = std::make_shared<Wiped>(std::move(text));
    OPENSSL_cleanse(text.data(), text.capacity());
    text.clear();
    return held;
}

}  // namespace

MusicAccountService::MusicAccountService(MusicAccount& account, runtime::WorkerPool& workers)
    : account_(account), workers_(workers) {}

MusicAccountService::Start MusicAccountService::try_login(
    const MusicHost& host, std::string account_text, std::string password_text,
    std::function<void(const LoginResult&)> done) {
    Start start;
    const std::string_view prompt = login_prompt(account_text, password_text);
    if (!prompt.empty()) {
        start.prompt = std::string(prompt);
        OPENSSL_cleanse(password_text.data(), password_text.size());
        return start;
    }
    if (logging_in_) {
        OPENSSL_cleanse(password_text.data(), password_text.size());
        return start;
    }
    logging_in_ = true;
    start.sent = true;
    auto password = take_wiped(password_text);
    workers_.run(
        lifetime_.token(),
        [host, account = std::move(account_text), password] {
            return login_music_account(host, account, password->text);
        },
        [this, done = std::move(done)](LoginAnswer answer) {
            logging_in_ = false;
            LoginResult result;
            result.code = apply_login_answer(account_, answer);
            OPENSSL_cleanse(answer.cookie.data(), answer.cookie.size());
            result.outcome = login_outcome(result.code);
            if (result.outcome.state) account_.state = *result.outcome.state;
            if (result.code == "200") result.view = view();
            if (done) done(result);
        });
    return start;
}

void MusicAccountService::logout(const MusicHost& host) {
    // A login answer still on its way must not log the account back in.
    lifetime_.renew();
    logging_in_ = false;
    std::string old_cookie = account_.cookie;
    forget_login(account_);
    auto cookie = take_wiped(old_cookie);
    // The answer is not read; a token nobody holds keeps its continuation from running at all.
    workers_.run(
        runtime::LifeToken{},
        [host, cookie] {
            logout_music_account(host, cookie->text);
            return 0;
        },
        [](int) {});
}

AccountView MusicAccountService::view() const {
    return account_view(account_.vip_type, account_.nickname);
}

}  // namespace quarvel

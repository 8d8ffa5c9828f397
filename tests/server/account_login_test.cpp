// The music account's login and logout against a local stand-in for the music web service,
// and the tables that decide what a login shows.
#include "server/core/account_login.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/runtime/worker_pool.h"
#include "server/core/music_account_service.h"
#include "server/core/server_globals.h"
#include "tests/fakes/fake_http_server.h"
#include "tests/fakes/window_queue.h"
#include "toolkit/music/music_answer.h"
#include "toolkit/music/music_host.h"

namespace quarvel {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;

// A cookie text holding two cookies with their attributes. The login answer carries it, and logout
// is expected to send it back verbatim.
constexpr const char* kCookie =
    "MUSIC_U=00A1B2C3D4E5F6; Max-Age=1296000; Expires=Tue, 10 May 2022 04:05:06 GMT; Path=/;;"
    "__csrf=9f8e7d6c5b4a; Max-Age=1296010; Path=/;";

// vip_type is placed unquoted, as a number, in both account and profile, while the nickname goes
// inside a string. The cookie member holds kCookie.
std::string success_answer(const std::string& vip_type, const std::string& nickname) {
    return R"({"loginType":1,"code":200,"account":{"id":1001,"userName":"1_13800000000",)"
           R"("vipType":)" +
           vip_type + R"(},"profile":{"nickname":")" + nickname +
           R"(","avatarUrl":"http://p1.music.example/avatar.jpg","vipType":)" + vip_type +
           R"(},"cookie":")" + kCookie + R"("})";
}

TEST(LoginRules, PromptsForEmptyEditsAndSendsOnlyWhenBothHoldText) {
    // login_prompt names whichever of account and password is empty, or both of them, and returns
    // "" only when both hold text.
    EXPECT_EQ(login_prompt("", ""), "请输入账号密码");
    EXPECT_EQ(login_prompt("13800000000", ""), "请输入密码");
    EXPECT_EQ(login_prompt("", "secret"), "请输入账号");
    EXPECT_EQ(login_prompt("13800000000", "secret"), "");
    // The placeholders are real texts of the edits.
    EXPECT_EQ(login_prompt("请输入账号", "请输入密码"), "");
}

// Codes 200, 400, 501 and 502 each give a result line and a state: 200 gives the logged-in state
// and the others the logged-out one. Any other code, and an empty one, leaves both unset.
TEST(LoginRules, TheCodeDecidesTheLineAndTheState) {
    struct Case {
        const char* code;
        std::optional<std::string> line;
        std::optional<std::string> state;
    };
    const Case cases[] = {
        {"200", "登录成功,请关闭窗口", "已登录"}, {"400", "输入错误", "未登录"},
        {"501", "账号不存在", "未登录"},          {"502", "密码错误", "未登录"},
        {"503", std::nullopt, std::nullopt},      {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const LoginOutcome outcome = login_outcome(c.code);
        EXPECT_EQ(outcome.result_line, c.line) << c.code;
        EXPECT_EQ(outcome.state, c.state) << c.code;
    }
}

// account_view shows a profile only for vip type "0" or "11". "11" adds the member prefix and the
// badge to the profile name but leaves the main caption plain. Any other text, a quoted "11"
// included, is not shown.
TEST(LoginRules, AMemberShowsThePrefixInTheLoginWindowAndTheBadgeOnly) {
    const AccountView ordinary = account_view("0", "小明");
    EXPECT_TRUE(ordinary.shown);
    EXPECT_EQ(ordinary.profile_name, "小明");
    EXPECT_EQ(ordinary.main_caption, "小明");
    EXPECT_FALSE(ordinary.vip_badge);

    const AccountView member = account_view("11", "小明");
    EXPECT_TRUE(member.shown);
    EXPECT_EQ(member.profile_name, "【VIP】小明");
    EXPECT_EQ(member.main_caption, "小明");
    EXPECT_TRUE(member.vip_badge);

    for (const char* other : {"1", "10", "", "\"11\""}) {
        const AccountView view = account_view(other, "小明");
        EXPECT_FALSE(view.shown) << other;
        EXPECT_FALSE(view.vip_badge) << other;
    }
}

TEST(LoginRequest, HashesTheGbkPasswordAndEncodesTheAccount) {
    // password_md5_hex gives the hash as lower-case hex. build_login_url appends /login/cellphone
    // and percent-encodes the account, so its space, '&', '=' and '#' cannot add query parameters.
    // The hash and the timestamp go in as given.
    EXPECT_EQ(password_md5_hex("123456"), "e14fcd72fc01736928c70c08a0328de5");
    EXPECT_EQ(password_md5_hex("密码abc"), "a781dd1ca8cce42766a9e82d8d89a0d7");
    EXPECT_EQ(build_login_url("http://127.0.0.1:3000", "138 0000&admin=1#",
                              "e14fcd72fc01736928c70c08a0328de5", "1651118706005"),
              "http://127.0.0.1:3000/login/cellphone?phone=138%200000%26admin%3D1%23"
              "&md5_password=e14fcd72fc01736928c70c08a0328de5&timestamp=1651118706005");
}

// code comes back as text, and missing members come back as "".
TEST(LoginAnswerReading, TakesEveryMemberAndEmptyForMissingOnes) {
    LoginAnswer full = read_login_answer(success_answer("11", "小明"));
    EXPECT_TRUE(full.parsed);
    EXPECT_EQ(full.code, "200");
    EXPECT_EQ(full.cookie, kCookie);
    EXPECT_EQ(full.vip_type, "11");
    EXPECT_EQ(full.nickname, "小明");
    EXPECT_EQ(full.avatar_url, "http://p1.music.example/avatar.jpg");

    LoginAnswer refused = read_login_answer(R"({"msg":"密码错误","code":502})");
    EXPECT_TRUE(refused.parsed);
    EXPECT_EQ(refused.code, "502");
    EXPECT_EQ(refused.cookie, "");
    EXPECT_EQ(refused.vip_type, "");
    EXPECT_EQ(refused.nickname, "");

    // Empty text, HTML, "null" and cut-off JSON all give parsed false and an empty code.
    for (const char* unreadable : {"", "<html>502 Bad Gateway</html>", "null", "{\"code\":"}) {
        EXPECT_FALSE(read_login_answer(unreadable).parsed) << unreadable;
        EXPECT_EQ(read_login_answer(unreadable).code, "");
    }
}

// apply_login_answer returns the code. An unparsed answer leaves the account as it is and returns
// "". A parsed one overwrites cookie, vip type, nickname and avatar, using "" for any that are
// missing.
TEST(LoginAnswerReading, EveryParsedAnswerReplacesTheAccountFieldsButNoOtherDoes) {
    MusicAccount account;
    account.cookie = "old cookie";
    account.vip_type = "11";
    account.nickname = "old name";
    account.avatar_url = "http://old/avatar.jpg";

    EXPECT_EQ(apply_login_answer(account, read_login_answer("not json")), "");
    EXPECT_EQ(account.cookie, "old cookie");
    EXPECT_EQ(account.nickname, "old name");

    EXPECT_EQ(apply_login_answer(account, read_login_answer(R"({"code":502})")), "502");
    EXPECT_EQ(account.cookie, "") << "a refused login empties the cookie";
    EXPECT_EQ(account.vip_type, "");
    EXPECT_EQ(account.nickname, "");
    EXPECT_EQ(account.avatar_url, "");
}

// The fixture holds a local fake music server whose address is parsed into host_, and a window
// queue that receives the worker pool's results. Member order matters, because workers_ is built
// from window_ and service_ from account_ and workers_.
class AccountService : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(music_.ok());
        ASSERT_TRUE(parse_music_host(music_.host_port(), host_));
        // A logout answer is served in every test, so any logout request gets a reply.
        music_.serve("/logout", FakeResponse::text(R"({"code":200})", "application/json"));
    }

    // Logs in and waits for the result on the window thread.
    LoginResult login(const std::string& account, const std::string& password) {
        LoginResult result;
        bool done = false;
        // try_login returns at once with sent. The callback arrives through the window queue, so
        // run_until pumps that queue until done is set.
        const auto start = service_.try_login(host_, account, password, [&](const LoginResult& r) {
            result = r;
            done = true;
        });
        EXPECT_TRUE(start.sent);
        EXPECT_TRUE(window_.run_until([&] { return done; }));
        return result;
    }

    // Polls busy() up to 20000 times, 1 ms apart, and then runs whatever the workers posted to the
    // window.
    void drain_workers() {
        for (int i = 0; i < 20000 && workers_.busy() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(workers_.busy(), 0);
        window_.run_pending();
    }

    FakeHttpServer music_;
    MusicHost host_;
    testing::WindowQueue window_;
    runtime::WorkerPool workers_{window_.poster()};
    MusicAccount account_;
    MusicAccountService service_{account_, workers_};
};

TEST_F(AccountService, AnOrdinaryAccountLogsIn) {
    music_.serve("/login/cellphone", FakeResponse::text(success_answer("0", "小明")));
    const LoginResult result = login("13800000000", "123456");
    // After a 200 answer, the account takes its state, cookie, vip type, nickname and avatar from
    // the answer. The request is a POST whose query carries the phone, the password hash and a
    // timestamp of at least 13 digits.
    EXPECT_EQ(result.code, "200");
    EXPECT_EQ(result.outcome.result_line, "登录成功,请关闭窗口");
    EXPECT_TRUE(result.view.shown);
    EXPECT_EQ(result.view.profile_name, "小明");
    EXPECT_FALSE(result.view.vip_badge);
    EXPECT_EQ(account_.state, "已登录");
    EXPECT_EQ(account_.cookie, kCookie);
    EXPECT_EQ(account_.vip_type, "0");
    EXPECT_EQ(account_.nickname, "小明");
    EXPECT_EQ(account_.avatar_url, "http://p1.music.example/avatar.jpg");

    const FakeRequest sent = music_.last_request();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/login/cellphone");
    EXPECT_EQ(sent.query_value("phone"), "13800000000");
    EXPECT_EQ(sent.query_value("md5_password"), "e14fcd72fc01736928c70c08a0328de5");
    const std::string stamp = sent.query_value("timestamp");
    EXPECT_GE(stamp.size(), 13u);
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(sent.query.find("123456&"), std::string::npos) << "the password never travels";
}

// The answer is padded with spaces to exactly kMaxMusicAnswerBytes and then to one byte more. The
// first still logs in, while the second counts as no answer and leaves the account logged out.
TEST_F(AccountService, AnAnswerBeyondTheMusicServicesBoundIsNoAnswer) {
    const std::string answer = success_answer("0", "小明");
    for (std::size_t size : {kMaxMusicAnswerBytes, kMaxMusicAnswerBytes + 1}) {
        // Blanks after the JSON: the same answer, larger.
        music_.serve("/login/cellphone",
                     FakeResponse::text(answer + std::string(size - answer.size(), ' ')));
        // The account is reset on each pass, so a login from the pass before cannot satisfy the
        // state check.
        account_ = MusicAccount{};
        login("13800000000", "123456");
        EXPECT_EQ(account_.state, size <= kMaxMusicAnswerBytes ? "已登录" : "未登录") << size;
    }
}

TEST_F(AccountService, AMemberLogsInWithTheBadge) {
    music_.serve("/login/cellphone", FakeResponse::text(success_answer("11", "小红")));
    const LoginResult result = login("13800000001", "pw");
    EXPECT_EQ(result.view.profile_name, "【VIP】小红");
    EXPECT_EQ(result.view.main_caption, "小红");
    EXPECT_TRUE(result.view.vip_badge);
    EXPECT_EQ(account_.vip_type, "11");
    // service_.view() still holds the last view after the callback has run.
    EXPECT_EQ(service_.view().profile_name, "【VIP】小红") << "the window opened again shows it";
}

TEST_F(AccountService, ARefusedLoginShowsItsLineAndLeavesTheAccountLoggedOut) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"code":502,"msg":"密码错误"})", "密码错误"},
        {R"({"code":501,"msg":"账号不存在"})", "账号不存在"},
        {R"({"code":400,"msg":"参数错误"})", "输入错误"},
    };
    // Each refusal arrives with HTTP status 200. It sets its line, the logged-out state and an
    // empty cookie, even though the account held a cookie and was logged in before. For 400 the
    // line differs from msg, so the line comes from the code.
    for (const auto& [answer, line] : cases) {
        account_.cookie = "left from before";
        account_.state = "已登录";
        music_.serve("/login/cellphone", FakeResponse::text(answer, "application/json", 200));
        const LoginResult result = login("13800000000", "wrong");
        EXPECT_EQ(result.outcome.result_line, line);
        EXPECT_EQ(account_.state, "未登录");
        EXPECT_EQ(account_.cookie, "");
    }
}

TEST_F(AccountService, NoUsableAnswerChangesNothing) {
    account_.cookie = "kept";
    account_.vip_type = "11";
    // Neither an HTML error page nor, after stop(), a server that is gone gives a code or a result
    // line. Cookie and vip type are kept, and the state stays at its default.
    music_.serve("/login/cellphone",
                 FakeResponse::text("<html>bad gateway</html>", "text/html", 502));
    LoginResult result = login("13800000000", "pw");
    EXPECT_EQ(result.code, "");
    EXPECT_FALSE(result.outcome.result_line);
    EXPECT_EQ(account_.cookie, "kept");
    EXPECT_EQ(account_.vip_type, "11");
    EXPECT_EQ(account_.state, "未登录");

    music_.stop();
    result = login("13800000000", "pw");
    EXPECT_EQ(result.code, "");
    EXPECT_EQ(account_.cookie, "kept");
}

// With an empty password, try_login returns the prompt without sending anything. Even after the
// workers drain, the callback has not run and the server has seen no request.
TEST_F(AccountService, AnEmptyEditIsPromptedAndNothingIsSent) {
    bool done = false;
    const auto start =
        service_.try_login(host_, "13800000000", "", [&](const LoginResult&) { done = true; });
    EXPECT_FALSE(start.sent);
    EXPECT_EQ(start.prompt, "请输入密码");
    drain_workers();
    EXPECT_FALSE(done);
    EXPECT_EQ(music_.request_count(), 0u);
}

// logout changes the state and the cookie at once but keeps vip type and nickname. The POST to
// /logout is made later by a worker, with the old cookie in the Cookie header and not in the
// query.
TEST_F(AccountService, LogoutEndsTheSessionAtTheServiceAndForgetsTheCookie) {
    music_.serve("/login/cellphone", FakeResponse::text(success_answer("11", "小明")));
    login("13800000000", "123456");
    service_.logout(host_);
    // Logged out at once, before the service has answered.
    EXPECT_EQ(account_.state, "未登录");
    EXPECT_EQ(account_.cookie, "");
    EXPECT_EQ(account_.vip_type, "11") << "logout keeps the member type";
    EXPECT_EQ(account_.nickname, "小明");
    drain_workers();
    const FakeRequest sent = music_.last_request();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/logout");
    EXPECT_EQ(sent.header("Cookie"), kCookie);
    EXPECT_EQ(sent.query.find("MUSIC_U"), std::string::npos);
}

// The answer is delayed by 200 ms, so logging_in() is true and a second try_login is refused. A
// logout while the login is still out drops its late answer: the callback never runs, and the
// account stays logged out with no cookie.
TEST_F(AccountService, ALoginStillOutWhenLoggingOutIsDropped) {
    FakeResponse slow = FakeResponse::text(success_answer("0", "小明"));
    slow.delay = std::chrono::milliseconds(200);
    music_.serve("/login/cellphone", slow);
    bool done = false;
    ASSERT_TRUE(
        service_.try_login(host_, "13800000000", "pw", [&](const LoginResult&) { done = true; })
            .sent);
    EXPECT_TRUE(service_.logging_in());
    EXPECT_FALSE(
        service_.try_login(host_, "13800000000", "pw", [&](const LoginResult&) { done = true; })
            .sent)
        << "one login at a time";
    service_.logout(host_);
    drain_workers();
    EXPECT_FALSE(done);
    EXPECT_EQ(account_.state, "未登录");
    EXPECT_EQ(account_.cookie, "");
}

}  // namespace
}  // namespace quarvel

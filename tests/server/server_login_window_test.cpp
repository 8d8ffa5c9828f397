// The account login window over the main window: its form, how it opens and closes with the
// shade, the login answers and what each shows in both windows, the placeholders, focus and key
// rules, logout, what listeners hear, and the cookie going on to playback's stream-address
// calls. A real LinkServer on 127.0.0.1 with bare-socket clients and the fake music service,
// which also answers the login, the logout and the avatar picture.
#include "server/forms/server_login_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/test_hooks.h"
#include "server/core/account_login.h"
#include "server/forms/server_account_view.h"
#include "server/forms/server_link_view.h"
#include "server/forms/server_login_names.h"
#include "server/forms/server_main_names.h"
#include "server/forms/server_playback_view.h"
#include "tests/fakes/fake_speech_service.h"
#include "tests/fakes/png_bytes.h"
#include "tests/fakes/temp_dir.h"
#include "tests/server/playback_fixture.h"
#include "tests/server/server_window_fixture.h"
#include "toolkit/fetch/fetcher.h"
#include "toolkit/link/link_catalogue.h"

namespace quarvel {
namespace {

namespace lw = server_login_names;
namespace sm = server_names;
namespace n = link_name;
using testing::RawClient;
using ui::ControlKind;
using ui::EventKind;

// The cookie every success answer hands back. Tests check that it reaches the account globals and
// playback's stream-address query unchanged, and that neither its MUSIC_U name nor its __csrf
// value ever shows in the log.
constexpr const char* kCookie = "MUSIC_U=00A1B2C3D4E5F6; Path=/;;__csrf=9f8e7d6c5b4a; Path=/;";
// Key codes passed as a KeyDown event's argument. Tab moves between the two edits, and Return and
// Enter send a login, but only from the password edit.
constexpr int kKeyTab = 0x01000001;
constexpr int kKeyReturn = 0x01000004;
constexpr int kKeyEnter = 0x01000005;

// Opens the server's main window over the playback fixture and routes the fake music service's
// avatar, login and logout paths. It counts login and logout calls, so a test can prove that a
// request did or did not go out.
class LoginWindowTest : public testing::ServerWindowFixture<testing::PlaybackFixture> {
  protected:
    LoginWindowTest() {
        // The tray is switched off before the window opens and put back to its default (nullopt)
        // in the destructor, so every test runs the same way on any machine.
        ui::test_hooks::set_system_tray_available(false);
        open_window();
        // account_ is a plain pointer into app_. The destructor nulls it after close_program, so
        // nothing reaches the account once the program is gone.
        account_ = &app_->account();

        avatar_ = testing::png_bytes(12, 12, QColor::fromRgba(0xffd94f70));
        // This is the avatarUrl of every success answer. A successful login then waits for this
        // picture to load into the main window.
        music_.route("/avatar/a.png", [this](const fakes::FakeRequest&) {
            return fakes::FakeResponse::bytes(avatar_, "image/png");
        });
        // The answer is read under answer_mutex_ because the fake service answers on its own
        // thread while the test thread may swap it through answer_with. The counter is atomic for
        // the same reason.
        music_.route("/login/cellphone", [this](const fakes::FakeRequest&) {
            ++logins_;
            std::lock_guard lock(answer_mutex_);
            return fakes::FakeResponse::text(login_answer_, "application/json");
        });
        music_.route("/logout", [this](const fakes::FakeRequest&) {
            ++logouts_;
            return fakes::FakeResponse::text(R"({"code":200})", "application/json");
        });
    }
    ~LoginWindowTest() override {
        close_program();
        account_ = nullptr;
        ui::test_hooks::set_system_tray_available(std::nullopt);
    }

    // Sets the body for the next login answers. It is guarded by the same mutex the route reads it
    // under.
    void answer_with(std::string json) {
        std::lock_guard lock(answer_mutex_);
        login_answer_ = std::move(json);
    }
    // Builds a code-200 answer. vip_type is spliced in bare as a JSON number: these tests use "0"
    // for an ordinary account and "11" for a member. The avatar URL points back at the fake
    // service's own route.
    std::string success(const std::string& vip_type, const std::string& nickname) {
        return R"({"code":200,"account":{"id":1,"vipType":)" + vip_type +
               R"(},"profile":{"nickname":")" + nickname + R"(","avatarUrl":")" +
               music_.url("/avatar/a.png") + R"("},"cookie":")" + kCookie + R"("})";
    }

    ui::FormWindow& main() { return window_->form(); }
    ui::FormWindow& login() { return account_->login_window()->form(); }
    // Fires a UI event at a form as the operator would. argument carries the key code for KeyDown
    // or the new value for Changed, and is 0 otherwise.
    static void raise(ui::FormWindow& form, EventKind kind, std::string_view control,
                      int argument = 0) {
        form.raise(
            ui::UiEvent{.kind = kind, .control = std::string(control), .argument = argument});
    }
    // What the operator does: a click on the main window's avatar.
    ServerLoginWindow* open_login() {
        // Returns whatever window the account holds afterwards. That is the same window if one was
        // already open, and null if a shade blocked the click.
        raise(main(), EventKind::Click, sm::kAccountAvatar);
        return account_->login_window();
    }
    // Types both edits and clicks 登录; waits for the answer and, after a success, the avatar.
    void log_in_with(const std::string& account, const std::string& password) {
        login().edit(lw::kAccountEdit).set_text(account);
        login().edit(lw::kPasswordEdit).set_text(password);
        raise(login(), EventKind::Click, lw::kLoginButton);
        // The wait ends once the service stops logging in, whatever the answer. Only a success
        // shown in the view also waits for the main avatar, so failing cases never block on a
        // picture that will not come.
        ASSERT_TRUE(wait([this] { return !account_->service().logging_in(); }));
        if (globals_.account.state == kAccountLoggedIn && account_->service().view().shown) {
            ASSERT_TRUE(wait([this] { return main().picture(sm::kAccountAvatar).has_image(); }));
        }
    }
    void log_in(const std::string& vip_type, const std::string& nickname) {
        answer_with(success(vip_type, nickname));
        // Opens the window only when none is up, so log_in works both from a fresh fixture and
        // after a test has already opened it.
        if (!account_->login_window()) {
            ASSERT_NE(open_login(), nullptr);
        }
        log_in_with("13800000000", "123456");
    }
    // A pass of the clocks: continuations at 0 ms run.
    void pass() {
        // Advancing the test clocks by 1 ms and stepping lets work queued at 0 ms run, such as the
        // teardown of a closed window, before the test goes on.
        runtime::test_hooks::advance_clocks(1);
        step();
    }
    // The main window's log box text, which tests search for secrets that must never be written.
    std::string log_text() { return main().edit(sm::kLogBox).text(); }

    ServerAccount* account_ = nullptr;
    std::string avatar_;
    std::mutex answer_mutex_;
    std::string login_answer_;
    std::atomic<int> logins_{0};
    std::atomic<int> logouts_{0};
};

// ---- The form ------------------------------------------------------------------------------

TEST_F(LoginWindowTest, TheFormHasItsControlsAndOpensBesideTheMainWindowWithTheLoginFormAlone) {
    // One row per control: its name, its kind, its parent (empty for the form itself), its
    // geometry relative to that parent, and its starting text.
    struct Expected {
        std::string_view name;
        ControlKind kind;
        std::string_view parent;
        ui::Rect rect;
        std::string_view text;
    };
    const Expected expected[] = {
        {lw::kTitle, ControlKind::Label, "", {21, 8, 152, 40}, "音乐账号登录"},
        {lw::kClose, ControlKind::SuperButton, "", {303, 12, 16, 16}, ""},
        {lw::kLoginGroup, ControlKind::GroupBox, "", {40, 40, 256, 200}, ""},
        {lw::kAccountEdit, ControlKind::Edit, lw::kLoginGroup, {8, 25, 232, 40}, "请输入账号"},
        {lw::kPasswordEdit, ControlKind::Edit, lw::kLoginGroup, {8, 72, 232, 40}, "请输入密码"},
        {lw::kLoginButton, ControlKind::SuperButton, lw::kLoginGroup, {8, 122, 106, 36}, "登录"},
        {lw::kCancelButton, ControlKind::SuperButton, lw::kLoginGroup, {132, 122, 106, 36}, "取消"},
        {lw::kResultLabel, ControlKind::Label, lw::kLoginGroup, {12, 159, 224, 32}, ""},
        {lw::kProfileGroup, ControlKind::GroupBox, "", {362, 40, 248, 184}, ""},
        {lw::kAvatar, ControlKind::Picture, lw::kProfileGroup, {16, 38, 78, 78}, ""},
        {lw::kNickname, ControlKind::Label, lw::kProfileGroup, {5, 120, 102, 40}, ""},
        {lw::kLogoutButton,
         ControlKind::SuperButton,
         lw::kProfileGroup,
         {120, 63, 106, 36},
         "退出登录"},
    };
    // The main window is moved first, so the login window's offset is checked against a known
    // position rather than a default one.
    main().move(100, 80);
    ASSERT_NE(open_login(), nullptr);
    ui::FormWindow& f = login();
    // The count check makes the table complete. A control added to the form without a row here
    // fails the test.
    EXPECT_EQ(f.control_names().size(), std::size(expected));
    for (const Expected& e : expected) {
        SCOPED_TRACE(std::string(e.name));
        ui::Control c = f.control(e.name);
        ASSERT_TRUE(c.valid());
        EXPECT_EQ(c.kind(), e.kind);
        EXPECT_EQ(c.parent_name(), e.parent);
        EXPECT_EQ(c.geometry(), e.rect);
        EXPECT_EQ(c.text(), e.text);
        // Both groups report visible at first. The profile group sits at left 362, past the form's
        // 332-pixel width, so only the login form can be seen.
        EXPECT_TRUE(c.visible());
    }
    EXPECT_FALSE(f.edit(lw::kPasswordEdit).masked()) << "the placeholder shows as text";
    const ui::Rect at = f.geometry();
    EXPECT_EQ(at.width, 332);
    EXPECT_EQ(at.height, 258);
    // Worked example: with the main window at (100, 80), the login window's top-left corner lands
    // at (279, 208).
    EXPECT_EQ(at.left, main().position().x + 179);
    EXPECT_EQ(at.top, main().position().y + 128);
    for (std::string_view button :
         {lw::kClose, lw::kCancelButton, lw::kLoginButton, lw::kLogoutButton}) {
        // Exactly one handler per button and per edit event, so one click or key cannot run its
        // action twice.
        EXPECT_EQ(f.binding_count(button, EventKind::Click), 1) << button;
    }
    for (std::string_view edit : {lw::kAccountEdit, lw::kPasswordEdit}) {
        for (EventKind kind : {EventKind::FocusIn, EventKind::FocusOut, EventKind::KeyDown}) {
            EXPECT_EQ(f.binding_count(edit, kind), 1) << edit;
        }
    }
}

TEST_F(LoginWindowTest, TheAvatarOpensItOnceWithTheShadeAndItsButtonsCloseIt) {
    // Each closer gets its own fresh window. Both the close mark and 取消 must remove the window and
    // lower the shade.
    for (std::string_view closer : {lw::kClose, lw::kCancelButton}) {
        SCOPED_TRACE(std::string(closer));
        ServerLoginWindow* first = open_login();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(main().control(sm::kShade).visible());
        EXPECT_EQ(open_login(), first) << "while the shade is up, the avatar does nothing";

        raise(login(), EventKind::Click, closer);
        EXPECT_EQ(account_->login_window(), nullptr);
        EXPECT_FALSE(main().control(sm::kShade).visible());
        // Lets the deferred teardown of the closed window run before the next round opens a new
        // one.
        pass();
    }
    // A panel's shade also keeps the avatar from opening it.
    window_->toggle_panel(sm::kUserPanel);
    // While the user panel is open its shade is up, so the avatar click leaves login_window null.
    // Toggling the panel off again lets the window open.
    EXPECT_EQ(open_login(), nullptr);
    window_->toggle_panel(sm::kUserPanel);
    EXPECT_NE(open_login(), nullptr);
}

// ---- Logging in ----------------------------------------------------------------------------

TEST_F(LoginWindowTest, AnOrdinaryAccountShowsItsNameAndAvatarInBothWindows) {
    // The server starts and alice joins before the login, so the test covers a login reaching
    // listeners who are already connected.
    start();
    RawClient& alice = join("alice");
    log_in("0", "小明");
    ui::FormWindow& f = login();
    EXPECT_EQ(f.label(lw::kResultLabel).text(), "登录成功,请关闭窗口");
    EXPECT_FALSE(f.control(lw::kLoginGroup).visible());
    // After a success the login group hides and the profile group moves from left 362 to 50, into
    // the form's visible area.
    EXPECT_EQ(f.control(lw::kProfileGroup).geometry(), (ui::Rect{50, 40, 248, 184}));
    EXPECT_EQ(f.label(lw::kNickname).text(), "小明");
    EXPECT_TRUE(f.picture(lw::kAvatar).has_image());
    EXPECT_EQ(main().label(sm::kAccountCaption).text(), "小明");
    EXPECT_TRUE(main().picture(sm::kAccountAvatar).has_image());
    // vipType 0 leaves the badge hidden.
    EXPECT_FALSE(main().control(sm::kVipBadge).visible());
    EXPECT_EQ(globals_.account.state, "已登录");
    EXPECT_EQ(globals_.account.cookie, kCookie);
    EXPECT_EQ(window_->control_tip_text(sm::kAccountAvatar), "点击查看");

    // Listeners who joined before the login hear of it.
    settle(alice);
    // The login-state message carries the state text and the vipType as the answer gave it.
    EXPECT_EQ(link_payload_fields(alice.last(n::kLoginState)),
              (std::vector<std::string>{"已登录", "0"}));
}

TEST_F(LoginWindowTest, AMemberShowsTheVipPrefixInTheWindowAndTheBadgeOnTheMainWindow) {
    start();
    RawClient& alice = join("alice");
    log_in("11", "小红");
    // For a member, only the login window adds the prefix; the main caption keeps the bare
    // nickname.
    EXPECT_EQ(login().label(lw::kNickname).text(), "【VIP】小红");
    EXPECT_EQ(main().label(sm::kAccountCaption).text(), "小红");
    EXPECT_TRUE(main().control(sm::kVipBadge).visible());
    settle(alice);
    EXPECT_EQ(link_payload_fields(alice.last(n::kLoginState)),
              (std::vector<std::string>{"已登录", "11"}));
    // A newcomer hears it in its join sequence.
    RawClient& bob = join("bob");
    // bob joins after the login, so the login state he holds came from his join sequence, not from
    // a broadcast.
    EXPECT_EQ(link_payload_fields(bob.last(n::kLoginState)),
              (std::vector<std::string>{"已登录", "11"}));
}

TEST_F(LoginWindowTest, ARefusedOrUnreadableAnswerShowsItsLineAndLeavesTheMainWindowAlone) {
    struct Case {
        std::string answer;
        std::string line;  // the result line afterwards
        std::string state;
    };
    // Each known code maps to a line. The bare {"code":502} in the focus test also gives 密码错误, so
    // that line comes from the code itself and not from msg.
    const Case cases[] = {
        {R"({"code":502,"msg":"密码错误"})", "密码错误", "未登录"},
        {R"({"code":501})", "账号不存在", "未登录"},
        {R"({"code":400})", "输入错误", "未登录"},
        // Codes the table does not know and answers that are no JSON change no line.
        {R"({"code":503})", "earlier line", "未登录"},
        {"<html>bad gateway</html>", "earlier line", "未登录"},
    };
    ASSERT_NE(open_login(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The label is seeded before each case. An answer that writes no line leaves this text,
        // which is how the last two cases show that they change nothing.
        login().label(lw::kResultLabel).set_text("earlier line");
        answer_with(c.answer);
        log_in_with("13800000000", "wrong");
        EXPECT_EQ(login().label(lw::kResultLabel).text(), c.line);
        EXPECT_EQ(globals_.account.state, c.state);
        EXPECT_EQ(globals_.account.cookie, "");
        EXPECT_TRUE(login().control(lw::kLoginGroup).visible());
        // The profile group stays at 362, outside the form's width.
        EXPECT_EQ(login().control(lw::kProfileGroup).geometry().left, 362);
        EXPECT_EQ(main().label(sm::kAccountCaption).text(), "点击登录");
        EXPECT_FALSE(main().picture(sm::kAccountAvatar).has_image());
    }
    // Every case, the unreadable answer included, made exactly one request.
    EXPECT_EQ(logins_, static_cast<int>(std::size(cases)));
}

TEST_F(LoginWindowTest, AnEmptyEditIsPromptedAndThePlaceholdersThemselvesAreSent) {
    ASSERT_NE(open_login(), nullptr);
    // Each row holds the account text, the password text and the expected prompt. When both edits
    // are empty, a combined prompt appears instead of either single one.
    const std::tuple<std::string, std::string, std::string> prompts[] = {
        {"", "", "请输入账号密码"},
        {"13800000000", "", "请输入密码"},
        {"", "secret", "请输入账号"},
    };
    for (const auto& [account, password, prompt] : prompts) {
        login().edit(lw::kAccountEdit).set_text(account);
        login().edit(lw::kPasswordEdit).set_text(password);
        raise(login(), EventKind::Click, lw::kLoginButton);
        EXPECT_EQ(login().label(lw::kResultLabel).text(), prompt);
    }
    // A pass lets any queued request start, so a count of 0 proves the prompts stopped the sends
    // rather than delayed them.
    pass();
    EXPECT_EQ(logins_, 0);

    // Both edits as they start: their placeholders are real texts and go out.
    answer_with(R"({"code":400})");
    // The placeholders are set as plain text. The form does not treat them as empty, so they are
    // sent as typed values.
    login().edit(lw::kAccountEdit).set_text(lw::kAccountPlaceholder);
    login().edit(lw::kPasswordEdit).set_text(lw::kPasswordPlaceholder);
    raise(login(), EventKind::Click, lw::kLoginButton);
    ASSERT_TRUE(wait([this] { return !account_->service().logging_in(); }));
    ASSERT_EQ(music_.request_count("/login/cellphone"), 1u);
    const fakes::FakeRequest sent = music_.requests("/login/cellphone").front();
    EXPECT_EQ(sent.method, "POST");
    // The phone number travels percent-encoded in the query and is decoded here. The password
    // travels only as the hex MD5 that password_md5_hex computes.
    EXPECT_EQ(fakes::percent_decode(sent.query_value("phone")), "请输入账号");
    EXPECT_EQ(sent.query_value("md5_password"), password_md5_hex("请输入密码"));
}

TEST_F(LoginWindowTest, ThePasswordIsClearedOnceSentAndNeverReachesTheLog) {
    ASSERT_NE(open_login(), nullptr);
    answer_with(R"({"code":502})");
    // Sent with the 登录 button while the edit has no focus: its placeholder comes back.
    log_in_with("13800000000", "pa55word");
    ui::Edit password = login().edit(lw::kPasswordEdit);
    EXPECT_EQ(password.text(), "请输入密码");
    EXPECT_FALSE(password.masked());

    // Sent with Enter while typing in it: it stays empty and masked for the next try.
    raise(login(), EventKind::FocusIn, lw::kPasswordEdit);
    password.set_text("pa55word");
    // The edit is emptied at the moment of sending, before any answer arrives.
    raise(login(), EventKind::KeyDown, lw::kPasswordEdit, kKeyReturn);
    EXPECT_EQ(password.text(), "");
    EXPECT_TRUE(password.masked());
    // The test waits for this refused login to finish before setting the success answer, so the
    // success cannot be served to it.
    ASSERT_TRUE(wait([this] { return !account_->service().logging_in(); }));

    answer_with(success("0", "小明"));
    log_in_with("13800000000", "pa55word");
    const std::string log = log_text();
    // After a successful login, the test searches the whole log for the plain password, its MD5
    // hex, the cookie's MUSIC_U name and its __csrf value.
    for (const std::string& secret : {std::string("pa55word"), password_md5_hex("pa55word"),
                                      std::string("MUSIC_U"), std::string("9f8e7d6c5b4a")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

TEST_F(LoginWindowTest, FocusAndKeysFollowTheirRules) {
    ASSERT_NE(open_login(), nullptr);
    ui::FormWindow& f = login();
    ui::Edit account = f.edit(lw::kAccountEdit);
    ui::Edit password = f.edit(lw::kPasswordEdit);

    // Returning to the account edit after typing it empties it.
    raise(f, EventKind::FocusIn, lw::kAccountEdit);
    // FocusIn empties the account edit even when it holds typed text, and switches it to the
    // typing colour.
    EXPECT_EQ(account.text(), "");
    EXPECT_EQ(account.text_colour(), 0xff6d7794u);
    account.set_text("13800000000");
    raise(f, EventKind::FocusOut, lw::kAccountEdit);
    EXPECT_EQ(account.text(), "13800000000") << "a typed account stays when the focus leaves";
    raise(f, EventKind::FocusIn, lw::kAccountEdit);
    EXPECT_EQ(account.text(), "");
    raise(f, EventKind::FocusOut, lw::kAccountEdit);
    // When focus leaves an empty account edit, its placeholder comes back.
    EXPECT_EQ(account.text(), "请输入账号");

    raise(f, EventKind::FocusIn, lw::kPasswordEdit);
    EXPECT_EQ(password.text(), "");
    EXPECT_TRUE(password.masked());
    EXPECT_EQ(password.text_colour(), 0xff6d7794u);
    raise(f, EventKind::FocusOut, lw::kPasswordEdit);
    EXPECT_EQ(password.text(), "请输入密码");
    EXPECT_FALSE(password.masked());

    // Tab in the account edit readies the password edit; Tab there readies the account edit.
    account.set_text("13800000000");
    // Tab in the account edit readies the password edit the same way its own FocusIn would:
    // emptied, masked and in the typing colour.
    raise(f, EventKind::KeyDown, lw::kAccountEdit, kKeyTab);
    EXPECT_EQ(password.text(), "");
    EXPECT_TRUE(password.masked());
    EXPECT_EQ(password.text_colour(), 0xff6d7794u);
    password.set_text("typed");
    raise(f, EventKind::KeyDown, lw::kPasswordEdit, kKeyTab);
    EXPECT_EQ(account.text(), "");
    // Tab from the password edit empties the account edit but gives it a colour other than the
    // typing colour that FocusIn sets.
    EXPECT_EQ(account.text_colour(), 0xffffffffu);
    pass();

    // Enter logs in from the password edit only.
    account.set_text("13800000000");
    password.set_text("pw");
    // Neither Return nor Enter in the account edit starts a login, so logging_in stays false.
    raise(f, EventKind::KeyDown, lw::kAccountEdit, kKeyReturn);
    raise(f, EventKind::KeyDown, lw::kAccountEdit, kKeyEnter);
    EXPECT_FALSE(account_->service().logging_in());
    answer_with(R"({"code":502})");
    raise(f, EventKind::KeyDown, lw::kPasswordEdit, kKeyEnter);
    // Enter in the password edit starts the request at once: logging_in is already true before the
    // answer comes.
    EXPECT_TRUE(account_->service().logging_in());
    ASSERT_TRUE(wait([this] { return !account_->service().logging_in(); }));
    EXPECT_EQ(f.label(lw::kResultLabel).text(), "密码错误");
    // A single request in all, which confirms that the two keys in the account edit sent nothing.
    EXPECT_EQ(logins_, 1);
}

// ---- Later -----------------------------------------------------------------------------------

TEST_F(LoginWindowTest, OpenedAgainWhileLoggedInItShowsTheAccount) {
    log_in("11", "小红");
    // The window is closed and torn down, so the reopened window is a new one. It must take the
    // logged-in state from the account, not from the old controls.
    raise(login(), EventKind::Click, lw::kClose);
    pass();
    ASSERT_NE(open_login(), nullptr);
    ui::FormWindow& f = login();
    EXPECT_FALSE(f.control(lw::kLoginGroup).visible());
    EXPECT_EQ(f.control(lw::kProfileGroup).geometry().left, 50);
    EXPECT_EQ(f.label(lw::kNickname).text(), "【VIP】小红");
    // The avatar loads into the new window again, so the test waits for it.
    ASSERT_TRUE(wait([&] { return f.picture(lw::kAvatar).has_image(); }));
}

TEST_F(LoginWindowTest, LogoutEndsTheSessionShowsTheLoggedOutAccountAndClosesTheWindow) {
    start();
    RawClient& alice = join("alice");
    log_in("11", "小红");
    // Logout acts on the UI at once: the window closes, the shade drops and the main window shows
    // the logged-out account, all before /logout answers.
    raise(login(), EventKind::Click, lw::kLogoutButton);
    EXPECT_EQ(account_->login_window(), nullptr);
    EXPECT_FALSE(main().control(sm::kShade).visible());
    EXPECT_EQ(main().label(sm::kAccountCaption).text(), "点击登录");
    EXPECT_FALSE(main().control(sm::kVipBadge).visible());
    EXPECT_FALSE(main().picture(sm::kAccountAvatar).has_image());
    EXPECT_EQ(globals_.account.state, "未登录");
    EXPECT_EQ(globals_.account.cookie, "");
    EXPECT_EQ(window_->control_tip_text(sm::kAccountAvatar), "点击登录");
    // The POST to /logout goes out in the background, so the test waits for it to arrive.
    ASSERT_TRUE(wait([this] { return logouts_ == 1; }));
    const fakes::FakeRequest sent = music_.requests("/logout").front();
    EXPECT_EQ(sent.method, "POST");
    settle(alice);
    EXPECT_EQ(link_payload_fields(alice.last(n::kLoginState)),
              (std::vector<std::string>{"未登录", "11"}));
    pass();

    // An ordinary account afterwards: the badge stays hidden.
    log_in("0", "小明");
    EXPECT_EQ(main().label(sm::kAccountCaption).text(), "小明");
    EXPECT_FALSE(main().control(sm::kVipBadge).visible());
}

TEST_F(LoginWindowTest, AnAnswerAfterTheWindowClosedStillLogsTheAccountIn) {
    answer_with(success("0", "小明"));
    // The fake holds the login request until it is released, so the window can be cancelled while
    // the answer is still on its way.
    music_.hold("/login/cellphone");
    ASSERT_NE(open_login(), nullptr);
    login().edit(lw::kAccountEdit).set_text("13800000000");
    login().edit(lw::kPasswordEdit).set_text("pw");
    raise(login(), EventKind::Click, lw::kLoginButton);
    // The test waits until the service really holds the request, so the cancel falls between the
    // send and the answer.
    ASSERT_TRUE(music_.wait_held("/login/cellphone", 1));
    raise(login(), EventKind::Click, lw::kCancelButton);
    pass();
    music_.release("/login/cellphone");
    // The answer is still applied to the account and the main window, although no login window is
    // left to show it.
    ASSERT_TRUE(wait([this] { return !account_->service().logging_in(); }));
    EXPECT_EQ(globals_.account.state, "已登录");
    EXPECT_EQ(main().label(sm::kAccountCaption).text(), "小明");
    ASSERT_TRUE(wait([this] { return main().picture(sm::kAccountAvatar).has_image(); }));
}

TEST_F(LoginWindowTest, ClosingTheMainWindowClosesTheLoginWindow) {
    ServerLoginWindow* opened = open_login();
    ASSERT_NE(opened, nullptr);
    window_->close_main_window();
    // The window reports itself closed and the account drops it at once, with no pass of the
    // clocks needed.
    EXPECT_TRUE(opened->closed());
    EXPECT_EQ(account_->login_window(), nullptr);
}

TEST_F(LoginWindowTest, TheCookieGoesWithPlaybacksStreamAddressCalls) {
    // The login comes before the service starts. The cookie kept in the account globals is then
    // sent along with playback's stream-address request.
    log_in("11", "小红");
    start();
    add_song("7");
    queue_song("7");
    tick();
    ASSERT_TRUE(started());
    // Song 7 makes exactly one /song/url request. Its cookie query holds the whole cookie,
    // percent-encoded.
    const std::vector<fakes::FakeRequest> asked = music_.requests("/song/url");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(fakes::percent_decode(asked[0].query_value("cookie")), kCookie);
    // A cookie sent in a URL must not echo into the log.
    EXPECT_EQ(log_text().find("MUSIC_U"), std::string::npos);
}

}  // namespace
}  // namespace quarvel

#pragma once
// The music account's login and logout with the music web service, without the window: the
// requests, the reading of a login answer, the result table of a login and how the account
// shows afterwards. The password, its hash and the cookie are never logged.

#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

struct MusicAccount;
struct MusicHost;

inline constexpr std::string_view kLoginPromptBoth = "请输入账号密码";
inline constexpr std::string_view kLoginPromptPassword = "请输入密码";
inline constexpr std::string_view kLoginPromptAccount = "请输入账号";
inline constexpr std::string_view kLoginSucceeded = "登录成功,请关闭窗口";
inline constexpr std::string_view kLoginBadInput = "输入错误";
inline constexpr std::string_view kLoginNoSuchAccount = "账号不存在";
inline constexpr std::string_view kLoginWrongPassword = "密码错误";
inline constexpr std::string_view kLoginCaption = "点击登录";
inline constexpr std::string_view kVipPrefix = "【VIP】";
inline constexpr std::string_view kVipMember = "11";

// One login answer as read. Members the answer lacks are "".
struct LoginAnswer {
    bool parsed = false;     // the answer was JSON; only then do the other fields count
    std::string code;        // the JSON text of "code", e.g. "200"
    std::string cookie;      // "cookie"
    std::string vip_type;    // the JSON text of "account.vipType": "0" ordinary, "11" member
    std::string nickname;    // "profile.nickname"
    std::string avatar_url;  // "profile.avatarUrl"
};

// MD5 of the password's GBK bytes as 32 lower-case hex digits.
std::string password_md5_hex(std::string_view password);

// base_url + "/login/cellphone?phone=" + the account, percent-encoded + "&md5_password=" +
// the hash + "&timestamp=" + the timestamp.
std::string build_login_url(std::string_view base_url, std::string_view account,
                            std::string_view password_md5, std::string_view timestamp);

// Reads a login answer (UTF-8 JSON).
LoginAnswer read_login_answer(std::string_view body);

// The login request (POST) and its answer. Blocks: for a worker, never the window thread.
LoginAnswer login_music_account(const MusicHost& host, std::string_view account,
                                std::string_view password);

// Tells the service the session ends (POST "/logout" with the session's cookie); the answer is
// not read. Blocks: for a worker.
void logout_music_account(const MusicHost& host, std::string_view cookie);

// Takes a parsed answer into the account, whatever its code: cookie, member type, nickname and
// avatar URL are replaced (a failed login so empties the cookie). An answer that did not parse
// changes nothing. Returns the code ("" when it did not parse).
std::string apply_login_answer(MusicAccount& account, const LoginAnswer& answer);

// The account is logged out: state "未登录", the cookie wiped. Member type, nickname and avatar
// URL keep their last values.
void forget_login(MusicAccount& account);

// The prompt for empty edits; "" when both hold text (placeholders count as text), and only
// then is anything sent.
std::string_view login_prompt(std::string_view account_text, std::string_view password_text);

// What a login's code does: the result line (none: the line stays as it is) and the new
// account state (none: unchanged).
struct LoginOutcome {
    std::optional<std::string> result_line;
    std::optional<std::string> state;
};
LoginOutcome login_outcome(std::string_view code);

// How a logged-in account shows, by member type.
struct AccountView {
    bool shown = false;        // false: no label or picture changes (an unknown type)
    std::string profile_name;  // the login window's name label ("【VIP】" before a member's)
    std::string main_caption;  // the main window's caption: the bare nickname
    // Show the member badge beside the main window's avatar. Only a member shows it and only
    // a logout hides it again; an ordinary account leaves it as it is.
    bool vip_badge = false;
};
AccountView account_view(std::string_view vip_type, std::string_view nickname);

}  // namespace quarvel

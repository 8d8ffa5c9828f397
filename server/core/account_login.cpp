/*
 * Carries out the music account's login and logout with the web service and turns the answers into
 * account fields and window text. A login hashes the password's GBK bytes, builds the URL with
 * that hash and a millisecond timestamp, sends it through music_service_request and reads the JSON
 * answer. apply_login_answer then stores the answer, while login_outcome and account_view decide
 * what the windows show. The GBK password, the digest, the hash, the login URL and any replaced
 * cookie are overwritten with OPENSSL_cleanse before they are dropped.
 */
#include "server/core/account_login.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "base/text/text_encoding.h"
#include "server/core/server_globals.h"
#include "server/core/speech_signature.h"
#include "toolkit/music/millisecond_timestamp.h"
#include "toolkit/music/music_answer.h"
#include "toolkit/music/music_host.h"
#include "toolkit/script/script_json.h"

namespace quarvel {

namespace {

// The value's text, "" when the answer lacks it (or holds null there).
std::string text_at(ScriptJson& json, std::string_view path) {
    return json.exists(path) ? json.get_value_text(path) : std::string();
}

std::string json_text_at(ScriptJson& json, std::string_view path) {
    return json.exists(path) ? json.get_value_text(path, true) : std::string();
}

// The bytes are overwritten first; clear() alone would leave them in the buffer.
void wipe(std::string& text) {
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

}  // namespace

std::string password_md5_hex(std::string_view password) {
    std::string gbk = utf8_to_gbk(password);
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int length = 0;
    // EVP_Digest returns 1 on success. On failure the result is an empty string, and the GBK copy
    // is wiped either way.
    const bool ok = EVP_Digest(gbk.data(), gbk.size(), digest, &length, EVP_md5(), nullptr) == 1;
    wipe(gbk);
    if (!ok) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: a byte 0x3f becomes "3f", so MD5's 16 bytes give 32 digits.
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0F]);
    }
    OPENSSL_cleanse(digest, sizeof digest);
    return hex;
}

std::string build_login_url(std::string_view base_url, std::string_view account,
                            std::string_view password_md5, std::string_view timestamp) {
    // The account is typed by the operator: encoded, it cannot add parameters of its own.
    return std::string(base_url) +
           "/login/cellphone?phone=" + percent_encode_for_signature(account) +
           "&md5_password=" + percent_encode_for_signature(password_md5) +
           "&timestamp=" + percent_encode_for_signature(timestamp);
}

LoginAnswer read_login_answer(std::string_view body) {
    LoginAnswer answer;
    // An empty or non-JSON body leaves parsed false and every field empty.
    if (body.empty()) return answer;
    ScriptJson json;
    if (!json.parse(body)) return answer;
    answer.parsed = true;
    answer.code = json_text_at(json, "code");
    answer.cookie = text_at(json, "cookie");
    answer.vip_type = json_text_at(json, "account.vipType");
    answer.nickname = text_at(json, "profile.nickname");
    answer.avatar_url = text_at(json, "profile.avatarUrl");
    return answer;
}

LoginAnswer login_music_account(const MusicHost& host, std::string_view account,
                                std::string_view password) {
    std::string md5 = password_md5_hex(password);
    HttpRequest request;
    request.url = build_login_url(host.base_url(), account, md5, make_millisecond_timestamp());
    request.method = 1;
    const HttpResponse response = music_service_request(request);
    // The hash and the URL that carries it are wiped only after the request has been sent.
    wipe(md5);
    wipe(request.url);
    return read_login_answer(response.body);
}

void logout_music_account(const MusicHost& host, std::string_view cookie) {
    HttpRequest request;
    request.url = host.base_url() + "/logout";
    request.method = 1;
    // The session ends at the service too, not just here.
    if (!cookie.empty()) request.cookies = std::string(cookie);
    music_service_request(request);
    if (request.cookies) wipe(*request.cookies);
}

std::string apply_login_answer(MusicAccount& account, const LoginAnswer& answer) {
    if (!answer.parsed) return {};
    // The old cookie is wiped before it is replaced; an answer without a cookie leaves it empty.
    wipe(account.cookie);
    account.cookie = answer.cookie;
    account.vip_type = answer.vip_type;
    account.nickname = answer.nickname;
    account.avatar_url = answer.avatar_url;
    return answer.code;
}

void forget_login(MusicAccount& account) {
    account.state = std::string(kAccountLoggedOut);
    wipe(account.cookie);
}

std::string_view login_prompt(std::string_view account_text, std::string_view password_text) {
    // Both empty is checked first. Otherwise a lone empty password or a lone empty account picks
    // its own prompt.
    if (account_text.empty() && password_text.empty()) return kLoginPromptBoth;
    if (password_text.empty()) return kLoginPromptPassword;
    if (account_text.empty()) return kLoginPromptAccount;
    return {};
}

LoginOutcome login_outcome(std::string_view code) {
    LoginOutcome outcome;
    const auto refused = [&](std::string_view line) {
        outcome.result_line = std::string(line);
        outcome.state = std::string(kAccountLoggedOut);
    };
    // Any other code, e.g. "503", leaves both optionals empty, so nothing on the window changes.
    if (code == "200") {
        outcome.result_line = std::string(kLoginSucceeded);
        outcome.state = std::string(kAccountLoggedIn);
    } else if (code == "400") {
        refused(kLoginBadInput);
    } else if (code == "501") {
        refused(kLoginNoSuchAccount);
    } else if (code == "502") {
        refused(kLoginWrongPassword);
    }
    return outcome;
}

AccountView account_view(std::string_view vip_type, std::string_view nickname) {
    AccountView view;
    // Only "0" and the member type are shown. Any other type returns shown false with empty names
    // and no badge.
    if (vip_type == "0") {
        view.shown = true;
        view.profile_name = std::string(nickname);
    } else if (vip_type == kVipMember) {
        view.shown = true;
        view.profile_name = std::string(kVipPrefix) + std::string(nickname);
        view.vip_badge = true;
    } else {
        return view;
    }
    view.main_caption = std::string(nickname);
    return view;
}

}  // namespace quarvel

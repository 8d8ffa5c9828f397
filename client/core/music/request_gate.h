#pragma once
// The checks a song request passes before 点播歌曲 goes to the server: a least interval between
// two requests (the server's 时间间隔), the copyright check and, unless the server's music
// account is a member account, a stream-URL check. The gate's state and its rules are plain
// values; the server's interval and account type are the room's (ServerRoom), which
// SongRequester asks at each request before it runs the web checks off the window thread.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace quarvel {

// The interval is measured on a clock that never jumps with the wall clock; tests pass their
// own.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
MonotonicClock steady_monotonic_clock();

// The times of the requests that passed the interval rule.
struct RequestGate {
    bool first_request = true;  // no request has passed the interval rule yet
    std::optional<std::chrono::steady_clock::time_point> last_request_time;
    std::optional<std::chrono::steady_clock::time_point> previous_request_time;
};

// The interval rule for a request made at `now`, with the server's least interval between two
// requests. Passing moves the request times (a first request passes at once). A request earlier
// than the interval gets the message box text back and leaves the times as they were, so a
// refused attempt does not count.
std::optional<std::string> apply_interval_rule(RequestGate& gate, int interval_seconds,
                                               std::chrono::steady_clock::time_point now);
// "点歌时间间隔过快！请" + the whole interval + "秒后再点！".
std::string too_soon_text(int interval_seconds);

// What the gate decided for one request.
enum class GateOutcome {
    TooSoon,  // show message_box (default title, OK)
    Send,     // SongRequester sends `message` (点播歌曲); the view shows send_notice(sent)
    Notice,   // show `notice` with the success icon when notice_success, else the failure icon
    Nothing,  // nothing shown or sent (no answer from the service, or another account type)
};

struct GateDecision {
    GateOutcome outcome = GateOutcome::Nothing;
    std::string message_box;      // TooSoon
    std::string notice;           // Notice
    bool notice_success = false;  // Notice
    std::string song_id;          // the song asked for
    std::string nickname;         // Send: the nickname at the moment of the request
    Bytes message;                // Send: 点播歌曲 built for the link, GBK payload
    bool sent = false;            // Send: the link took the message
};

// The checks the account type asks for: "0" copyright and stream URL, "11" copyright only,
// any other type none.
bool needs_copyright_check(std::string_view vip_type);
bool needs_url_check(std::string_view vip_type);

// The decision for the answers the checks gave (`copyright` "true", "false" or anything else,
// `stream_url` "" when the song has none; a check not made passes ""). For Send, the message
// carries nickname + "g【*】c" + song id.
GateDecision decide_request(std::string_view vip_type, std::string_view copyright,
                            std::string_view stream_url, std::string_view nickname,
                            std::string_view song_id);

// The notice after the send of 点播歌曲: "点歌成功！！" (success icon) when the link took it,
// "点歌失败！！" (failure icon) when it did not or no connection stands.
struct SendNotice {
    std::string text;
    bool success = false;
};
SendNotice send_notice(bool sent);

}  // namespace quarvel

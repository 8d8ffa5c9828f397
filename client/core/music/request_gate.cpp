#include "client/core/music/request_gate.h"

#include "client/core/link/server_room.h"
#include "client/core/music/music_texts.h"
#include "toolkit/link/link_catalogue.h"

namespace quarvel {

MonotonicClock steady_monotonic_clock() {
    return [] { return std::chrono::steady_clock::now(); };
}

std::string too_soon_text(int interval_seconds) {
    return std::string(kTooSoonPrefix) + std::to_string(interval_seconds) +
           std::string(kTooSoonSuffix);
}

std::optional<std::string> apply_interval_rule(RequestGate& gate, int interval_seconds,
                                               std::chrono::steady_clock::time_point now) {
    if (gate.first_request || !gate.last_request_time) {
        gate.last_request_time = now;
        gate.first_request = false;
        return std::nullopt;
    }
    gate.previous_request_time = gate.last_request_time;
    gate.last_request_time = now;
    const double seconds = std::chrono::duration<double>(now - *gate.previous_request_time).count();
    if (seconds - interval_seconds < -0.0000001) {
        // The refused attempt does not count: a later one is measured from the last that passed.
        gate.last_request_time = gate.previous_request_time;
        return too_soon_text(interval_seconds);
    }
    return std::nullopt;
}

bool needs_copyright_check(std::string_view vip_type) {
    return vip_type == kOrdinaryVipType || vip_type == kMemberVipType;
}

bool needs_url_check(std::string_view vip_type) {
    return vip_type == kOrdinaryVipType;
}

GateDecision decide_request(std::string_view vip_type, std::string_view copyright,
                            std::string_view stream_url, std::string_view nickname,
                            std::string_view song_id) {
    GateDecision decision;
    decision.song_id = std::string(song_id);
    if (!needs_copyright_check(vip_type)) return decision;
    if (copyright == "false") {
        decision.outcome = GateOutcome::Notice;
        decision.notice = std::string(kNoCopyright);
        decision.notice_success = false;
        return decision;
    }
    // No answer, or one the service does not usually give: nothing is shown or sent.
    if (copyright != "true") return decision;
    if (needs_url_check(vip_type) && stream_url.empty()) {
        // Shown with the success icon, as the listeners know it.
        decision.outcome = GateOutcome::Notice;
        decision.notice = std::string(kVipSong);
        decision.notice_success = true;
        return decision;
    }
    decision.outcome = GateOutcome::Send;
    decision.nickname = std::string(nickname);
    decision.message = build_link_fields_message(link_name::kRequestSong, {nickname, song_id});
    return decision;
}

SendNotice send_notice(bool sent) {
    return sent ? SendNotice{std::string(kRequestSent), true}
                : SendNotice{std::string(kRequestNotSent), false};
}

}  // namespace quarvel

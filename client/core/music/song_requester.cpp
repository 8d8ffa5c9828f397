#include "client/core/music/song_requester.h"

#include "client/core/link/server_room.h"
#include "client/core/link/server_sender.h"
#include "client/core/music/music_texts.h"
#include "client/core/music/music_view.h"
#include "platform/runtime/worker_pool.h"
#include "toolkit/music/music_answer.h"
#include "toolkit/music/music_calls.h"
#include "toolkit/music/music_paths.h"

namespace quarvel {

namespace {

struct CheckAnswers {
    std::string copyright;
    std::string stream_url;
    bool reached = false;  // the copyright check had an answer from the service
};

}  // namespace

SongRequester::SongRequester(RequestGate& gate, const ServerRoom& room, ServerSender& sender,
                             MusicView& view, runtime::WorkerPool& workers, std::string base_url,
                             MonotonicClock clock)
    : gate_(gate),
      room_(room),
      sender_(sender),
      view_(view),
      workers_(workers),
      base_url_(std::move(base_url)),
      clock_(clock ? std::move(clock) : steady_monotonic_clock()) {}

void SongRequester::request_song(std::string song_id, std::string nickname) {
    if (auto refusal = apply_interval_rule(gate_, room_.request_interval(), clock_())) {
        GateDecision decision;
        decision.outcome = GateOutcome::TooSoon;
        decision.message_box = std::move(*refusal);
        decision.song_id = std::move(song_id);
        view_.request_decided(decision);
        return;
    }
    const std::string vip_type = room_.server_vip_type();
    if (!needs_copyright_check(vip_type)) {
        decided(decide_request(vip_type, "", "", nickname, song_id));
        return;
    }
    ++checks_out_;
    workers_.run(
        lifetime_.token(),
        [base = base_url_, song_id, vip_type] {
            CheckAnswers answers;
            const MusicReply reply = get_music_reply(copyright_check_url(base, song_id));
            answers.copyright = read_copyright_answer(reply.body);
            answers.reached = reply.reached;
            // The stream URL is asked only when the copyright allows the song.
            if (answers.copyright == "true" && needs_url_check(vip_type))
                answers.stream_url = get_song_url(base, song_id, kStreamBitRate);
            return answers;
        },
        // Copies: the two lambdas are made in an unspecified order.
        [this, vip_type, nickname, song_id, base = base_url_](CheckAnswers answers) {
            --checks_out_;
            // The request still counts and nothing is sent, as for any other failed check.
            if (!answers.reached) view_.service_unreachable(base);
            decided(
                decide_request(vip_type, answers.copyright, answers.stream_url, nickname, song_id));
        });
}

void SongRequester::decided(GateDecision decision) {
    // Over the client's one connection, as every message the listener sends.
    if (decision.outcome == GateOutcome::Send)
        decision.sent = sender_.send_message(decision.message);
    view_.request_decided(decision);
}

}  // namespace quarvel

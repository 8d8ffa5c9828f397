/*
 * Keeps the song's hot and floor comments and, on each clock tick, puts each into the chat once
 * when the elapsed part of the time label reaches its moment. At 00:10 it stops the clock. Every
 * period change goes through the view, so the running clock follows clock_period_.
 */
#include "client/core/link/comment_clock.h"

#include <utility>

#include "client/core/chat/chat_room.h"
#include "client/core/link/client_chat.h"
#include "client/core/link/now_playing_labels.h"

namespace quarvel {

namespace {

constexpr std::string_view kTimeSeparator = " | ";

}  // namespace

CommentClock::CommentClock(ClientChat& chat, const NowPlayingLabels& labels, ClientView& view)
    : chat_(chat), labels_(labels), view_(view) {}

void CommentClock::set_clock_period(int period) {
    clock_period_ = period;
    view_.comment_clock_changed(clock_period_);
}

void CommentClock::start_clock() {
    set_clock_period(kCommentClockPeriod);
}

// Clearing the flag lets a new song's comment show even when the previous one already did.
void CommentClock::keep_hot_comment(SongComment comment) {
    hot_ = std::move(comment);
    hot_shown_ = false;
}

void CommentClock::keep_floor_comment(SongComment comment) {
    floor_ = std::move(comment);
    floor_shown_ = false;
}

void CommentClock::show_due_comments() {
    const std::string& time = labels_.song_time();
    // "00:05 | 03:20" gives "00:05"; without the separator, find returns npos and the whole label
    // is compared.
    const std::string elapsed = time.substr(0, time.find(kTimeSeparator));
    // The clock ticks every second while the time label changes every half second: each
    // comment shows once however the two fall.
    if (elapsed == "00:05" && !hot_.nickname.empty() && !hot_shown_) {
        hot_shown_ = true;
        chat_.add_text_bubble(kOtherSide, hot_.avatar_url, hot_.nickname, hot_.content);
    }
    if (elapsed == "00:08" && !floor_.nickname.empty() && !floor_shown_) {
        floor_shown_ = true;
        chat_.add_text_bubble(kOtherSide, floor_.avatar_url, floor_.nickname, floor_.content);
    }
    // A period of 0 stops the ticks, so a comment whose second was never seen by a tick stays
    // unshown.
    if (elapsed == "00:10") set_clock_period(0);
}

}  // namespace quarvel

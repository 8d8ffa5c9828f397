#include "client/forms/client_link_view.h"

#include <string>

#include "base/text/display_text.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "client/forms/lyrics/lyrics_display.h"
#include "platform/ui/message_box.h"
#include "platform/ui/text_metrics.h"

namespace quarvel {

namespace n = main_names;

namespace {

constexpr ui::Colour kUserColour = 0xffcacaca;
constexpr ui::Colour kQueueNumber = 0xff9b9b9b;
constexpr ui::Colour kQueueSong = 0xffcacaca;
constexpr ui::Colour kQueueRequester = 0xff878787;
constexpr int kUserRowHeight = 30;
constexpr int kQueueRowHeight = 46;
constexpr int kGroupFontSize = 20;

}  // namespace

void ClientLinkView::show_connection(ConnectionState state, bool sound_switch_shown) {
    ui::FormWindow& f = window_.form();
    ui::SuperButton button = f.button(n::kConnect);
    button.set_selection(state == ConnectionState::NotConnected ? 0 : 1);
    button.set_caption(state == ConnectionState::Connected ? "断开连接" : "连接服务端");
    f.control(n::kSoundSwitch).set_visible(sound_switch_shown);
}

void ClientLinkView::connection_changed(ConnectionState state, bool sound_switch_shown) {
    show_connection(state, sound_switch_shown);
    // The panel hides once connected and shows again when the connection ends or fails; while
    // connecting it stays as it was.
    if (state != ConnectionState::Connecting)
        window_.form()
            .control(n::kSettingsPanel)
            .set_visible(state == ConnectionState::NotConnected);
}

// ---- The drawer's lists ------------------------------------------------------------------

void ClientLinkView::user_added(int row, std::string_view name) {
    ui::SuperList users = window_.form().list(n::kUserList);
    users.insert_row(row, kUserRowHeight);
    users.set_cell_colour(row, 0, kUserColour);
    user_changed(row, name);
}

void ClientLinkView::user_removed(int row) {
    window_.form().list(n::kUserList).delete_row(row);
}

void ClientLinkView::user_changed(int row, std::string_view name) {
    // Names are the listeners' own: each stays on its row, whatever it holds.
    window_.form().list(n::kUserList).set_cell_text(row, 0, display_safe(name));
}

void ClientLinkView::users_cleared() {
    window_.form().list(n::kUserList).delete_row(-1);
}

void ClientLinkView::queue_row_added(int row, const RequestListRow& request) {
    ui::SuperList queue = window_.form().list(n::kQueueList);
    queue.insert_row(row, kQueueRowHeight);
    queue.set_cell_colour(row, 0, kQueueNumber);
    queue.set_cell_colour(row, 1, kQueueSong, 0);
    queue.set_cell_colour(row, 1, kQueueRequester, 1);
    show_queue_row(row, request);
    number_queue_rows(row);
}

void ClientLinkView::queue_row_removed(int row) {
    window_.form().list(n::kQueueList).delete_row(row);
    number_queue_rows(row);
}

void ClientLinkView::queue_row_changed(int row, const RequestListRow& request) {
    show_queue_row(row, request);
}

void ClientLinkView::queue_cleared() {
    window_.form().list(n::kQueueList).delete_row(-1);
}

void ClientLinkView::show_queue_row(int row, const RequestListRow& request) {
    ui::SuperList queue = window_.form().list(n::kQueueList);
    queue.set_cell_text(row, 1, display_safe(request.song_name), 0);
    queue.set_cell_text(row, 1, display_safe(request.requester), 1);
}

void ClientLinkView::number_queue_rows(int row) {
    // Numbered from 1 at the top: the first request queued. A row that came or went moves the
    // numbers of those below it.
    ui::SuperList queue = window_.form().list(n::kQueueList);
    const int count = queue.row_count();
    for (; row < count; ++row) queue.set_cell_text(row, 0, std::to_string(row + 1));
}

// ---- Labels and buttons ------------------------------------------------------------------

void ClientLinkView::group_label_changed(std::string_view label) {
    ui::Label group = window_.form().label(n::kGroupName);
    const std::string text = display_safe(label);
    group.set_text(text);
    const ui::Rect place = group.geometry();
    group.resize(ui::measure_text(text, kGroupFontSize).width + 10, place.height);
}

void ClientLinkView::skip_button_changed(bool shown) {
    window_.form().control(n::kSkip).set_visible(shown);
}

void ClientLinkView::requests_forbidden_changed(bool forbidden) {
    ui::FormWindow& f = window_.form();
    window_.select_page(n::kChatPage);
    f.button(n::kNavSearch).set_enabled(!forbidden);
    f.button(n::kNavPlaylists).set_enabled(!forbidden);
}

// ---- The player bar ----------------------------------------------------------------------

void ClientLinkView::lyric_line_changed(std::string_view line) {
    window_.form().label(n::kLyricLine).set_text(line);
    lyrics_.set_text(std::string(line));
}

void ClientLinkView::song_time_changed(std::string_view time) {
    window_.form().label(n::kSongTime).set_text(time);
}

void ClientLinkView::progress_changed(int position) {
    window_.form().progress_bar(n::kProgress).set_position(position);
}

void ClientLinkView::comment_clock_changed(int period) {
    window_.form().clock(n::kCommentClock).set_period(period);
}

// ---- Notices, boxes and the end ----------------------------------------------------------

void ClientLinkView::show_notice(bool success, std::string_view text) {
    window_.show_toast(success, text);
}

void ClientLinkView::log(std::string_view line) {
    if (window_.options().log) window_.options().log(std::string(line));
}

void ClientLinkView::show_error_box(std::string_view text, std::string_view title) {
    ui::message_box(text, title, ui::kBoxOk, &window_.form(), ui::kIconError);
}

void ClientLinkView::end_process() {
    window_.end_by_server();
}

}  // namespace quarvel

#include "client/forms/client_link_view.h"

#include <string>

#include "base/text/display_text.h"
#include "client/core/link/client_link.h"
#include "client/core/link/comment_clock.h"
#include "client/core/link/now_playing_labels.h"
#include "client/core/link/server_room.h"
#include "client/core/side_drawer.h"
#include "client/core/text_values.h"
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

ClientLinkView::ClientLinkView(ClientMainWindow& window, ClientLink& link, const ServerRoom& room,
                               const NowPlayingLabels& labels, CommentClock& comments,
                               LyricsDisplay& lyrics)
    : window_(window),
      link_(link),
      room_(room),
      labels_(labels),
      comments_(comments),
      lyrics_(lyrics) {
    bind_controls();
}

void ClientLinkView::bind_controls() {
    using ui::EventKind;
    using ui::UiEvent;
    ui::FormWindow& form = window_.form();
    const ui::Binding table[] = {
        {n::kConnect, EventKind::Click, [this](const UiEvent&) { toggle_server_connection(); }},
        {n::kNickname, EventKind::Changed,
         [this](const UiEvent&) {
             link_.send_name_change(window_.form().edit(n::kNickname).text());
         }},
        {n::kSkip, EventKind::Click, [this](const UiEvent&) { link_.request_skip_song(); }},
        {n::kCommentClock, EventKind::Tick,
         [this](const UiEvent&) { comments_.show_due_comments(); }},
    };
    form.bind(table);
}

void ClientLinkView::start() {
    link_.set_nickname(window_.form().edit(n::kNickname).text());
    show_connection();
}

ClientLinkView::ServerAddress ClientLinkView::take_panel_address() {
    ui::FormWindow& f = window_.form();
    link_.set_nickname(f.edit(n::kNickname).text());
    return {text_to_int(f.edit(n::kServerPort).text()), f.edit(n::kServerAddress).text()};
}

void ClientLinkView::toggle_server_connection() {
    const ServerAddress server = take_panel_address();
    link_.toggle_server_connection(server.port, server.address);
}

void ClientLinkView::connect_at_start() {
    const ServerAddress server = take_panel_address();
    link_.connect_to_server(server.port, server.address);
}

void ClientLinkView::changed(ClientChange what) {
    ui::FormWindow& f = window_.form();
    switch (what) {
        case ClientChange::Connection: {
            show_connection();
            // The panel hides once connected and shows again when the connection ends or
            // fails; while connecting it stays as it was.
            const ConnectionState state = link_.connection();
            if (state != ConnectionState::Connecting)
                f.control(n::kSettingsPanel).set_visible(state == ConnectionState::NotConnected);
            break;
        }
        case ClientChange::OnlineUsers:
            show_online_users();
            break;
        case ClientChange::RequestQueue:
            show_request_queue();
            break;
        case ClientChange::GroupName:
            show_group_name();
            break;
        case ClientChange::SkipButton:
            f.control(n::kSkip).set_visible(room_.skip_button_shown());
            break;
        case ClientChange::RequestPages:
            show_request_pages();
            break;
        case ClientChange::LyricLine:
            f.label(n::kLyricLine).set_text(labels_.lyric_line());
            lyrics_.set_text(labels_.lyric_line());
            break;
        case ClientChange::SongTime:
            f.label(n::kSongTime).set_text(labels_.song_time());
            break;
        case ClientChange::Progress:
            f.progress_bar(n::kProgress).set_position(labels_.progress());
            break;
        case ClientChange::CommentClock:
            f.clock(n::kCommentClock).set_period(comments_.comment_clock_period());
            break;
    }
}

void ClientLinkView::show_connection() {
    ui::FormWindow& f = window_.form();
    const ConnectionState state = link_.connection();
    ui::SuperButton button = f.button(n::kConnect);
    button.set_selection(state == ConnectionState::NotConnected ? 0 : 1);
    button.set_caption(state == ConnectionState::Connected ? "断开连接" : "连接服务端");
    f.control(n::kSoundSwitch).set_visible(link_.sound_switch_shown());
}

void ClientLinkView::show_online_users() {
    ui::SuperList users = window_.form().list(n::kUserList);
    users.lock_update(true);
    users.delete_row(-1);
    int shown = 0;
    for (const std::string& name : room_.online_users()) {
        if (++shown > kMaxDrawerRows) break;
        const int row = users.insert_row(-1, kUserRowHeight);
        // Names are the listeners' own: each stays on its row, whatever it holds.
        users.set_cell_text(row, 0, display_safe(name));
        users.set_cell_colour(row, 0, kUserColour);
    }
    users.lock_update(false);
}

void ClientLinkView::show_request_queue() {
    ui::SuperList queue = window_.form().list(n::kQueueList);
    queue.lock_update(true);
    queue.delete_row(-1);
    int number = 0;
    for (const RequestListRow& request : room_.request_queue()) {
        if (number == kMaxDrawerRows) break;
        const int row = queue.insert_row(-1, kQueueRowHeight);
        // Numbered from 1 at the top: the first request queued.
        queue.set_cell_text(row, 0, std::to_string(++number));
        queue.set_cell_colour(row, 0, kQueueNumber);
        queue.set_cell_text(row, 1, display_safe(request.song_name), 0);
        queue.set_cell_colour(row, 1, kQueueSong, 0);
        queue.set_cell_text(row, 1, display_safe(request.requester), 1);
        queue.set_cell_colour(row, 1, kQueueRequester, 1);
    }
    queue.lock_update(false);
}

void ClientLinkView::show_group_name() {
    ui::Label label = window_.form().label(n::kGroupName);
    const std::string text = display_safe(room_.group_label());
    label.set_text(text);
    const ui::Rect place = label.geometry();
    label.resize(ui::measure_text(text, kGroupFontSize).width + 10, place.height);
}

void ClientLinkView::show_request_pages() {
    ui::FormWindow& f = window_.form();
    const bool allowed = !room_.requests_forbidden();
    window_.select_page(n::kChatPage);
    f.button(n::kNavSearch).set_enabled(allowed);
    f.button(n::kNavPlaylists).set_enabled(allowed);
}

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

#include "client/core/link/client_link.h"

#include <utility>

#include "client/core/chat/chat_pictures.h"
#include "client/core/client_globals.h"
#include "client/core/lyrics/lyric_line.h"
#include "client/core/text_values.h"
#include "platform/system/local_address.h"
#include "toolkit/link/link_message.h"

namespace quarvel {

namespace {

constexpr std::string_view kSendFailed = "发送失败！";
constexpr std::string_view kErrorTitle = "错误！";
constexpr std::string_view kLoggedIn = "已登录";
// Three empty fields, which the split returns as two: the song has no such comment.
constexpr std::string_view kNoComment = "g【*】cg【*】c";
constexpr std::string_view kTimeSeparator = " | ";

}  // namespace

const ClientLink::DispatchTable& ClientLink::dispatch_table() {
    namespace n = link_name;
    using L = ClientLink;
    constexpr LinkRouteGate counted{.needs_count = true};
    // In the order the names are tested.
    static const DispatchTable table(
        LinkDirection::to_client, LinkOverlongFields::left_to_the_row,
        {
            {n::kFirstFetch, &L::handle_first_fetch, counted},
            {n::kSystemRandom, &L::handle_system_random, counted},
            {n::kSongStarted, &L::handle_song_started, counted},
            // The comment clock starts whatever the payload: the count is the handler's.
            {n::kSongComment, &L::handle_song_comment, {}},
            {n::kFloorComment, &L::handle_floor_comment, {}},
            {n::kPlayPosition, &L::handle_play_position, {}},
            {n::kPlayPositionMoved, &L::handle_play_position_moved, {}},
            {n::kPauseSong, &L::handle_pause_song, {}},
            {n::kResumeSong, &L::handle_resume_song, {}},
            {n::kLoginState, &L::handle_login_state, counted},
            {n::kWhoJoined, &L::handle_who_joined, {}},
            {n::kWhoLeft, &L::handle_who_left, {}},
            {n::kLyricLine, &L::handle_lyric_line, {}},
            {n::kRequestsForbidden, &L::handle_requests_forbidden, {}},
            {n::kRequestsAllowed, &L::handle_requests_allowed, {}},
            {n::kUninstall, &L::handle_uninstall, {}},
            {n::kSkipNotice, &L::handle_skip_notice, {}},
            {n::kSkipAllowed, &L::handle_skip_allowed, {}},
            {n::kSkipForbidden, &L::handle_skip_forbidden, {}},
            {n::kSkipButtonShown, &L::handle_skip_button_shown, {}},
            {n::kRequestInterval, &L::handle_request_interval, {}},
            {n::kFewRequestsLeft, &L::handle_few_requests_left, {}},
            {n::kSongProgress, &L::handle_song_progress, {}},
            {n::kChatTimeRelay, &L::handle_chat_time_relay, {}},
            {n::kSongTime, &L::handle_song_time, {}},
            {n::kOnlineUsers, &L::handle_online_users, {}},
            {n::kRequestList, &L::handle_request_list, {}},
            {n::kRequestListEmpty, &L::handle_request_list_empty, {}},
            {n::kGroupNameAndCount, &L::handle_group_name, counted},
            {n::kReceivedText, &L::handle_received_text, counted},
            {n::kReceivedPicture, &L::handle_received_picture, counted},
            {n::kReceivedAnimatedEmoticon, &L::handle_received_emoticon, counted},
        });
    return table;
}

ClientLink::ClientLink(ClientGlobals& globals, ClientView& view, const TextMeasurer& measurer,
                       ClientLinkOptions options)
    : globals_(globals),
      view_(view),
      local_time_(options.local_time ? std::move(options.local_time) : system_local_time()),
      playback_(std::move(options.playback)),
      chat_(globals.chat_row_counter, view, measurer),
      queue_([this](LinkClientEvent& event) { dispatch_server_message(event); }) {}

ClientLink::~ClientLink() {
    if (globals_.link_client) globals_.link_client->disconnect();
}

// ---- The connection ----------------------------------------------------------------------

void ClientLink::set_connection(ConnectionState state) {
    connection_ = state;
    view_.changed(ClientChange::Connection);
}

void ClientLink::toggle_server_connection(int port, const std::string& address) {
    if (connection_ == ConnectionState::NotConnected) {
        connect_to_server(port, address);
    } else {
        // A click while connecting gives the attempt up, as a click while connected ends it.
        disconnect_by_button();
    }
}

bool ClientLink::connect_to_server(int port, const std::string& address) {
    queue_.clear();
    connection_life_.renew();
    set_connection(ConnectionState::Connecting);
    if (!globals_.link_client) {
        connect_finished(false);
        return false;
    }
    const runtime::LifeToken attempt = connection_life_.token();
    globals_.link_client->connect_async(
        port, address,
        [this, attempt](const LinkClientEvent& event) {
            if (attempt.alive()) client_link_callback(event);
        },
        [this, attempt](bool ok) {
            if (attempt.alive()) connect_finished(ok);
        });
    return true;
}

void ClientLink::connect_finished(bool ok) {
    if (!ok) {
        sound_switch_shown_ = false;
        set_connection(ConnectionState::NotConnected);
        view_.show_notice(false, "连接失败！！");
        return;
    }
    send_chat_time();
    sound_switch_shown_ = true;
    set_connection(ConnectionState::Connected);
    // The two sends keep their order on the wire: 聊天时间 first, then 用户加入.
    send(link_name::kUserJoin, link_fields_payload({nickname_, get_local_ip()}));
    view_.show_notice(true, "连接成功！");
}

void ClientLink::disconnect_by_button() {
    if (globals_.link_client) globals_.link_client->disconnect();
    connection_life_.renew();
    queue_.clear();
    sound_switch_shown_ = false;
    set_connection(ConnectionState::NotConnected);
    // A playing stream goes on.
    view_.show_notice(true, "已断开连接！");
}

// ---- Sending -----------------------------------------------------------------------------

bool ClientLink::send(std::string_view name, std::string_view payload) {
    if (!globals_.link_client) return false;
    const Bytes message = build_link_message(name, payload);
    return !message.empty() && globals_.link_client->send(message);
}

bool ClientLink::send_message(std::string_view message) {
    return globals_.link_client && !message.empty() && globals_.link_client->send(message);
}

void ClientLink::send_name_change(std::string nickname) {
    nickname_ = std::move(nickname);
    if (connected()) send(link_name::kNameChange, link_text_payload(nickname_));
}

void ClientLink::request_skip_song() {
    if (!send(link_name::kClientSkip, link_text_payload(nickname_)))
        view_.show_error_box("切歌失败！", kErrorTitle);
}

std::string ClientLink::send_chat_time() {
    const LocalTime now = local_time_();
    globals_.last_chat_minute = minute_of_day(now);
    send(link_name::kChatTime, link_text_payload(std::to_string(globals_.last_chat_minute)));
    return chat_time_text(now);
}

bool ClientLink::send_chat_text(const std::string& text) {
    if (text.empty()) return false;
    if (!send(link_name::kSendText,
              link_fields_payload({globals_.own_avatar_url, nickname_, text}))) {
        view_.show_error_box(kSendFailed, kErrorTitle);
        return false;
    }
    return true;
}

bool ClientLink::send_chat_picture(std::string_view file_bytes) {
    const std::string encoded = encode_chat_picture(file_bytes);
    if (encoded.empty() ||
        !send(link_name::kSendPicture,
              link_fields_payload({globals_.own_avatar_url, nickname_, encoded}))) {
        view_.show_error_box(kSendFailed, kErrorTitle);
        return false;
    }
    return true;
}

bool ClientLink::send_emoticon(const std::string& url) {
    if (!send(link_name::kSendAnimatedEmoticon,
              link_fields_payload({globals_.own_avatar_url, nickname_, url}))) {
        view_.show_error_box(kSendFailed, kErrorTitle);
        return false;
    }
    return true;
}

// ---- The dispatcher ----------------------------------------------------------------------

void ClientLink::client_link_callback(const LinkClientEvent& event) {
    queue_.push(event);
}

void ClientLink::dispatch_server_message(const LinkClientEvent& event) {
    if (event.kind == LinkClientEventKind::connection_lost) {
        connection_life_.renew();
        // The sound switch keeps its visibility and a playing stream goes on.
        set_connection(ConnectionState::NotConnected);
        view_.show_notice(true, "已断开连接！");
        return;
    }
    if (event.data.empty()) return;
    ServerMessage m;
    split_link_message(event.data, m.name, m.payload);
    m.received = event.received;
    dispatch_table().dispatch(*this, m);
}

// ---- Song starts and the player (in-step playback does the playing) ----------------------

void ClientLink::on_song_start(const ServerMessage& m, bool first_fetch, bool time_line) {
    if (time_line) time_line_check();
    globals_.playback.current_song_id = m.fields[1];
    if (playback_.song_started)
        playback_.song_started(SongStart{m.fields[0], m.fields[1], first_fetch, m.received});
}

void ClientLink::handle_first_fetch(const ServerMessage& m) {
    on_song_start(m, true, false);
}

void ClientLink::handle_system_random(const ServerMessage& m) {
    on_song_start(m, false, true);
}

void ClientLink::handle_song_started(const ServerMessage& m) {
    on_song_start(m, false, true);
}

void ClientLink::handle_play_position(const ServerMessage& m) {
    globals_.playback.server_position = text_to_int64(link_payload_text(m.payload));
    if (playback_.play_position)
        playback_.play_position(globals_.playback.server_position, m.received);
}

void ClientLink::handle_play_position_moved(const ServerMessage& m) {
    if (playback_.play_position_moved)
        playback_.play_position_moved(text_to_int64(link_payload_text(m.payload)), m.received);
}

void ClientLink::handle_pause_song(const ServerMessage& m) {
    if (playback_.pause_song) playback_.pause_song(m.received);
}

void ClientLink::handle_resume_song(const ServerMessage& m) {
    if (playback_.resume_song) playback_.resume_song(m.received);
}

// ---- Comments ----------------------------------------------------------------------------

void ClientLink::handle_song_comment(const ServerMessage& m) {
    comment_clock_period_ = kCommentClockPeriod;
    view_.changed(ClientChange::CommentClock);
    if (link_payload_text(m.payload) == kNoComment) {
        globals_.kept_hot_comment = {};
    } else if (m.counted) {
        globals_.kept_hot_comment = {m.fields[0], m.fields[1], m.fields[2]};
    } else {
        return;
    }
    hot_comment_shown_ = false;
}

void ClientLink::handle_floor_comment(const ServerMessage& m) {
    if (link_payload_text(m.payload) == kNoComment) {
        globals_.kept_floor_comment = {};
    } else if (m.counted) {
        globals_.kept_floor_comment = {m.fields[0], m.fields[1], m.fields[2]};
    } else {
        return;
    }
    floor_comment_shown_ = false;
}

void ClientLink::show_due_comments() {
    const std::string& time = song_time_;
    const std::string elapsed = time.substr(0, time.find(kTimeSeparator));
    // The clock ticks every second while the time label changes every half second: each
    // comment shows once however the two fall.
    const SongComment& hot = globals_.kept_hot_comment;
    if (elapsed == "00:05" && !hot.nickname.empty() && !hot_comment_shown_) {
        hot_comment_shown_ = true;
        add_text_bubble(kOtherSide, hot.avatar_url, hot.nickname, hot.content);
    }
    const SongComment& floor = globals_.kept_floor_comment;
    if (elapsed == "00:08" && !floor.nickname.empty() && !floor_comment_shown_) {
        floor_comment_shown_ = true;
        add_text_bubble(kOtherSide, floor.avatar_url, floor.nickname, floor.content);
    }
    if (elapsed == "00:10") {
        comment_clock_period_ = 0;
        view_.changed(ClientChange::CommentClock);
    }
}

// ---- Account, users and notices ----------------------------------------------------------

void ClientLink::handle_login_state(const ServerMessage& m) {
    globals_.server_account_state = m.fields[0];
    globals_.request_gate.server_vip_type = m.fields[1];
    if (m.fields[0] != kLoggedIn) return;
    if (m.fields[1] == "0") {
        add_system_line("当前服务端账号已登录，不可点播VIP歌曲");
    } else if (m.fields[1] == "11") {
        add_system_line("当前服务端账号已登录，可点播VIP歌曲");
    }
}

void ClientLink::handle_who_joined(const ServerMessage& m) {
    // Always a time line before a join notice.
    add_system_line(send_chat_time());
    add_system_line(link_payload_text(m.payload) + " 加入聊天室");
}

void ClientLink::handle_who_left(const ServerMessage& m) {
    add_system_line(link_payload_text(m.payload) + " 退出聊天室");
}

void ClientLink::handle_lyric_line(const ServerMessage& m) {
    lyric_line_ = cut_lyric_line(link_payload_text(m.payload));
    view_.changed(ClientChange::LyricLine);
}

void ClientLink::handle_requests_forbidden(const ServerMessage&) {
    requests_forbidden_ = true;
    view_.changed(ClientChange::RequestPages);
    add_system_line("你已经被禁止点歌");
}

void ClientLink::handle_requests_allowed(const ServerMessage&) {
    requests_forbidden_ = false;
    view_.changed(ClientChange::RequestPages);
    add_system_line("你已经可以正常点歌");
}

void ClientLink::handle_uninstall(const ServerMessage&) {
    view_.end_process();
}

void ClientLink::handle_skip_notice(const ServerMessage& m) {
    add_system_line(link_payload_text(m.payload));
}

void ClientLink::handle_skip_allowed(const ServerMessage&) {
    skip_button_shown_ = true;
    view_.changed(ClientChange::SkipButton);
    add_system_line("切歌功能已开启");
}

void ClientLink::handle_skip_forbidden(const ServerMessage&) {
    skip_button_shown_ = false;
    view_.changed(ClientChange::SkipButton);
    add_system_line("切歌功能已禁止");
}

void ClientLink::handle_skip_button_shown(const ServerMessage& m) {
    skip_button_shown_ = text_to_bool(link_payload_text(m.payload));
    view_.changed(ClientChange::SkipButton);
}

void ClientLink::handle_request_interval(const ServerMessage& m) {
    globals_.request_gate.interval_seconds = text_to_int(link_payload_text(m.payload));
}

void ClientLink::handle_few_requests_left(const ServerMessage& m) {
    add_system_line(link_payload_text(m.payload));
}

void ClientLink::handle_song_progress(const ServerMessage& m) {
    progress_ = text_to_int(link_payload_text(m.payload));
    view_.changed(ClientChange::Progress);
}

void ClientLink::handle_chat_time_relay(const ServerMessage& m) {
    globals_.last_chat_minute = text_to_int(link_payload_text(m.payload));
}

void ClientLink::handle_song_time(const ServerMessage& m) {
    song_time_ = link_payload_text(m.payload);
    view_.changed(ClientChange::SongTime);
}

void ClientLink::handle_online_users(const ServerMessage& m) {
    online_users_ = parse_online_user_list_payload(m.payload);
    view_.changed(ClientChange::OnlineUsers);
}

void ClientLink::handle_request_list(const ServerMessage& m) {
    request_queue_ = parse_request_list_payload(m.payload);
    view_.changed(ClientChange::RequestQueue);
}

void ClientLink::handle_request_list_empty(const ServerMessage&) {
    request_queue_.clear();
    view_.changed(ClientChange::RequestQueue);
}

void ClientLink::handle_group_name(const ServerMessage& m) {
    group_label_ = m.fields[0] + "（" + m.fields[1] + "）";
    view_.changed(ClientChange::GroupName);
}

// ---- Chat messages -----------------------------------------------------------------------

int ClientLink::side_of(const std::string& sender) const {
    return sender == nickname_ ? kOwnSide : kOtherSide;
}

void ClientLink::handle_received_text(const ServerMessage& m) {
    time_line_check();
    add_text_bubble(side_of(m.fields[1]), m.fields[0], m.fields[1], m.fields[2]);
}

void ClientLink::handle_received_picture(const ServerMessage& m) {
    time_line_check();
    // A picture that fails its checks shows as an empty picture; nothing decodes it.
    const int serial = chat_.add_picture_bubble(side_of(m.fields[1]), {}, m.fields[1],
                                                decode_chat_picture(m.fields[2]));
    fetch_avatar(serial, m.fields[0]);
}

void ClientLink::handle_received_emoticon(const ServerMessage& m) {
    time_line_check();
    const int serial = chat_.add_emoticon_bubble(kOtherSide, {}, m.fields[1], {});
    fetch_avatar(serial, m.fields[0]);
    fetch_picture(serial, m.fields[2]);
}

// ---- The chat ----------------------------------------------------------------------------

void ClientLink::current_chat_minute() {
    globals_.current_minute = minute_of_day(local_time_());
}

void ClientLink::time_line_check() {
    current_chat_minute();
    if (time_line_due(globals_.current_minute, globals_.last_chat_minute))
        add_system_line(send_chat_time());
}

int ClientLink::add_system_line(std::string text) {
    return chat_.add_system_line(std::move(text));
}

int ClientLink::add_text_bubble(int side, const std::string& avatar_url, std::string name,
                                std::string text) {
    const int serial = chat_.add_text_bubble(side, {}, std::move(name), std::move(text));
    fetch_avatar(serial, avatar_url);
    return serial;
}

int ClientLink::add_now_playing_card(const std::string& cover_url, std::string song_name,
                                     std::string artists, std::string requester) {
    const int serial = chat_.add_now_playing_card({}, {}, std::move(song_name), std::move(artists),
                                                  std::move(requester));
    fetch_avatar(serial, globals_.admin_avatar_url);
    fetch_picture(serial, cover_url);
    return serial;
}

void ClientLink::fetch_avatar(int serial, const std::string& url) {
    if (serial == 0 || url.empty() || !globals_.fetcher) return;
    globals_.fetcher->fetch_picture(url, life_.token(), [this, serial](const FetchResult& r) {
        if (r.ok()) chat_.set_avatar(serial, r.bytes);
    });
}

void ClientLink::fetch_picture(int serial, const std::string& url) {
    if (serial == 0 || url.empty() || !globals_.fetcher) return;
    globals_.fetcher->fetch_picture(url, life_.token(), [this, serial](const FetchResult& r) {
        if (r.ok()) chat_.set_picture(serial, r.bytes);
    });
}

}  // namespace quarvel

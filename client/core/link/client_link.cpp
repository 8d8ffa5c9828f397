#include "client/core/link/client_link.h"

#include <utility>

#include "client/core/client_texts.h"
#include "client/core/link/client_chat.h"
#include "client/core/link/comment_clock.h"
#include "client/core/link/now_playing_labels.h"
#include "client/core/link/server_room.h"
#include "client/core/text_values.h"
#include "platform/system/local_address.h"
#include "toolkit/link/link_message.h"

namespace quarvel {

namespace {

constexpr std::string_view kLoggedIn = "已登录";
// Three empty fields, which the split returns as two: the song has no such comment.
constexpr std::string_view kNoComment = "g【*】cg【*】c";

}  // namespace

const ClientLink::DispatchTable& ClientLink::dispatch_table() {
    namespace n = link_name;
    using L = ClientLink;
    using T = DispatchTable;
    // In the order the names are tested.
    static const DispatchTable table(
        LinkOverlongFields::left_to_the_row,
        {
            T::row<&L::handle_first_fetch>(n::kFirstFetch),
            T::row<&L::handle_system_random>(n::kSystemRandom),
            T::row<&L::handle_song_started>(n::kSongStarted),
            // The comment clock starts whatever the payload: the count is the handler's.
            T::row<&L::handle_song_comment>(n::kSongComment),
            T::row<&L::handle_floor_comment>(n::kFloorComment),
            T::row<&L::handle_play_position>(n::kPlayPosition),
            T::row<&L::handle_play_position_moved>(n::kPlayPositionMoved),
            T::row<&L::handle_pause_song>(n::kPauseSong),
            T::row<&L::handle_resume_song>(n::kResumeSong),
            T::row<&L::handle_login_state>(n::kLoginState),
            T::row<&L::handle_who_joined>(n::kWhoJoined),
            T::row<&L::handle_who_left>(n::kWhoLeft),
            T::row<&L::handle_lyric_line>(n::kLyricLine),
            T::row<&L::handle_requests_forbidden>(n::kRequestsForbidden),
            T::row<&L::handle_requests_allowed>(n::kRequestsAllowed),
            T::row<&L::handle_uninstall>(n::kUninstall),
            T::row<&L::handle_skip_notice>(n::kSkipNotice),
            T::row<&L::handle_skip_allowed>(n::kSkipAllowed),
            T::row<&L::handle_skip_forbidden>(n::kSkipForbidden),
            T::row<&L::handle_skip_button_shown>(n::kSkipButtonShown),
            T::row<&L::handle_request_interval>(n::kRequestInterval),
            T::row<&L::handle_few_requests_left>(n::kFewRequestsLeft),
            T::row<&L::handle_song_progress>(n::kSongProgress),
            T::row<&L::handle_chat_time_relay>(n::kChatTimeRelay),
            T::row<&L::handle_song_time>(n::kSongTime),
            T::row<&L::handle_online_users>(n::kOnlineUsers),
            T::row<&L::handle_request_list>(n::kRequestList),
            T::row<&L::handle_request_list_empty>(n::kRequestListEmpty),
            T::row<&L::handle_group_name>(n::kGroupNameAndCount),
            T::row<&L::handle_received_text>(n::kReceivedText),
            T::row<&L::handle_received_picture>(n::kReceivedPicture),
            T::row<&L::handle_received_emoticon>(n::kReceivedAnimatedEmoticon),
        });
    return table;
}

ClientLink::ClientLink(LinkClient& link_client, ServerSender& sender, ClientView& view,
                       ClientChat& chat, ServerRoom& room, NowPlayingLabels& labels,
                       CommentClock& comments, PlaybackFollower& playback)
    : link_client_(link_client),
      sender_(sender),
      view_(view),
      chat_(chat),
      room_(room),
      labels_(labels),
      comments_(comments),
      playback_(playback),
      queue_([this](QueuedEvent& queued) {
          if (queued.song_start) --song_starts_waiting_;
          dispatch_server_message(queued.event);
      }) {}

ClientLink::~ClientLink() {
    close();
}

void ClientLink::close() {
    link_client_.disconnect();
    connection_life_.renew();
    clear_queue();
}

DispatchHold ClientLink::hold_dispatch() {
    queue_.hold();
    return DispatchHold(queue_life_.token(), [this] { queue_.release(); });
}

void ClientLink::clear_queue() {
    queue_.clear();
    song_starts_waiting_ = 0;
    queue_life_.renew();
}

// ---- The connection ----------------------------------------------------------------------

void ClientLink::set_connection(ConnectionState state) {
    connection_ = state;
    view_.connection_changed(connection_, sound_switch_shown_);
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
    clear_queue();
    connection_life_.renew();
    set_connection(ConnectionState::Connecting);
    const runtime::LifeToken attempt = connection_life_.token();
    link_client_.connect_async(
        port, address,
        [this, attempt](const LinkClientEvent& event) {
            if (attempt.alive()) client_link_callback(event);
        },
        [this, attempt, server = address + ":" + std::to_string(port)](bool ok,
                                                                       const std::string& failure) {
            if (attempt.alive()) connect_finished(ok, server, failure);
        });
    return true;
}

void ClientLink::connect_finished(bool ok, const std::string& server, const std::string& failure) {
    if (!ok) {
        sound_switch_shown_ = false;
        set_connection(ConnectionState::NotConnected);
        // The notice is the listeners' own two words; the log says where and why.
        view_.log("连接服务端 " + server + " 失败：" + failure);
        view_.show_notice(false, "连接失败！！");
        return;
    }
    chat_.send_chat_time();
    sound_switch_shown_ = true;
    set_connection(ConnectionState::Connected);
    // The two sends keep their order on the wire: 聊天时间 first, then 用户加入.
    sender_.send(link_name::kUserJoin, link_fields_payload({nickname(), get_local_ip()}));
    view_.show_notice(true, "连接成功！");
}

void ClientLink::disconnect_by_button() {
    close();
    sound_switch_shown_ = false;
    set_connection(ConnectionState::NotConnected);
    // A playing stream goes on.
    view_.show_notice(true, "已断开连接！");
}

// ---- Sending -----------------------------------------------------------------------------

void ClientLink::send_name_change(std::string nickname) {
    set_nickname(std::move(nickname));
    if (connected()) sender_.send(link_name::kNameChange, link_text_payload(sender_.nickname()));
}

void ClientLink::request_skip_song() {
    if (!sender_.send(link_name::kClientSkip, link_text_payload(nickname())))
        view_.show_error_box("切歌失败！", kErrorTitle);
}

// ---- The dispatcher ----------------------------------------------------------------------

void ClientLink::client_link_callback(const LinkClientEvent& event) {
    QueuedEvent queued{event};
    if (event.kind == LinkClientEventKind::data) {
        const std::string name = link_message_name(event.data);
        queued.song_start = name == link_name::kFirstFetch || name == link_name::kSystemRandom ||
                            name == link_name::kSongStarted;
    }
    if (queued.song_start) ++song_starts_waiting_;
    queue_.push(std::move(queued));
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

// ---- Song starts and the player: in-step playback follows them ---------------------------

void ClientLink::on_song_start(const ServerMessage& m, const LinkSongShape& song, bool first_fetch,
                               bool time_line) {
    if (time_line) chat_.time_line_check();
    // A start that a later one already waits behind is over before anything of it could be
    // heard: it is not worth holding every later message for its details.
    playback_.song_started(
        SongStart{song.requester, song.song_id, first_fetch, m.received, song_starts_waiting_ > 0},
        *this);
}

void ClientLink::handle_first_fetch(const ServerMessage& m, const FirstFetchFields& f) {
    on_song_start(m, f, true, false);
}

void ClientLink::handle_system_random(const ServerMessage& m, const SystemRandomFields& f) {
    on_song_start(m, f, false, true);
}

void ClientLink::handle_song_started(const ServerMessage& m, const SongStartedFields& f) {
    on_song_start(m, f, false, true);
}

void ClientLink::handle_play_position(const ServerMessage& m) {
    playback_.play_position(text_to_int64(link_payload_text(m.payload)), m.received);
}

void ClientLink::handle_play_position_moved(const ServerMessage& m) {
    playback_.play_position_moved(text_to_int64(link_payload_text(m.payload)), m.received);
}

void ClientLink::handle_pause_song(const ServerMessage& m) {
    playback_.pause_song(m.received);
}

void ClientLink::handle_resume_song(const ServerMessage& m) {
    playback_.resume_song(m.received);
}

// ---- Comments ----------------------------------------------------------------------------

void ClientLink::handle_song_comment(const ServerMessage& m,
                                     const LinkFieldsAnyCount<SongCommentFields>& f) {
    comments_.start_clock();
    if (link_payload_text(m.payload) == kNoComment) {
        comments_.keep_hot_comment({});
    } else if (f.counted) {
        comments_.keep_hot_comment(
            {f.counted->avatar_url, f.counted->nickname, f.counted->content});
    }
}

void ClientLink::handle_floor_comment(const ServerMessage& m,
                                      const LinkFieldsAnyCount<FloorCommentFields>& f) {
    if (link_payload_text(m.payload) == kNoComment) {
        comments_.keep_floor_comment({});
    } else if (f.counted) {
        comments_.keep_floor_comment(
            {f.counted->avatar_url, f.counted->nickname, f.counted->content});
    }
}

// ---- Account, users and notices ----------------------------------------------------------

void ClientLink::handle_login_state(const ServerMessage&, const LoginStateFields& f) {
    room_.set_server_account(f.state, f.vip_type);
    if (f.state != kLoggedIn) return;
    if (f.vip_type == kOrdinaryVipType) {
        chat_.add_system_line("当前服务端账号已登录，不可点播VIP歌曲");
    } else if (f.vip_type == kMemberVipType) {
        chat_.add_system_line("当前服务端账号已登录，可点播VIP歌曲");
    }
}

void ClientLink::handle_who_joined(const ServerMessage& m) {
    // Always a time line before a join notice.
    chat_.add_system_line(chat_.send_chat_time());
    chat_.add_system_line(link_payload_text(m.payload) + " 加入聊天室");
}

void ClientLink::handle_who_left(const ServerMessage& m) {
    chat_.add_system_line(link_payload_text(m.payload) + " 退出聊天室");
}

void ClientLink::handle_lyric_line(const ServerMessage& m) {
    labels_.set_lyric_line(link_payload_text(m.payload));
}

void ClientLink::handle_requests_forbidden(const ServerMessage&) {
    room_.set_requests_forbidden(true);
    chat_.add_system_line("你已经被禁止点歌");
}

void ClientLink::handle_requests_allowed(const ServerMessage&) {
    room_.set_requests_forbidden(false);
    chat_.add_system_line("你已经可以正常点歌");
}

void ClientLink::handle_uninstall(const ServerMessage&) {
    view_.end_process();
}

void ClientLink::handle_skip_notice(const ServerMessage& m) {
    chat_.add_system_line(link_payload_text(m.payload));
}

void ClientLink::handle_skip_allowed(const ServerMessage&) {
    room_.set_skip_button_shown(true);
    chat_.add_system_line("切歌功能已开启");
}

void ClientLink::handle_skip_forbidden(const ServerMessage&) {
    room_.set_skip_button_shown(false);
    chat_.add_system_line("切歌功能已禁止");
}

void ClientLink::handle_skip_button_shown(const ServerMessage& m) {
    room_.set_skip_button_shown(text_to_bool(link_payload_text(m.payload)));
}

void ClientLink::handle_request_interval(const ServerMessage& m) {
    room_.set_request_interval(text_to_int(link_payload_text(m.payload)));
}

void ClientLink::handle_few_requests_left(const ServerMessage& m) {
    chat_.add_system_line(link_payload_text(m.payload));
}

void ClientLink::handle_song_progress(const ServerMessage& m) {
    labels_.set_progress(text_to_int(link_payload_text(m.payload)));
}

void ClientLink::handle_chat_time_relay(const ServerMessage& m) {
    chat_.set_last_chat_minute(text_to_int(link_payload_text(m.payload)));
}

void ClientLink::handle_song_time(const ServerMessage& m) {
    labels_.set_song_time(link_payload_text(m.payload));
}

void ClientLink::handle_online_users(const ServerMessage& m) {
    room_.set_online_users(parse_online_user_list_payload(m.payload));
}

void ClientLink::handle_request_list(const ServerMessage& m) {
    room_.set_request_queue(parse_request_list_payload(m.payload));
}

void ClientLink::handle_request_list_empty(const ServerMessage&) {
    room_.set_request_queue({});
}

void ClientLink::handle_group_name(const ServerMessage&, const GroupNameAndCountFields& f) {
    room_.set_group(f.group_name, f.user_count);
}

// ---- Chat messages: a time line first when one is due ------------------------------------

void ClientLink::handle_received_text(const ServerMessage&, const ReceivedTextFields& f) {
    chat_.time_line_check();
    chat_.add_received_text(f.avatar_url, f.nickname, f.content);
}

void ClientLink::handle_received_picture(const ServerMessage&, const ReceivedPictureFields& f) {
    chat_.time_line_check();
    chat_.add_received_picture(f.avatar_url, f.nickname, f.content);
}

void ClientLink::handle_received_emoticon(const ServerMessage&,
                                          const ReceivedAnimatedEmoticonFields& f) {
    chat_.time_line_check();
    chat_.add_received_emoticon(f.avatar_url, f.nickname, f.content);
}

}  // namespace quarvel

#include "server/core/link_service.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "server/core/server_globals.h"
#include "toolkit/audio/audio_player.h"
#include "toolkit/json/json_document.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_message.h"
#include "toolkit/song/song_detail.h"

namespace quarvel {

namespace {

// Longest song id quoted back in the log: the id comes from a listener.
constexpr std::size_t kLoggedIdMax = 64;

}  // namespace

std::string listen_failure_line(int port, int error) {
    std::string cause;
    switch (error) {
        case EADDRINUSE:
            cause = "该端口已被其它程序占用，请关闭那个程序或在其它设置中换一个端口";
            break;
        case EACCES:
        case EPERM:
            cause =
                "没有使用该端口的权限（1024以下的端口需要root或cap_net_bind_service权限），"
                "请在其它设置中换一个1024以上的端口";
            break;
        case EADDRNOTAVAIL:
            cause = "本机没有可用于监听的地址";
            break;
        case EINVAL:
            cause = "端口或监听地址无效";
            break;
        default:
            cause = error != 0 ? std::string(std::strerror(error)) : std::string("原因不明");
            break;
    }
    return "【系统】无法监听端口" + std::to_string(port) + "：" + cause;
}

// One row of the dispatcher's table: the message, its handler, whether a payload with another
// field count than the catalogue's is dropped before the handler, and whether only a
// connection that has joined may send it.
struct LinkService::Route {
    std::string_view name;
    void (LinkService::*handler)(const ClientMessage&);
    bool needs_count;
    bool needs_join;
};

const std::vector<LinkService::Route>& LinkService::routes() {
    namespace n = link_name;
    // In the order the names are tested; a message matches at most one row.
    static const std::vector<Route> table = {
        {n::kUserJoin, &LinkService::handle_join, false, false},
        {n::kGetPlayPosition, &LinkService::handle_get_play_position, false, false},
        {n::kRequestSong, &LinkService::handle_request_song, true, true},
        {n::kNameChange, &LinkService::handle_name_change, false, true},
        {n::kClientSkip, &LinkService::handle_client_skip, false, true},
        {n::kSendText, &LinkService::handle_send_text, false, true},
        {n::kSendPicture, &LinkService::handle_send_picture, false, true},
        {n::kSendEmoticon, &LinkService::handle_send_emoticon, false, true},
        {n::kSendAnimatedEmoticon, &LinkService::handle_send_animated_emoticon, false, true},
        {n::kChatTime, &LinkService::handle_chat_time, false, false},
    };
    return table;
}

LinkService::LinkService(ServerGlobals& globals, ServerView& view, WindowPoster poster,
                         LinkServiceHooks hooks, LinkOptions link_options)
    : globals_(globals),
      view_(view),
      hooks_(std::move(hooks)),
      server_(std::make_unique<LinkServer>(poster, std::move(link_options))),
      queue_([this](ClientMessage& m) { dispatch_client_message(m); }),
      detail_worker_(poster, 1) {}

LinkService::~LinkService() {
    // Stopping first means no event still queued for the window thread reaches this object.
    server_->stop();
}

// ---- Starting and stopping ---------------------------------------------------------------

void LinkService::set_running(bool running) {
    running_ = running;
    view_.changed(ServerChange::Running);
}

void LinkService::toggle_server() {
    if (running_) {
        stop_service();
    } else {
        start_service();
    }
}

void LinkService::start_service() {
    ServerClocks& clocks = globals_.clocks;
    log("【系统】服务端启动中....");
    if (!server_->start(globals_.port,
                        [this](const LinkServerEvent& event) { server_link_callback(event); })) {
        log("【系统】服务端启动失败！！！");
        log(listen_failure_line(globals_.port, server_->start_error()));
        set_running(false);
        return;
    }
    clocks.request.set_period(kMainClockPeriod);
    clocks.progress.set_period(kMainClockPeriod);
    globals_.request_flag = 1;
    log("【系统】服务端启动成功");
    log("【系统】音乐系统开启中....");
    ServerPlayerPort& player = hooks_.player;
    if (player.init && !player.init()) {
        log("【系统】音乐系统初始化失败！！！");
        log("【系统】服务端停止中....");
        clocks.request.set_period(0);
        clocks.progress.set_period(0);
        server_->stop();
        log("【系统】关闭服务端成功！");
        set_running(false);
        view_.sound_card_failure();
        return;
    }
    log("【系统】音乐系统初始化成功");
    // The automatic choice may have fallen back to the silent output: the operator must hear
    // of it here, not from a quiet loudspeaker.
    if (player.output) {
        const std::string output = audio_output_text(player.output());
        if (!output.empty()) log("【系统】" + output);
    }
    globals_.new_user_status = std::string(kStatusRequestsAllowed);
    log("【系统】启动服务端成功！");
    set_running(true);
}

void LinkService::stop_service() {
    ServerClocks& clocks = globals_.clocks;
    clocks.request.set_period(0);
    clocks.progress.set_period(0);
    log("【系统】服务端停止中....");
    stop_link();
    log("【系统】关闭音乐系统中....");
    if (hooks_.player.free) hooks_.player.free();
    log("【系统】音乐系统已关闭");
    log("【系统】关闭服务端成功！");
    set_running(false);
}

void LinkService::stop_link() {
    server_->stop();
    // Answers still on their way belong to the service that stopped, and so do the events
    // that waited for them.
    service_life_.renew();
    queue_.clear();
}

// ---- Sending -----------------------------------------------------------------------------

void LinkService::send_to(LinkHandle handle, std::string_view name, std::string_view payload) {
    const Bytes message = build_link_message(name, payload);
    if (!message.empty()) server_->send(handle, message);
}

std::vector<LinkHandle> LinkService::user_handles() const {
    std::vector<LinkHandle> handles;
    handles.reserve(users_.rows().size());
    for (const OnlineUser& user : users_.rows()) handles.push_back(user.handle);
    return handles;
}

void LinkService::send_message_to_every_user(std::string_view message) {
    if (message.empty()) return;
    // One framing shared by every row, first row first; a handle no longer connected is
    // dropped by the server.
    server_->broadcast(user_handles(), message);
}

void LinkService::send_messages_to_every_user(std::initializer_list<std::string_view> messages) {
    const std::vector<LinkHandle> handles = user_handles();
    for (std::string_view message : messages) {
        if (!message.empty()) server_->broadcast(handles, message);
    }
}

void LinkService::send_to_every_user(std::string_view name, std::string_view payload) {
    send_message_to_every_user(build_link_message(name, payload));
}

bool LinkService::song_is_playing() const {
    const ServerPlayerPort& player = hooks_.player;
    const int state = player.state ? player.state() : 0;
    return state == 1 && !globals_.now_playing.song_id.empty();
}

void LinkService::broadcast_online_users() {
    send_to_every_user(link_name::kOnlineUsers, build_online_user_list_payload(users_.names()));
}

void LinkService::broadcast_request_list() {
    if (requests_.count() == 0) {
        send_to_every_user(link_name::kRequestListEmpty, {});
    } else {
        send_to_every_user(link_name::kRequestList,
                           build_request_list_payload(requests_.request_list_rows()));
    }
}

void LinkService::broadcast_group_name() {
    send_to_every_user(link_name::kGroupNameAndCount,
                       link_fields_payload({group_name, std::to_string(users_.count())}));
}

void LinkService::apply_request_interval() {
    send_to_every_user(link_name::kRequestInterval, link_text_payload(request_interval));
}

void LinkService::on_client_skip_switch(int state) {
    if (state == 1) {
        client_skip_on_ = true;
        send_to_every_user(link_name::kSkipAllowed, kLinkZeroBytePayload);
        log("【系统】客户端切歌功能已打开");
    } else if (state == 0) {
        client_skip_on_ = false;
        send_to_every_user(link_name::kSkipForbidden, kLinkZeroBytePayload);
        log("【系统】客户端切歌功能已关闭");
    }
}

// ---- Client events -----------------------------------------------------------------------

namespace {

ClientMessage take_apart(const LinkServerEvent& event) {
    ClientMessage m;
    m.kind = event.kind;
    m.from = event.handle;
    if (event.kind == LinkServerEventKind::data && !event.data.empty()) {
        split_link_message(event.data, m.name, m.payload);
    }
    return m;
}

}  // namespace

void LinkService::server_link_callback(const LinkServerEvent& event) {
    ClientMessage m = take_apart(event);
    // A join lifts the link's small-message limit at once, before the join waits its turn
    // in the queue: a picture sent right behind it must not close the connection. Only a
    // join that will make a user row counts.
    if (m.name == link_name::kUserJoin && link_payload_fields(m.payload, 2)) {
        server_->mark_joined(m.from);
    }
    queue_.push(std::move(m));
}

void LinkService::dispatch_client_message(const LinkServerEvent& event) {
    ClientMessage m = take_apart(event);
    dispatch_client_message(m);
}

void LinkService::dispatch_client_message(ClientMessage& m) {
    switch (m.kind) {
        case LinkServerEventKind::connected:
            return;
        case LinkServerEventKind::disconnected:
            handle_leave(m.from);
            return;
        case LinkServerEventKind::data:
            break;
    }
    if (m.name.empty()) return;
    for (const Route& route : routes()) {
        if (route.name != m.name) continue;
        if (route.needs_join && users_.find(m.from) < 0) return;
        const LinkMessageKind* kind = find_link_message_kind(m.name, LinkDirection::to_server);
        if (kind && kind->shape == LinkPayloadShape::fields) {
            m.fields = link_payload_fields(m.payload);
            m.counted = m.fields.size() == static_cast<std::size_t>(kind->field_count);
            if (route.needs_count && !m.counted) return;
        }
        (this->*route.handler)(m);
        return;
    }
}

void LinkService::handle_leave(LinkHandle handle) {
    // Handles are never reused within a run, so this removes only the row of the connection
    // that left, however late its event arrives.
    const int row = users_.find(handle);
    if (row >= 0) {
        log("【系统】" + users_.at(row).nickname + " 离开了");
        users_.remove(handle);
        view_.changed(ServerChange::Users);
    }
    online_count_ = static_cast<int>(server_->client_count());
    view_.changed(ServerChange::OnlineCount);
    broadcast_online_users();
    send_to_every_user(link_name::kOnlineCount, link_text_payload(std::to_string(online_count_)));
}

void LinkService::handle_join(const ClientMessage& m) {
    // Without even a nickname there is nobody to add, greet or name to the others.
    if (m.fields.empty()) return;
    const std::string& nickname = m.fields[0];
    if (m.counted) {
        OnlineUser user{.handle = m.from,
                        .nickname = nickname,
                        .address = m.fields[1],
                        .login_time = format_login_time(),
                        .status = globals_.new_user_status};
        if (users_.add(std::move(user))) view_.changed(ServerChange::Users);
    }
    online_count_ = users_.count();
    view_.changed(ServerChange::OnlineCount);
    log("【系统】" + nickname + " 登陆点歌系统");
    broadcast_online_users();
    broadcast_request_list();

    namespace n = link_name;
    const NowPlaying& now = globals_.now_playing;
    const MusicAccount& account = globals_.account;
    const Bytes interval =
        build_link_message(n::kRequestInterval, link_text_payload(request_interval));
    const Bytes skip =
        build_link_message(n::kSkipButtonShown, link_text_payload(client_skip_on_ ? "真" : "假"));
    const Bytes group = build_link_message(
        n::kGroupNameAndCount, link_fields_payload({group_name, std::to_string(users_.count())}));
    const Bytes who = build_link_message(n::kWhoJoined, link_text_payload(nickname));
    const Bytes login =
        build_link_message(n::kLoginState, link_fields_payload({account.state, account.vip_type}));

    for (const OnlineUser& user : users_.rows()) {
        const LinkHandle to = user.handle;
        if (song_is_playing()) {
            send_to(to, n::kFirstFetch, link_fields_payload({now.requester, now.song_id}));
            send_to(to, n::kPlayPosition,
                    link_text_payload(std::to_string(hooks_.player.position())));
        }
        for (const Bytes* message : {&interval, &skip, &group, &who, &login}) {
            if (!message->empty()) server_->send(to, *message);
        }
    }
}

void LinkService::handle_get_play_position(const ClientMessage& m) {
    if (!song_is_playing()) return;
    send_to(m.from, link_name::kPlayPosition,
            link_text_payload(std::to_string(hooks_.player.position())));
}

void LinkService::handle_request_song(const ClientMessage& m) {
    const int row = users_.find(m.from);
    if (users_.at(row).status == kStatusRequestsForbidden) return;
    add_song_request(m.fields[0], m.fields[1]);
}

void LinkService::handle_name_change(const ClientMessage& m) {
    users_.set_nickname(users_.find(m.from), link_payload_text(m.payload));
    view_.changed(ServerChange::Users);
    broadcast_online_users();
}

void LinkService::handle_client_skip(const ClientMessage& m) {
    if (!client_skip_on_) return;
    ServerClocks& clocks = globals_.clocks;
    if (hooks_.local_song_playing && hooks_.local_song_playing()) {
        if (hooks_.stop_local_song) hooks_.stop_local_song();
        clocks.local_song.set_period(0);
        clocks.request.set_period(kFastClockPeriod);
        clocks.progress.set_period(kFastClockPeriod);
    }
    if (hooks_.player.stop_stream) hooks_.player.stop_stream();
    set_skip_notice("当前歌曲已被 " + link_payload_text(m.payload) + " 切掉了");
    send_to_every_user(link_name::kSkipNotice, link_text_payload(skip_notice_));
}

void LinkService::set_skip_notice(std::string text) {
    skip_notice_ = std::move(text);
    view_.changed(ServerChange::SkipNotice);
}

void LinkService::handle_send_text(const ClientMessage& m) {
    if (m.counted) log("【" + m.fields[1] + "】:" + m.fields[2]);
    send_to_every_user(link_name::kReceivedText, m.payload);
}

void LinkService::handle_send_picture(const ClientMessage& m) {
    send_to_every_user(link_name::kReceivedPicture, m.payload);
}

void LinkService::handle_send_emoticon(const ClientMessage& m) {
    if (m.counted) log("【" + m.fields[1] + "】:发送了一个表情");
    send_to_every_user(link_name::kReceivedEmoticon, m.payload);
}

void LinkService::handle_send_animated_emoticon(const ClientMessage& m) {
    if (m.counted) log("【" + m.fields[1] + "】:发送了一个动态表情");
    send_to_every_user(link_name::kReceivedAnimatedEmoticon, m.payload);
}

void LinkService::handle_chat_time(const ClientMessage& m) {
    send_to_every_user(link_name::kChatTimeRelay, m.payload);
}

// ---- The request queue -------------------------------------------------------------------

namespace {

struct DetailAnswer {
    bool fetched = false;
    SongDetail detail;
};

}  // namespace

void LinkService::add_song_request(std::string requester, std::string song_id) {
    set_empty_queue_hint(false);
    // Nothing after this request is looked at before it is queued (or refused), as if the
    // fetch were done right here; but the window thread does not wait for the web.
    queue_.hold();
    const std::string base_url = globals_.music_host.base_url();
    detail_worker_.run(
        service_life_.token(),
        [base_url, song_id] {
            // Each fetch parses into a document of its own: nothing is shared with the
            // window thread.
            DetailAnswer answer;
            JsonDocument document;
            answer.fetched = fetch_song_detail(answer.detail, document, base_url, song_id);
            return answer;
        },
        [this, requester = std::move(requester), song_id](DetailAnswer answer) {
            // An answer without a song leaves every field empty: no row for it either. A row
            // must never stand for a song nobody asked for.
            if (!answer.fetched || answer.detail.id.empty()) {
                log("【系统】获取歌曲信息失败，未加入点歌列表：" + song_id.substr(0, kLoggedIdMax));
            } else {
                globals_.song_detail = answer.detail;
                requests_.append(SongRequest{answer.detail.name, answer.detail.artists, requester,
                                             answer.detail.id});
                requests_changed();
            }
            queue_.release();
        });
}

void LinkService::set_empty_queue_hint(bool shown) {
    if (empty_queue_hint_ == shown) return;
    empty_queue_hint_ = shown;
    view_.changed(ServerChange::Requests);
}

void LinkService::requests_changed() {
    view_.changed(ServerChange::Requests);
    broadcast_request_list();
}

void LinkService::pin_request_row(int row) {
    if (row == 0) return;
    pin_selected_request(row);
}

void LinkService::pin_selected_request(int row) {
    // Row 0 too: it is put back on top and the queue goes out again.
    if (!requests_.move_to_top(row)) return;
    requests_changed();
}

void LinkService::delete_request_row(int row) {
    if (!requests_.take(row)) return;
    requests_changed();
}

void LinkService::clear_requests() {
    requests_.clear();
    requests_changed();
}

void LinkService::play_selected_request(int row) {
    if (!requests_.valid_row(row)) return;
    if (hooks_.play_request) hooks_.play_request(row);
}

// ---- The operator's actions on users -----------------------------------------------------

void LinkService::kick_user(int row) {
    if (!users_.valid_row(row)) return;
    const LinkHandle handle = users_.at(row).handle;
    send_to(handle, link_name::kUninstall, kLinkZeroBytePayload);
    // The client ends itself on 卸载; closing the connection once the message is written
    // makes sure it goes even if it does not. The row goes with the disconnection.
    server_->close_when_sent(handle);
}

void LinkService::set_user_status(int row, std::string_view message, std::string_view status) {
    if (!users_.valid_row(row)) return;
    send_to(users_.at(row).handle, message, kLinkZeroBytePayload);
    users_.set_status(row, status);
    view_.changed(ServerChange::Users);
}

void LinkService::forbid_requests(int row) {
    set_user_status(row, link_name::kRequestsForbidden, kStatusRequestsForbidden);
}

void LinkService::allow_requests(int row) {
    set_user_status(row, link_name::kRequestsAllowed, kStatusRequestsAllowed);
}

}  // namespace quarvel

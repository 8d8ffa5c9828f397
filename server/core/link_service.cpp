#include "server/core/link_service.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "base/text/text_encoding.h"
#include "base/text/utf8_prefix.h"
#include "server/core/link_limits.h"
#include "server/core/server_globals.h"
#include "server/core/system_reason.h"
#include "toolkit/audio/audio_player.h"
#include "toolkit/json/json_document.h"
#include "toolkit/link/compressed_block.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_message.h"
#include "toolkit/music/song_detail.h"

namespace quarvel {

namespace {

// No more than `max` characters of UTF-8 text, counted no further than needed to tell.
bool chars_within(std::string_view utf8, std::size_t max) {
    return utf8_prefix_bytes(utf8, max) == utf8.size();
}

// The bound of each field of a message, in order; a field past the list has the last one's.
// 0: no bound of its own (the message's size bounds it).
struct FieldBounds {
    std::string_view name;
    std::initializer_list<std::size_t> bounds;
};

const FieldBounds* field_bounds(std::string_view name) {
    namespace n = link_name;
    static const FieldBounds table[] = {
        {n::kUserJoin, {kMaxNicknameChars, kMaxReportedAddressChars}},
        {n::kRequestSong, {kMaxNicknameChars, kMaxSongIdChars}},
        {n::kNameChange, {kMaxNicknameChars}},
        {n::kClientSkip, {kMaxNicknameChars}},
        {n::kSendText, {kMaxAddressUrlChars, kMaxNicknameChars, kMaxChatTextChars}},
        {n::kSendPicture, {kMaxAddressUrlChars, kMaxNicknameChars, 0}},
        {n::kSendEmoticon, {kMaxAddressUrlChars, kMaxNicknameChars, kMaxAddressUrlChars}},
        {n::kSendAnimatedEmoticon, {kMaxAddressUrlChars, kMaxNicknameChars, kMaxAddressUrlChars}},
        {n::kChatTime, {kMaxChatTimeChars}},
    };
    for (const FieldBounds& f : table) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

// The request interval as the operator typed it: whole seconds, 0 (no interval) for anything
// else.
std::chrono::seconds interval_seconds(std::string_view text) {
    const std::string digits(text.substr(0, 16));
    const long long value = std::strtoll(digits.c_str(), nullptr, 10);
    // A day between two requests is as good as none at all.
    return std::chrono::seconds(std::clamp<long long>(value, 0, 24 * 3600));
}

}  // namespace

std::string listen_failure_line(int port, int error) {
    std::string cause;
    switch (error) {
        case EADDRINUSE:
            cause = "该端口已被其它程序占用";
            break;
        case EACCES:
        case EPERM:
            cause = "没有使用该端口的权限（1024以下的端口需要root或cap_net_bind_service权限）";
            break;
        case EADDRNOTAVAIL:
            cause = "本机没有可用于监听的地址";
            break;
        case EINVAL:
            cause = "端口或监听地址无效";
            break;
        default:
            cause = system_reason(error);
            break;
    }
    return "【系统】无法监听端口" + std::to_string(port) + "：" + cause;
}

std::string listen_failure_advice(int error, const std::filesystem::path& settings_file) {
    std::string what;
    switch (error) {
        case EADDRINUSE:
            what = "关闭占用该端口的程序后再启动，或换一个端口";
            break;
        case EACCES:
        case EPERM:
            what = "换一个1024以上的端口";
            break;
        default:
            what = "换一个端口";
            break;
    }
    // A path with blanks or quotes stays one word for the shell.
    std::string path = settings_file.empty() ? std::string("sys.ini") : settings_file.string();
    if (path.find_first_of(" \t'\"$`\\") != std::string::npos) {
        std::string quoted = "'";
        for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        path = quoted + "'";
    }
    return "【系统】" + what +
           "：端口在sys.ini的“端口”中设定（其它设置在服务停止时不可用）；"
           "先关闭服务端，在源代码目录运行 bash scripts/set-ini-key.sh " +
           path + " 端口 <新端口>，再启动服务端，听众连接新端口";
}

const LinkService::DispatchTable& LinkService::dispatch_table() {
    namespace n = link_name;
    using L = LinkService;
    using T = DispatchTable;
    constexpr LinkSender joined = LinkSender::joined;
    // In the order the names are tested. More fields than any message has make no message of
    // ours: it is not relayed either.
    static const DispatchTable table(
        LinkOverlongFields::dropped,
        {
            T::row<&L::handle_join>(n::kUserJoin),
            T::row<&L::handle_get_play_position>(n::kGetPlayPosition),
            T::row<&L::handle_request_song>(n::kRequestSong, joined),
            T::row<&L::handle_name_change>(n::kNameChange, joined),
            T::row<&L::handle_client_skip>(n::kClientSkip, joined),
            T::row<&L::handle_send_text>(n::kSendText, joined),
            // A picture is relayed as it came: the megabytes of its last field are never read.
            T::row<&L::handle_send_picture>(n::kSendPicture, joined),
            T::row<&L::handle_send_emoticon>(n::kSendEmoticon, joined),
            T::row<&L::handle_send_animated_emoticon>(n::kSendAnimatedEmoticon, joined),
            T::row<&L::handle_chat_time>(n::kChatTime),
        });
    return table;
}

LinkService::LinkService(ServerGlobals& globals, ServerView& view, ServerPlayerPort& player,
                         WindowPoster poster, LinkOptions link_options, const ServerTime& time)
    : globals_(globals),
      view_(view),
      time_(time),
      player_(player),
      server_(std::make_unique<LinkServer>(poster, link_options)),
      unjoined_message_limit_(link_options.unjoined_message_limit),
      queue_([this](ClientMessage& m) { dispatch_client_message(m); }),
      detail_worker_(poster, 1),
      relay_worker_(poster, 2) {}

LinkService::~LinkService() {
    // Stopping first means no event still queued for the window thread reaches this object.
    server_->stop();
}

// ---- Starting and stopping ---------------------------------------------------------------

void LinkService::set_running(bool running) {
    running_ = running;
    view_.running_changed(running_);
}

void LinkService::toggle_server() {
    if (running_) {
        stop_service();
    } else {
        start_service();
    }
}

void LinkService::start_service() {
    log("【系统】服务端启动中....");
    if (!server_->start(globals_.port,
                        [this](LinkServerEvent& event) { server_link_callback(event); })) {
        log("【系统】服务端启动失败！！！");
        log(listen_failure_line(globals_.port, server_->start_error()));
        log(listen_failure_advice(server_->start_error(), globals_.settings_file));
        set_running(false);
        return;
    }
    player_.service_started();
    log("【系统】服务端启动成功");
    log("【系统】音乐系统开启中....");
    if (!player_.open_output()) {
        log("【系统】音乐系统初始化失败！！！");
        // The box that follows blames the sound card, as it always did; the log says what the
        // output really answered.
        const std::string failure = player_.output_failure();
        log("【系统】无法打开声音输出：" + (failure.empty() ? std::string("原因不明") : failure) +
            "；请先启动声音服务（如 pulseaudio --start），或不设置QUARVEL_AUDIO_SINK"
            "（没有声音服务时以静音输出运行）");
        log("【系统】服务端停止中....");
        player_.set_clock_period(0);
        server_->stop();
        log("【系统】关闭服务端成功！");
        set_running(false);
        view_.sound_card_failure();
        return;
    }
    log("【系统】音乐系统初始化成功");
    // The automatic choice may have fallen back to the silent output: the operator must hear
    // of it here, not from a quiet loudspeaker.
    const std::string output = audio_output_text(player_.output_in_use(), player_.output_failure());
    if (!output.empty()) log("【系统】" + output);
    log("【系统】启动服务端成功！");
    set_running(true);
}

void LinkService::stop_service() {
    player_.set_clock_period(0);
    log("【系统】服务端停止中....");
    stop_link();
    log("【系统】关闭音乐系统中....");
    player_.close_output();
    log("【系统】音乐系统已关闭");
    log("【系统】关闭服务端成功！");
    set_running(false);
}

void LinkService::stop_link() {
    server_->stop();
    // Answers still on their way belong to the service that stopped, and so do the requests
    // that waited for them.
    service_life_.renew();
    queue_.clear();
    waiting_events_.clear();
    joined_.clear();
    pending_requests_.clear();
    listener_requests_.clear();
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

void LinkService::send_message_to_every_user(std::string_view message, LinkHandle origin) {
    if (message.empty()) return;
    // One framing shared by every row, first row first; a handle no longer connected is
    // dropped by the server.
    server_->broadcast(user_handles(), message, origin);
}

void LinkService::send_messages_to_every_user(std::initializer_list<std::string_view> messages) {
    const std::vector<LinkHandle> handles = user_handles();
    for (std::string_view message : messages) {
        if (!message.empty()) server_->broadcast(handles, message);
    }
}

void LinkService::send_to_every_user(std::string_view name, std::string_view payload,
                                     LinkHandle origin) {
    send_message_to_every_user(build_link_message(name, payload), origin);
}

bool LinkService::song_is_playing() const {
    return player_.player_state() == StreamState::playing && !globals_.now_playing.song_id.empty();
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
                       link_fields_payload({group_name_, std::to_string(users_.count())}));
}

void LinkService::apply_request_interval() {
    announce_interval();
    send_to_every_user(link_name::kRequestInterval, link_text_payload(request_interval_));
}

void LinkService::announce_interval() {
    const std::chrono::seconds interval = interval_seconds(request_interval_);
    if (interval == announced_interval_) return;
    announced_interval_ = interval;
    // A listener told a shorter interval may ask again that much after its last request, as
    // its client lets it; what it ran ahead under the longer one does not hold it back.
    for (auto& [handle, listener] : listener_requests_) {
        if (listener.last_taken)
            listener.ahead_until = std::min(listener.ahead_until, *listener.last_taken + interval);
    }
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

std::size_t LinkService::message_limit(LinkHandle from) const {
    // What a connection may send before it joins is small once inflated too: a join
    // compresses well whatever it holds.
    return joined_.contains(from) ? kMaxJoinedMessageBytes : unjoined_message_limit_;
}

ClientMessage LinkService::take_apart(const LinkServerEvent& event) const {
    return take_apart(event, message_limit(event.handle));
}

ClientMessage LinkService::take_apart(const LinkServerEvent& event, std::size_t limit) {
    ClientMessage m;
    m.kind = event.kind;
    m.from = event.handle;
    if (event.kind == LinkServerEventKind::data && !event.data.empty())
        split_link_message(event.data, m.name, m.payload, limit);
    return m;
}

namespace {

// Large on the wire, or once inflated as its block says (a block never inflates to more than
// twice what it states).
bool large_message(const Bytes& data) {
    if (data.size() > kWorkerMessageBytes) return true;
    if (data.size() < kCompressedBlockHeaderSize) return false;
    std::uint32_t stated = 0;
    for (int i = 7; i >= 4; --i) stated = (stated << 8) | static_cast<unsigned char>(data[i]);
    return stated > kWorkerMessageBytes / 2;
}

}  // namespace

void LinkService::server_link_callback(LinkServerEvent& event) {
    if (event.kind == LinkServerEventKind::refused) {
        log_refusal(event);
        return;
    }
    // Behind a message of the same listener still on the worker: its turn comes after it.
    if (auto waiting = waiting_events_.find(event.handle); waiting != waiting_events_.end()) {
        waiting->second.push_back(std::move(event));
        return;
    }
    if (event.kind == LinkServerEventKind::data && large_message(event.data)) {
        waiting_events_[event.handle];
        take_apart_on_worker(std::move(event));
        return;
    }
    accept(take_apart(event));
}

void LinkService::take_apart_on_worker(LinkServerEvent event) {
    const LinkHandle from = event.handle;
    relay_worker_.run(
        service_life_.token(),
        [event = std::move(event), limit = message_limit(from),
         framer = server_->framer()]() mutable {
            ClientMessage m = take_apart(event, limit);
            m.held = std::move(event.held);
            const DispatchTable::Route* route = dispatch_table().find(m.name);
            if (!route) return m;
            // The dispatcher's checks of the payload, made here once: its bytes are many.
            m.checked = true;
            std::vector<std::string> texts;
            if (!dispatch_table().read_fields(*route, m.payload, texts) ||
                !within_bounds(m, route->fields == LinkRouteFields::none ? nullptr : &texts)) {
                m.name.clear();
                m.payload = {};
                return m;
            }
            if (m.name == link_name::kSendPicture) {
                // Relayed as it came, in a message of its own name: framed here as it goes out
                // to every user, and the payload let go.
                m.relay = framer.frame(build_link_message(link_name::kReceivedPicture, m.payload));
                if (!m.relay.empty()) m.payload = {};
            }
            return m;
        },
        [this, from](ClientMessage m) {
            accept(std::move(m));
            release_waiting(from);
        });
}

void LinkService::accept(ClientMessage m) {
    // A request is measured against the interval from here, however long it then waits its
    // turn in the queue; one taken apart on a worker arrived when its turn to be taken came.
    m.arrived = time_.steady_now();
    // A join lifts the link's small-message limit at once, before the join waits its turn
    // in the queue: a picture sent right behind it must not close the connection. Only a
    // join that will make a user row counts.
    if (m.name == link_name::kUserJoin) {
        std::vector<std::string> texts = link_payload_fields(m.payload);
        if (makes_user_row(take_link_fields<UserJoinFields>(texts))) {
            server_->mark_joined(m.from);
            joined_.insert(m.from);
        }
    }
    if (m.kind == LinkServerEventKind::disconnected) joined_.erase(m.from);
    queue_.push(std::move(m));
}

void LinkService::release_waiting(LinkHandle from) {
    // Looked up anew each time: handling an event may end the service, and its waiting events.
    for (auto waiting = waiting_events_.find(from); waiting != waiting_events_.end();
         waiting = waiting_events_.find(from)) {
        if (waiting->second.empty()) {
            waiting_events_.erase(waiting);
            return;
        }
        LinkServerEvent event = std::move(waiting->second.front());
        waiting->second.pop_front();
        if (event.kind == LinkServerEventKind::data && large_message(event.data)) {
            take_apart_on_worker(std::move(event));
            return;
        }
        accept(take_apart(event));
    }
}

void LinkService::log_refusal(const LinkServerEvent& event) {
    const std::string refused = "，拒绝了" + std::to_string(event.refused) + "个新连接";
    switch (event.refusal) {
        case LinkRefusal::per_address:
            log("【系统】来自" + event.address + "的连接已达" + std::to_string(event.bound) + "个" +
                refused);
            return;
        case LinkRefusal::total:
            log("【系统】连接总数已达上限" + std::to_string(event.bound) + "个" + refused);
            return;
        case LinkRefusal::descriptors:
            log("【系统】可用的文件描述符已用完" + refused);
            return;
    }
}

void LinkService::dispatch_client_message(const LinkServerEvent& event) {
    ClientMessage m = take_apart(event);
    m.arrived = time_.steady_now();
    dispatch_client_message(m);
}

void LinkService::dispatch_client_message(ClientMessage& m) {
    switch (m.kind) {
        case LinkServerEventKind::connected:
        case LinkServerEventKind::refused:
            return;
        case LinkServerEventKind::disconnected:
            handle_leave(m.from);
            return;
        case LinkServerEventKind::data:
            break;
    }
    if (m.name.empty()) return;
    dispatch_table().dispatch(
        *this, m, [&] { return users_.find(m.from) >= 0; },
        [](const DispatchTable::Route& route, const ClientMessage& message,
           const std::vector<std::string>& texts) {
            return message.checked ||
                   within_bounds(message, route.fields == LinkRouteFields::none ? nullptr : &texts);
        });
}

bool LinkService::within_bounds(const ClientMessage& m, const std::vector<std::string>* fields) {
    const FieldBounds* f = field_bounds(m.name);
    if (!f || f->bounds.size() == 0) return true;
    const LinkMessageKind* kind = find_link_message_kind(m.name, LinkDirection::to_server);
    if (kind && kind->shape == LinkPayloadShape::fields) {
        std::vector<std::string> leading;
        if (fields == nullptr) {
            // Only the fields that have bounds, up to the first without one, are read: from as
            // many bytes as they can take within their bounds (a GBK character is at most two
            // bytes, the separator seven), and one more.
            static const std::size_t separator_bytes = utf8_to_gbk(kLinkFieldSeparator).size();
            std::size_t room = 1;
            std::size_t bounded = 0;
            for (std::size_t b : f->bounds) {
                if (b == 0) break;
                room += 2 * b + separator_bytes;
                ++bounded;
            }
            std::string_view bytes(m.payload);
            bytes = bytes.substr(0, bytes.find('\0'));
            leading = link_payload_fields(bytes.substr(0, room));
            if (bytes.size() > room) {
                // The last piece is where the bytes were cut: the bounded fields lie before it,
                // or they are longer than their bounds.
                if (leading.size() <= bounded) return false;
                leading.resize(bounded);
            }
        }
        const std::size_t* bound = f->bounds.begin();
        for (const std::string& field : fields != nullptr ? *fields : leading) {
            if (*bound != 0 && !chars_within(field, *bound)) return false;
            if (bound + 1 != f->bounds.end()) ++bound;
        }
        return true;
    }
    // One text, the whole payload: a GBK character takes at most two bytes, so a payload far
    // beyond the bound is refused before it is converted.
    const std::size_t max = *f->bounds.begin();
    const std::string_view payload(m.payload);
    const std::size_t bytes = std::min(payload.size(), payload.find('\0'));
    if (bytes / 2 > max) return false;
    return chars_within(link_payload_text(m.payload), max);
}

bool LinkService::makes_user_row(const std::optional<UserJoinFields>& join) {
    return join && chars_within(join->nickname, kMaxNicknameChars) &&
           chars_within(join->address, kMaxReportedAddressChars);
}

void LinkService::handle_leave(LinkHandle handle) {
    // Its requests already taken in still come; nothing else of it is kept.
    auto requests = listener_requests_.find(handle);
    if (requests != listener_requests_.end() && requests->second.waiting == 0)
        listener_requests_.erase(requests);
    // Handles are never reused within a run, so this removes only the row of the connection
    // that left, however late its event arrives.
    const int row = users_.find(handle);
    if (row >= 0) {
        log("【系统】" + users_.at(row).nickname + " 离开了");
        users_.remove(handle);
        view_.user_left(row);
    }
    online_count_ = static_cast<int>(server_->client_count());
    view_.online_count_changed(online_count_);
    broadcast_online_users();
    send_to_every_user(link_name::kOnlineCount, link_text_payload(std::to_string(online_count_)));
}

void LinkService::handle_join(const ClientMessage& m, const LinkFieldsAnyCount<UserJoinFields>& f) {
    // Without even a nickname there is nobody to add, greet or name to the others. A join of
    // another field count adds no row, but the rest goes on under its first field.
    if (f.first() == nullptr) return;
    const std::string& nickname = *f.first();
    if (f.counted) {
        OnlineUser user{.handle = m.from,
                        .nickname = nickname,
                        .address = f.counted->address,
                        .login_time = format_login_time()};
        if (users_.add(std::move(user)))
            view_.user_joined(users_.count() - 1, users_.rows().back());
    }
    online_count_ = users_.count();
    view_.online_count_changed(online_count_);
    log("【系统】" + nickname + " 登陆点歌系统");
    broadcast_online_users();
    broadcast_request_list();

    namespace n = link_name;
    const NowPlaying& now = globals_.now_playing;
    const MusicAccount& account = globals_.account;
    announce_interval();
    const Bytes interval =
        build_link_message(n::kRequestInterval, link_text_payload(request_interval_));
    const Bytes skip =
        build_link_message(n::kSkipButtonShown, link_text_payload(client_skip_on_ ? "真" : "假"));
    const Bytes group = build_link_message(
        n::kGroupNameAndCount, link_fields_payload({group_name_, std::to_string(users_.count())}));
    const Bytes who = build_link_message(n::kWhoJoined, link_text_payload(nickname));
    const Bytes login =
        build_link_message(n::kLoginState, link_fields_payload({account.state, account.vip_type}));
    // The song now playing and where it is: nothing when none plays.
    const bool playing = song_is_playing();
    const Bytes first =
        playing
            ? build_link_message(n::kFirstFetch, link_fields_payload({now.requester, now.song_id}))
            : Bytes{};
    const Bytes position =
        playing ? build_link_message(n::kPlayPosition,
                                     link_text_payload(std::to_string(player_.play_position())))
                : Bytes{};

    for (const OnlineUser& user : users_.rows()) {
        for (const Bytes* message : {&first, &position, &interval, &skip, &group, &who, &login}) {
            if (!message->empty()) server_->send(user.handle, *message);
        }
    }
}

void LinkService::handle_get_play_position(const ClientMessage& m) {
    if (!song_is_playing()) return;
    send_to(m.from, link_name::kPlayPosition,
            link_text_payload(std::to_string(player_.play_position())));
}

void LinkService::handle_request_song(const ClientMessage& m, const RequestSongFields& f) {
    const int row = users_.find(m.from);
    if (users_.at(row).status == kStatusRequestsForbidden) return;
    if (!request_allowed(m, f)) return;
    add_song_request(m.from, f.requester, f.song_id);
}

void LinkService::handle_name_change(const ClientMessage& m) {
    // The dispatcher lets only a joined connection's name change through.
    const int row = users_.find(m.from);
    if (row < 0) return;
    users_.set_nickname(row, link_payload_text(m.payload));
    view_.user_changed(row, users_.at(row));
    broadcast_online_users();
}

void LinkService::handle_client_skip(const ClientMessage& m) {
    if (!client_skip_on_) return;
    player_.skip_by_listener(link_payload_text(m.payload));
}

// Relays keep the sender as their origin: its messages reach everybody in the order it sent
// them, while other listeners' small ones may pass its pictures.
void LinkService::handle_send_text(const ClientMessage& m,
                                   const LinkFieldsAnyCount<SendTextFields>& f) {
    if (f.counted) log("【" + f.counted->nickname + "】:" + f.counted->content);
    send_to_every_user(link_name::kReceivedText, m.payload, m.from);
}

void LinkService::handle_send_picture(const ClientMessage& m) {
    if (!m.relay.empty()) {
        server_->broadcast(user_handles(), m.relay, m.from);
        return;
    }
    send_to_every_user(link_name::kReceivedPicture, m.payload, m.from);
}

void LinkService::handle_send_emoticon(const ClientMessage& m,
                                       const LinkFieldsAnyCount<SendEmoticonFields>& f) {
    if (f.counted) log("【" + f.counted->nickname + "】:发送了一个表情");
    send_to_every_user(link_name::kReceivedEmoticon, m.payload, m.from);
}

void LinkService::handle_send_animated_emoticon(
    const ClientMessage& m, const LinkFieldsAnyCount<SendAnimatedEmoticonFields>& f) {
    if (f.counted) log("【" + f.counted->nickname + "】:发送了一个动态表情");
    send_to_every_user(link_name::kReceivedAnimatedEmoticon, m.payload, m.from);
}

void LinkService::handle_chat_time(const ClientMessage& m) {
    send_to_every_user(link_name::kChatTimeRelay, m.payload, m.from);
}

// ---- The request queue -------------------------------------------------------------------

namespace {

struct DetailAnswer {
    bool fetched = false;
    SongDetail detail;
    std::string failure;  // why there is no song to queue
};

}  // namespace

bool LinkService::request_allowed(const ClientMessage& m, const RequestSongFields& f) {
    ListenerRequests& listener = listener_requests_[m.from];
    if (listener.waiting >= kMaxPendingRequestsPerListener) return false;
    // The listener's requests are spaced by the interval, counted from where its last request
    // left off; it may run that far ahead of its arrival by a few requests and the margin at
    // most. Every request is measured at its arrival, so its wait in the queue never counts.
    const std::chrono::seconds interval = announced_interval_;
    if (interval.count() > 0) {
        const auto at = m.arrived;
        const auto from_here = std::max(listener.ahead_until, at);
        if (from_here - at >
            interval * (kRequestIntervalBurst - 1) + request_interval_margin(interval)) {
            if (at >= listener.quiet_until) {
                listener.quiet_until = at + interval;
                const int row = users_.find(m.from);
                const std::string who = row >= 0 ? users_.at(row).nickname : f.requester;
                log("【系统】" + who + " 点歌过于频繁（时间间隔" +
                    std::to_string(interval.count()) + "秒），未加入点歌列表：" + f.song_id);
            }
            return false;
        }
        listener.ahead_until = from_here + interval;
    }
    listener.last_taken = m.arrived;
    return true;
}

void LinkService::add_song_request(LinkHandle from, std::string requester, std::string song_id) {
    set_empty_queue_hint(false);
    ++listener_requests_[from].waiting;
    const bool fetching = !pending_requests_.empty();
    pending_requests_.push_back({from, std::move(requester), std::move(song_id)});
    if (!fetching) fetch_next_song_detail();
}

void LinkService::fetch_next_song_detail() {
    // One fetch at a time, oldest request first: the rows come in the order the requests did,
    // whatever the service takes for each. The front request is the one being fetched.
    const std::string base_url = globals_.music_host.base_url();
    detail_worker_.run(
        service_life_.token(),
        [base_url, song_id = pending_requests_.front().song_id] {
            // Each fetch parses into a document of its own: nothing is shared with the
            // window thread.
            DetailAnswer answer;
            JsonDocument document;
            answer.fetched =
                fetch_song_detail(answer.detail, document, base_url, song_id, answer.failure);
            return answer;
        },
        [this, base_url](DetailAnswer answer) {
            PendingRequest request = std::move(pending_requests_.front());
            pending_requests_.pop_front();
            auto listener = listener_requests_.find(request.from);
            if (listener != listener_requests_.end()) {
                --listener->second.waiting;
                // A listener that has left is forgotten once its last request is in.
                if (listener->second.waiting == 0 && users_.find(request.from) < 0 &&
                    !joined_.contains(request.from))
                    listener_requests_.erase(listener);
            }
            // An answer without a song leaves every field empty: no row for it either. A row
            // must never stand for a song nobody asked for.
            if (!answer.fetched || answer.detail.id.empty()) {
                // Where the service was asked and what came back; a service that gave no
                // usable answer at all may be the wrong one, or none.
                std::string line = "【系统】获取歌曲信息失败，未加入点歌列表：" + request.song_id +
                                   "（" + request.requester + "点播）：音乐服务" + base_url +
                                   (answer.failure.empty() ? "没有给出这首歌" : answer.failure);
                if (!answer.fetched)
                    line += "；音乐服务的地址在sys.ini的music_host中设定，请确认它在运行";
                log(line);
            } else {
                add_request(SongRequest{answer.detail.name, answer.detail.artists,
                                        request.requester, answer.detail.id,
                                        answer.detail.length_ms});
            }
            if (!pending_requests_.empty()) fetch_next_song_detail();
        });
}

void LinkService::set_empty_queue_hint(bool shown) {
    if (empty_queue_hint_ == shown) return;
    empty_queue_hint_ = shown;
    view_.empty_queue_hint_changed(shown);
}

void LinkService::queue_looked_at() {
    set_empty_queue_hint(requests_.count() == 0);
}

void LinkService::add_request(SongRequest request) {
    requests_.append(std::move(request));
    const int row = requests_.count() - 1;
    view_.request_added(row, requests_.at(row));
    broadcast_request_list();
}

std::optional<SongRequest> LinkService::take_request(int row) {
    std::optional<SongRequest> request = requests_.take(row);
    if (request) view_.request_removed(row);
    return request;
}

void LinkService::pin_request_row(int row) {
    if (row == 0) return;
    pin_selected_request(row);
}

void LinkService::pin_selected_request(int row) {
    // Row 0 too: it is put back on top and the queue goes out again.
    if (!requests_.move_to_top(row)) return;
    view_.request_moved_to_top(row);
    broadcast_request_list();
}

void LinkService::delete_request_row(int row) {
    if (!requests_.take(row)) return;
    view_.request_removed(row);
    broadcast_request_list();
}

void LinkService::clear_requests() {
    requests_.clear();
    view_.requests_cleared();
    broadcast_request_list();
}

void LinkService::play_selected_request(int row) {
    if (!requests_.valid_row(row)) return;
    player_.play_request(row);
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
    view_.user_changed(row, users_.at(row));
}

void LinkService::forbid_requests(int row) {
    set_user_status(row, link_name::kRequestsForbidden, kStatusRequestsForbidden);
}

void LinkService::allow_requests(int row) {
    set_user_status(row, link_name::kRequestsAllowed, kStatusRequestsAllowed);
}

}  // namespace quarvel

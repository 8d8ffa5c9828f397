#include "server/core/link_service.h"

#include <utility>

#include "platform/ui/form_window.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/message_box.h"
#include "platform/ui/popup_menu.h"
#include "server/core/online_users.h"
#include "server/core/server_globals.h"
#include "toolkit/link/link_message.h"

namespace quarvel {

namespace {

constexpr std::string_view kRequestClock = "时钟_点播歌曲";
constexpr std::string_view kProgressClock = "时钟_歌曲进度";
constexpr std::string_view kLocalSongClock = "定时本地歌曲时钟";
constexpr std::string_view kAddressEdit = "编辑框EX_IP地址";
constexpr std::string_view kSettingsPanel = "分组框EX3";
constexpr std::string_view kShade = "图片框EX_阴影";
constexpr int kClockPeriod = 500;
// After a skipped local song the clocks pick up quickly, as at the end of one.
constexpr int kFastClockPeriod = 100;
constexpr ui::Colour kAddressRunningColour = 0x80464748;
constexpr ui::Colour kAddressStoppedColour = 0xfe000000;

// Enabled exactly while the service runs.
constexpr std::string_view kRunningControls[] = {
    "设定",
    "编辑框2",
    "滑动按钮EX1",
    "滑动按钮EX2",
    "滑动按钮EX3",
    "超级按钮EX_语音配置",
    "超级按钮EX_其它设置",
    "切歌",
    "暂停播放",
};

}  // namespace

LinkService::LinkService(LinkServiceEnv env)
    : env_(std::move(env)),
      server_(std::make_unique<LinkServer>(env_.poster, env_.link_options)),
      requests_(env_, [this] { broadcast_request_list(); }) {}

LinkService::~LinkService() {
    // Stopping first means no event still queued for the window thread reaches this object.
    server_->stop();
}

ui::SuperList LinkService::users() const {
    return env_.form.list(kUserListName);
}

void LinkService::log(std::string_view line) {
    if (env_.log) env_.log(line);
}

std::vector<ui::Binding> LinkService::bindings() {
    using ui::EventKind;
    using ui::UiEvent;
    return {
        {kRequestListName, EventKind::Element,
         [this](const UiEvent& e) {
             // The two row buttons, through their forwarding routines.
             if (e.column == kRequestPinColumn) requests_.forward_pin_event(e);
             if (e.column == kRequestDeleteColumn) requests_.forward_delete_event(e);
         }},
        {kRequestListName, EventKind::RightClick,
         [this](const UiEvent& e) { requests_.on_request_list_right_click(e.row, e.argument); }},
        {kRequestListName, EventKind::DoubleClick,
         [this](const UiEvent& e) { requests_.play_selected_request(e.row, e.argument); }},
        {kUserListName, EventKind::RightClick,
         [this](const UiEvent& e) { on_user_list_right_click(e.row, e.argument); }},
        {kClientSkipSwitch, EventKind::Changed,
         [this](const UiEvent& e) { on_client_skip_switch(e.argument); }},
        {kGroupNameEdit, EventKind::Changed, [this](const UiEvent&) { broadcast_group_name(); }},
        {kSaveIntervalButton, EventKind::Click,
         [this](const UiEvent&) { apply_request_interval(); }},
    };
}

void LinkService::bind_controls() {
    const std::vector<ui::Binding> table = bindings();
    env_.form.bind(table);
}

// ---- Starting and stopping ---------------------------------------------------------------

void LinkService::set_running_controls(bool running) {
    ui::Edit address = env_.form.edit(kAddressEdit);
    address.set_enabled(!running);
    address.set_text_colour(running ? kAddressRunningColour : kAddressStoppedColour);
    for (std::string_view name : kRunningControls) env_.form.control(name).set_enabled(running);
}

void LinkService::toggle_server() {
    ui::SuperButton button = env_.form.button(kStartButton);
    const bool start = button.selection() == 0;
    button.set_selection(start ? 1 : 0);
    ServerPlayerPort& player = env_.hooks.player;

    if (!start) {
        env_.form.clock(kRequestClock).set_period(0);
        env_.form.clock(kProgressClock).set_period(0);
        log("【系统】服务端停止中....");
        server_->stop();
        log("【系统】关闭音乐系统中....");
        if (player.free) player.free();
        env_.form.label("歌曲名称").set_text("当前暂无播放歌曲");
        env_.form.label("歌词文本").set_text("当前暂无歌词");
        env_.form.label("歌曲时间").set_text("00:00/00:00");
        env_.form.picture("Pic").clear_image();
        env_.form.slider("歌曲进度").set_position(0);
        log("【系统】音乐系统已关闭");
        button.set_caption("启动");
        log("【系统】关闭服务端成功！");
        set_running_controls(false);
        return;
    }

    log("【系统】服务端启动中....");
    if (!server_->start(env_.globals.port,
                        [this](const LinkServerEvent& event) { server_link_callback(event); })) {
        log("【系统】服务端启动失败！！！");
        button.set_caption("启动");
        button.set_selection(0);
        return;
    }
    env_.form.clock(kRequestClock).set_period(kClockPeriod);
    env_.form.clock(kProgressClock).set_period(kClockPeriod);
    env_.globals.request_flag = 1;
    log("【系统】服务端启动成功");
    log("【系统】音乐系统开启中....");
    if (player.init && !player.init()) {
        log("【系统】音乐系统初始化失败！！！");
        log("【系统】服务端停止中....");
        env_.form.clock(kRequestClock).set_period(0);
        env_.form.clock(kProgressClock).set_period(0);
        server_->stop();
        log("【系统】关闭服务端成功！");
        button.set_caption("启动");
        button.set_selection(0);
        ui::message_box("你的电脑声卡故障导致无法播放声音，可能是声卡驱动问题，重启电脑试试！",
                        "声卡故障提示信息", ui::kBoxOk, &env_.form);
        return;
    }
    log("【系统】音乐系统初始化成功");
    env_.globals.new_user_status = std::string(kStatusRequestsAllowed);
    button.set_caption("停止");
    log("【系统】启动服务端成功！");
    set_running_controls(true);
}

void LinkService::stop_link() {
    server_->stop();
}

// ---- Sending -----------------------------------------------------------------------------

void LinkService::send_to(LinkHandle handle, std::string_view name, std::string_view payload) {
    const Bytes message = build_link_message(name, payload);
    if (!message.empty()) server_->send(handle, message);
}

void LinkService::send_message_to_every_user(std::string_view message) {
    if (message.empty()) return;
    const ui::SuperList list = users();
    const int rows = list.row_count();
    for (int row = 0; row < rows; ++row) {
        const LinkHandle handle = online_user_handle(list, row);
        // A handle no longer connected is dropped by the server.
        if (handle >= 0) server_->send(handle, message);
    }
}

void LinkService::send_to_every_user(std::string_view name, std::string_view payload) {
    send_message_to_every_user(build_link_message(name, payload));
}

std::string LinkService::user_count_text() const {
    return std::to_string(users().row_count());
}

bool LinkService::has_joined(LinkHandle handle) const {
    return find_online_user(users(), handle_text(handle)) >= 0;
}

bool LinkService::song_is_playing() const {
    const ServerPlayerPort& player = env_.hooks.player;
    const int state = player.state ? player.state() : 0;
    return state == 1 && !env_.globals.now_playing.song_id.empty();
}

void LinkService::broadcast_online_users() {
    const std::vector<std::string> names = online_user_names(users());
    send_to_every_user(link_name::kOnlineUsers, build_online_user_list_payload(names));
}

void LinkService::broadcast_request_list() {
    const std::vector<RequestListRow> rows = requests_.request_list_rows();
    if (rows.empty()) {
        send_to_every_user(link_name::kRequestListEmpty, {});
    } else {
        send_to_every_user(link_name::kRequestList, build_request_list_payload(rows));
    }
}

void LinkService::broadcast_group_name() {
    send_to_every_user(
        link_name::kGroupNameAndCount,
        link_fields_payload({env_.form.edit(kGroupNameEdit).text(), user_count_text()}));
}

void LinkService::apply_request_interval() {
    send_to_every_user(link_name::kRequestInterval,
                       link_text_payload(env_.form.edit(kRequestIntervalEdit).text()));
    for (std::string_view name : {kSettingsPanel, kShade}) {
        ui::Control c = env_.form.control(name);
        c.set_visible(!c.visible());
    }
}

void LinkService::on_client_skip_switch(int state) {
    if (state == 1) {
        send_to_every_user(link_name::kSkipAllowed, kLinkZeroBytePayload);
        log("【系统】客户端切歌功能已打开");
    } else if (state == 0) {
        send_to_every_user(link_name::kSkipForbidden, kLinkZeroBytePayload);
        log("【系统】客户端切歌功能已关闭");
    }
}

// ---- Client events -----------------------------------------------------------------------

void LinkService::server_link_callback(const LinkServerEvent& event) {
    dispatch_client_message(event);
}

void LinkService::dispatch_client_message(const LinkServerEvent& event) {
    // Runs on the window thread, one event at a time in arrival order: that is what keeps the
    // lists, labels and player consistent, so no lock is taken here.
    switch (event.kind) {
        case LinkServerEventKind::connected:
            return;
        case LinkServerEventKind::disconnected:
            handle_leave(event.handle);
            return;
        case LinkServerEventKind::data:
            break;
    }
    if (event.data.empty()) return;
    std::string name;
    Bytes payload;
    split_link_message(event.data, name, payload);
    const LinkHandle from = event.handle;
    namespace n = link_name;

    if (name == n::kUserJoin) {
        handle_join(from, payload);
    } else if (name == n::kGetPlayPosition) {
        if (song_is_playing()) {
            send_to(from, n::kPlayPosition,
                    link_text_payload(std::to_string(env_.hooks.player.position())));
        }
    } else if (name == n::kRequestSong) {
        // A connection that never joined has no row to be banned by: it may not request.
        const int row = find_online_user(users(), handle_text(from));
        if (row < 0) return;
        const auto fields = link_payload_fields(payload, 2);
        if (!fields) return;
        if (users().cell_text(row, kUserStatusColumn) == kStatusRequestsForbidden) return;
        requests_.add_song_request(std::to_string(requests_.row_count() + 1), (*fields)[0],
                                   (*fields)[1]);
    } else if (name == n::kNameChange) {
        const int row = find_online_user(users(), handle_text(from));
        if (row < 0) return;
        users().set_cell_text(row, kUserNameColumn, link_payload_text(payload));
        broadcast_online_users();
    } else if (name == n::kClientSkip) {
        if (!has_joined(from)) return;
        handle_client_skip(payload);
    } else if (name == n::kSendText) {
        if (!has_joined(from)) return;
        const auto fields = link_payload_fields(payload);
        if (fields.size() == 3) log("【" + fields[1] + "】:" + fields[2]);
        send_to_every_user(n::kReceivedText, payload);
    } else if (name == n::kSendPicture) {
        if (!has_joined(from)) return;
        send_to_every_user(n::kReceivedPicture, payload);
    } else if (name == n::kSendEmoticon) {
        if (!has_joined(from)) return;
        const auto fields = link_payload_fields(payload);
        if (fields.size() == 3) log("【" + fields[1] + "】:发送了一个表情");
        send_to_every_user(n::kReceivedEmoticon, payload);
    } else if (name == n::kSendAnimatedEmoticon) {
        if (!has_joined(from)) return;
        const auto fields = link_payload_fields(payload);
        if (fields.size() == 3) log("【" + fields[1] + "】:发送了一个动态表情");
        send_to_every_user(n::kReceivedAnimatedEmoticon, payload);
    } else if (name == n::kChatTime) {
        send_to_every_user(n::kChatTimeRelay, payload);
    }
}

void LinkService::handle_leave(LinkHandle handle) {
    // Handles are never reused within a run, so this removes only the row of the connection
    // that left, however late its event arrives.
    const std::string key = handle_text(handle);
    const int row = find_online_user(users(), key);
    if (row >= 0) log("【系统】" + users().cell_text(row, kUserNameColumn) + " 离开了");
    remove_online_user(users(), key);
    const std::string count = std::to_string(server_->client_count());
    env_.form.label(kOnlineCountLabel).set_text("当前在线用户人数为：" + count + "人");
    broadcast_online_users();
    send_to_every_user(link_name::kOnlineCount, link_text_payload(count));
}

void LinkService::handle_join(LinkHandle handle, std::string_view payload) {
    const std::vector<std::string> fields = link_payload_fields(payload);
    // Without even a nickname there is nobody to add, greet or name to the others.
    if (fields.empty()) return;
    const std::string& nickname = fields[0];
    if (fields.size() == 2) {
        add_online_user(users(), handle_text(handle), nickname, fields[1],
                        env_.globals.new_user_status);
    }
    env_.form.label(kOnlineCountLabel).set_text("当前在线用户人数为：" + user_count_text() + "人");
    log("【系统】" + nickname + " 登陆点歌系统");
    broadcast_online_users();
    broadcast_request_list();

    namespace n = link_name;
    const NowPlaying& now = env_.globals.now_playing;
    const MusicAccount& account = env_.globals.account;
    const Bytes interval = build_link_message(
        n::kRequestInterval, link_text_payload(env_.form.edit(kRequestIntervalEdit).text()));
    const Bytes skip = build_link_message(
        n::kSkipButtonShown,
        link_text_payload(env_.form.slide_switch(kClientSkipSwitch).on() ? "真" : "假"));
    const Bytes group = build_link_message(
        n::kGroupNameAndCount,
        link_fields_payload({env_.form.edit(kGroupNameEdit).text(), user_count_text()}));
    const Bytes who = build_link_message(n::kWhoJoined, link_text_payload(nickname));
    const Bytes login =
        build_link_message(n::kLoginState, link_fields_payload({account.state, account.vip_type}));

    const ui::SuperList list = users();
    const int rows = list.row_count();
    for (int row = 0; row < rows; ++row) {
        const LinkHandle to = online_user_handle(list, row);
        if (to < 0) continue;
        if (song_is_playing()) {
            send_to(to, n::kFirstFetch, link_fields_payload({now.requester, now.song_id}));
            send_to(to, n::kPlayPosition,
                    link_text_payload(std::to_string(env_.hooks.player.position())));
        }
        for (const Bytes* message : {&interval, &skip, &group, &who, &login}) {
            if (!message->empty()) server_->send(to, *message);
        }
    }
}

void LinkService::handle_client_skip(std::string_view payload) {
    if (!env_.form.slide_switch(kClientSkipSwitch).on()) return;
    LinkServiceHooks& hooks = env_.hooks;
    if (hooks.local_song_playing && hooks.local_song_playing()) {
        if (hooks.stop_local_song) hooks.stop_local_song();
        env_.form.clock(kLocalSongClock).set_period(0);
        env_.form.clock(kRequestClock).set_period(kFastClockPeriod);
        env_.form.clock(kProgressClock).set_period(kFastClockPeriod);
    }
    if (hooks.player.stop_stream) hooks.player.stop_stream();
    const std::string notice = "当前歌曲已被 " + link_payload_text(payload) + " 切掉了";
    send_to_every_user(link_name::kSkipNotice, link_text_payload(notice));
    env_.form.label(kSkipNoticeLabel).set_text(notice);
}

// ---- The operator's menus ----------------------------------------------------------------

void LinkService::on_user_list_right_click(int row, int button) {
    if (button != ui::kHitRow) return;
    users().set_selected_row(row);
    if (env_.user_menu) env_.user_menu->popup(ui::cursor_position(), &env_.form);
}

void LinkService::forward_menu_command(const ui::UiEvent& event) {
    handle_server_menu_command(event, event.item);
}

void LinkService::kick_selected_user() {
    const ui::SuperList list = users();
    const LinkHandle handle = online_user_handle(list, list.selected_row());
    if (handle < 0) return;
    send_to(handle, link_name::kUninstall, kLinkZeroBytePayload);
    // The client ends itself on 卸载; closing the connection once the message is written
    // makes sure it goes even if it does not. The row goes with the disconnection.
    server_->close_when_sent(handle);
}

void LinkService::set_selected_user_status(std::string_view message, std::string_view status) {
    ui::SuperList list = users();
    const int row = list.selected_row();
    const LinkHandle handle = online_user_handle(list, row);
    if (handle < 0) return;
    send_to(handle, message, kLinkZeroBytePayload);
    list.set_cell_text(row, kUserStatusColumn, status);
}

void LinkService::handle_server_menu_command(const ui::UiEvent& event, int item) {
    if (event.code != ui::kMenuCommandCode) return;
    const auto text_in = [item](ui::PopupMenu* menu) {
        return menu ? menu->item_text(item) : std::string();
    };
    if (const std::string t = text_in(env_.request_menu); !t.empty()) {
        if (t == "删除选中") requests_.delete_selected_request();
        if (t == "清除所有") requests_.clear_requests();
        if (t == "置顶歌曲") requests_.pin_selected_request();
    } else if (const std::string u = text_in(env_.user_menu); !u.empty()) {
        if (u == "踢出此人") kick_selected_user();
        if (u == "禁止点歌")
            set_selected_user_status(link_name::kRequestsForbidden, kStatusRequestsForbidden);
        if (u == "解除限制")
            set_selected_user_status(link_name::kRequestsAllowed, kStatusRequestsAllowed);
    } else if (const std::string y = text_in(env_.tray_menu); !y.empty()) {
        if (y == "关于" && env_.hooks.show_about) env_.hooks.show_about();
        if (y == "退出" && env_.hooks.exit_program) env_.hooks.exit_program();
    } else if (const std::string k = text_in(env_.task_menu); !k.empty()) {
        if (k == "删除" && env_.hooks.delete_selected_task) env_.hooks.delete_selected_task();
    }
}

}  // namespace quarvel

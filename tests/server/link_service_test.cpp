// The server's link service and request queue over a real LinkServer on 127.0.0.1, with
// bare-socket clients and a local fake of the music web service.
#include "server/core/link_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/hover_tip.h"
#include "platform/ui/message_box.h"
#include "server/core/online_users.h"
#include "server/forms/server_link_wiring.h"
#include "server/forms/server_main_window.h"
#include "tests/fakes/fake_http_server.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/window_queue.h"
#include "tests/server/link_test_support.h"
#include "tests/server/ui_test_environment.h"
#include "toolkit/link/link_catalogue.h"

namespace quarvel {
namespace {

namespace n = link_name;
using testing::RawClient;
using ui::EventKind;

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::UiTestEnvironment);

// Song details by id: numeric ids are songs "Song <id>" by "Artist <id>"; "500" fails with an
// empty answer and "0" is a song the service does not know.
fakes::FakeResponse song_detail_answer(const fakes::FakeRequest& request) {
    const std::string id = request.query_value("ids");
    if (id == "500") return fakes::FakeResponse::status_only(500);
    if (id == "0")
        return fakes::FakeResponse::text(R"({"songs":[],"code":200})", "application/json");
    for (char c : id) {
        if (c < '0' || c > '9') return fakes::FakeResponse::status_only(404);
    }
    return fakes::FakeResponse::text(
        R"({"songs":[{"id":)" + id + R"(,"name":"Song )" + id + R"(","ar":[{"name":"Artist )" + id +
            R"("}],"al":{"name":"Album","picUrl":"http://127.0.0.1/p.jpg"}}],"code":200})",
        "application/json");
}

class LinkServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::test_hooks::set_system_tray_available(false);
        ui::test_hooks::set_menu_hook([](const auto&) { return -1; });
        ui::test_hooks::set_message_box_hook([this](const ui::test_hooks::MessageBoxCall& call) {
            boxes_.push_back(call);
            return ui::kAnswerOk;
        });
        fake_.set_handler(song_detail_answer);

        ServerWindowOptions options;
        options.settings_file = dir_.path() / "sys.ini";
        options.key_folder = dir_.path() / "keys";
        options.local_address = [] { return std::string("192.168.1.23"); };
        window_ = std::make_unique<ServerMainWindow>(globals_, options);

        LinkServiceHooks hooks;
        hooks.player.init = [this] { return player_init_ok_; };
        hooks.player.free = [this] { ++player_frees_; };
        hooks.player.stop_stream = [this] { ++stream_stops_; };
        hooks.player.state = [this] { return player_state_; };
        hooks.player.position = [this] { return player_position_; };
        hooks.local_song_playing = [this] { return local_song_playing_; };
        hooks.stop_local_song = [this] { local_song_playing_ = false; };
        hooks.play_request = [this](int row) { played_rows_.push_back(row); };
        LinkOptions link;
        link.bind_address = "127.0.0.1";
        service_ = attach_link_service(*window_, queue_.poster(), std::move(hooks), link);

        globals_.port = 0;
        globals_.music_host = MusicHost{"127.0.0.1", fake_.port()};
    }

    void TearDown() override {
        clients_.clear();
        window_.reset();
        service_.reset();
        ui::test_hooks::set_message_box_hook([](const auto&) { return 1; });
        ui::test_hooks::set_menu_hook([](const auto&) { return -1; });
        ui::test_hooks::set_cursor_position(std::nullopt);
        ui::test_hooks::set_system_tray_available(std::nullopt);
        ui::close_tip();
    }

    ui::FormWindow& form() { return window_->form(); }
    ui::SuperList users() { return form().list("用户列表"); }
    ui::SuperList requests() { return form().list("已点歌曲列表"); }

    void start() {
        service_->toggle_server();
        ASSERT_TRUE(service_->server().is_running());
        port_ = service_->server().port();
    }

    void step() {
        queue_.run_pending();
        for (auto& c : clients_) c->pump();
    }
    bool wait(const std::function<bool()>& done) {
        return testing::wait_until([this] { step(); }, done);
    }

    RawClient& connect() {
        clients_.push_back(std::make_unique<RawClient>(port_));
        EXPECT_TRUE(clients_.back()->connected());
        return *clients_.back();
    }

    // Connects and joins; returns once the newcomer has its whole join sequence.
    RawClient& join(std::string_view nickname, std::string_view address = "10.0.0.5") {
        RawClient& c = connect();
        c.send(n::kUserJoin, link_fields_payload({nickname, address}));
        EXPECT_TRUE(wait([&] { return c.count(n::kLoginState) > 0; }));
        c.joined = true;
        return c;
    }

    // Everything `from` sent before has been handled and every joined client has what that
    // caused: a chat-time probe from `from` comes back to all of them. Per connection, both
    // directions keep their order.
    void settle(RawClient& from) {
        std::vector<std::pair<RawClient*, int>> joined;
        for (auto& c : clients_) {
            if (c->joined && !c->closed_by_server()) {
                joined.emplace_back(c.get(), c->count(n::kChatTimeRelay));
            }
        }
        from.send(n::kChatTime, link_text_payload("probe"));
        ASSERT_TRUE(wait([&] {
            for (auto& [c, before] : joined) {
                if (c->count(n::kChatTimeRelay) <= before) return false;
            }
            return true;
        }));
        // The probe itself is no part of what the test looks at.
        for (auto& [c, before] : joined) {
            auto& m = c->messages;
            for (auto it = m.end(); it != m.begin();) {
                --it;
                if (it->name == n::kChatTimeRelay && link_payload_text(it->payload) == "probe") {
                    m.erase(it);
                    break;
                }
            }
        }
    }
    void settle() { settle(*clients_.front()); }

    std::vector<std::string> log_lines() {
        std::istringstream in(form().edit(kLogBox).text());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) lines.push_back(line);
        }
        return lines;
    }
    bool logged(std::string_view line) {
        for (const std::string& l : log_lines()) {
            if (l == line) return true;
        }
        return false;
    }

    // Picks the item of that text in the next pop-up menu.
    void choose_menu_item(std::string text) {
        ui::test_hooks::set_menu_hook([text](const ui::test_hooks::MenuCall& call) {
            for (std::size_t i = 0; i < call.items.size(); ++i) {
                if (call.items[i] == text) return call.ids[i];
            }
            return -1;
        });
    }
    void right_click(std::string_view list, int row) {
        form().raise(ui::UiEvent{.kind = EventKind::RightClick,
                                 .control = std::string(list),
                                 .argument = ui::kHitRow,
                                 .row = row});
    }
    void row_button(int column, int code, int row) {
        form().raise(ui::UiEvent{.kind = EventKind::Element,
                                 .control = "已点歌曲列表",
                                 .code = code,
                                 .row = row,
                                 .column = column,
                                 .element = 0});
    }

    std::vector<std::string> request_column(int column, int element = 0) {
        std::vector<std::string> out;
        for (int r = 0; r < requests().row_count(); ++r)
            out.push_back(requests().cell_text(r, column, element));
        return out;
    }

    testing_support::WindowQueue queue_;
    testing::TempDir dir_;
    fakes::FakeHttpServer fake_;
    ServerGlobals globals_;
    std::unique_ptr<LinkService> service_;
    std::unique_ptr<ServerMainWindow> window_;
    std::vector<std::unique_ptr<RawClient>> clients_;
    int port_ = 0;

    bool player_init_ok_ = true;
    int player_frees_ = 0;
    int stream_stops_ = 0;
    int player_state_ = 0;
    std::int64_t player_position_ = 0;
    bool local_song_playing_ = false;
    std::vector<int> played_rows_;
    std::vector<ui::test_hooks::MessageBoxCall> boxes_;
};

using Names = std::vector<std::string>;

// ---- Starting and stopping ----------------------------------------------------------------

TEST_F(LinkServiceTest, StartingListensStartsTheClocksAndEnablesTheRunningControls) {
    start();
    ui::SuperButton button = form().button(kStartButton);
    EXPECT_EQ(button.selection(), 1);
    EXPECT_EQ(button.caption(), "停止");
    EXPECT_EQ(form().clock("时钟_点播歌曲").period(), 500);
    EXPECT_EQ(form().clock("时钟_歌曲进度").period(), 500);
    EXPECT_EQ(globals_.request_flag, 1);
    EXPECT_FALSE(form().edit("编辑框EX_IP地址").enabled());
    EXPECT_EQ(form().edit("编辑框EX_IP地址").text_colour(), 0x80464748u);
    for (std::string_view name :
         {"设定", "编辑框2", "滑动按钮EX1", "滑动按钮EX2", "滑动按钮EX3", "超级按钮EX_语音配置",
          "超级按钮EX_其它设置", "切歌", "暂停播放"}) {
        EXPECT_TRUE(form().control(name).enabled()) << name;
    }
    for (std::string_view line :
         {"【系统】服务端启动中....", "【系统】服务端启动成功", "【系统】音乐系统开启中....",
          "【系统】音乐系统初始化成功", "【系统】启动服务端成功！"}) {
        EXPECT_TRUE(logged(line)) << line;
    }
}

TEST_F(LinkServiceTest, ClickingTheStartButtonTwiceStopsAndKeepsTheUsers) {
    form().raise(ui::UiEvent{.kind = EventKind::Click, .control = std::string(kStartButton)});
    ASSERT_TRUE(service_->server().is_running());
    port_ = service_->server().port();
    join("alice");
    form().label("歌曲名称").set_text("Something");
    form().raise(ui::UiEvent{.kind = EventKind::Click, .control = std::string(kStartButton)});

    EXPECT_FALSE(service_->server().is_running());
    EXPECT_EQ(form().button(kStartButton).caption(), "启动");
    EXPECT_EQ(form().button(kStartButton).selection(), 0);
    EXPECT_EQ(form().clock("时钟_点播歌曲").period(), 0);
    EXPECT_EQ(player_frees_, 1);
    EXPECT_EQ(form().label("歌曲名称").text(), "当前暂无播放歌曲");
    EXPECT_EQ(form().label("歌词文本").text(), "当前暂无歌词");
    EXPECT_EQ(form().label("歌曲时间").text(), "00:00/00:00");
    EXPECT_TRUE(form().edit("编辑框EX_IP地址").enabled());
    EXPECT_FALSE(form().control("切歌").enabled());
    EXPECT_EQ(users().row_count(), 1);
    EXPECT_TRUE(logged("【系统】关闭服务端成功！"));
}

TEST_F(LinkServiceTest, AStartThatCannotListenLeavesTheServiceStopped) {
    // Another socket already listens on the port.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(blocker, reinterpret_cast<sockaddr*>(&addr), &len);
    globals_.port = ntohs(addr.sin_port);

    service_->toggle_server();
    ::close(blocker);
    EXPECT_FALSE(service_->server().is_running());
    EXPECT_TRUE(logged("【系统】服务端启动失败！！！"));
    EXPECT_EQ(form().button(kStartButton).selection(), 0);
    EXPECT_EQ(form().button(kStartButton).caption(), "启动");
    EXPECT_EQ(form().clock("时钟_点播歌曲").period(), 0);
}

TEST_F(LinkServiceTest, AnAudioFailureStopsTheServiceAndTellsTheOperator) {
    player_init_ok_ = false;
    service_->toggle_server();
    EXPECT_FALSE(service_->server().is_running());
    EXPECT_EQ(form().button(kStartButton).selection(), 0);
    EXPECT_EQ(form().clock("时钟_歌曲进度").period(), 0);
    EXPECT_TRUE(logged("【系统】音乐系统初始化失败！！！"));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, "声卡故障提示信息");
    EXPECT_FALSE(form().control("切歌").enabled());
}

// ---- Joining ------------------------------------------------------------------------------

TEST_F(LinkServiceTest, JoinSequenceReachesTheNewcomerInOrderWithTheServersIds) {
    start();
    form().edit("编辑框EX_时间间隔").set_text("30");
    form().edit("编辑框2").set_text("Office");
    RawClient& alice = join("alice", "10.0.0.5");

    EXPECT_EQ(alice.names(), (Names{"在线用户", "已点歌曲为空", "时间间隔", "切歌按钮显示",
                                    "群名称和人数", "谁登陆了", "登录状态"}));
    std::vector<std::string> ids;
    for (const auto& m : alice.messages) ids.push_back(m.id);
    EXPECT_EQ(ids, (Names{"0006", "0007", "0008", "0009", "0005", "0006", "0007"}));
    EXPECT_EQ(parse_online_user_list_payload(alice.messages[0].payload), (Names{"alice"}));
    EXPECT_EQ(link_payload_text(alice.messages[2].payload), "30");
    EXPECT_EQ(link_payload_text(alice.messages[3].payload), "假");
    EXPECT_EQ(link_payload_fields(alice.messages[4].payload), (Names{"Office", "1"}));
    EXPECT_EQ(link_payload_text(alice.messages[5].payload), "alice");
    EXPECT_EQ(link_payload_fields(alice.messages[6].payload), (Names{"未登录", "0"}));

    ASSERT_EQ(users().row_count(), 1);
    EXPECT_EQ(users().cell_text(0, kUserNameColumn), "alice");
    EXPECT_EQ(users().cell_text(0, kUserAddressColumn), "10.0.0.5");
    EXPECT_FALSE(users().cell_text(0, kUserHandleColumn).empty());
    EXPECT_EQ(users().cell_text(0, kUserStatusColumn), "正常点歌");
    EXPECT_EQ(form().label(kOnlineCountLabel).text(), "当前在线用户人数为：1人");
    EXPECT_TRUE(logged("【系统】alice 登陆点歌系统"));
}

TEST_F(LinkServiceTest, EveryoneHearsTheNewcomerAndASecondJoinAddsNoSecondRow) {
    start();
    RawClient& alice = join("alice");
    alice.messages.clear();
    RawClient& bob = join("bob");
    EXPECT_TRUE(wait([&] { return alice.count(n::kLoginState) == 1; }));
    EXPECT_EQ(alice.names(), (Names{"在线用户", "已点歌曲为空", "时间间隔", "切歌按钮显示",
                                    "群名称和人数", "谁登陆了", "登录状态"}));
    EXPECT_EQ(link_payload_text(alice.last(n::kWhoJoined)), "bob");
    // The list payload names the last row first.
    EXPECT_EQ(parse_online_user_list_payload(alice.last(n::kOnlineUsers)), (Names{"bob", "alice"}));

    bob.messages.clear();
    bob.send(n::kUserJoin, link_fields_payload({"bob", "10.0.0.6"}));
    ASSERT_TRUE(wait([&] { return bob.count(n::kLoginState) == 1; }));
    EXPECT_EQ(users().row_count(), 2);
    EXPECT_EQ(bob.count(n::kWhoJoined), 1);
}

TEST_F(LinkServiceTest, JoiningWhileASongPlaysSendsFirstFetchAndPositionToEveryUser) {
    start();
    globals_.now_playing = NowPlaying{"12345", "carol"};
    player_state_ = 1;
    player_position_ = 654321;
    RawClient& alice = join("alice");
    EXPECT_EQ(alice.names().front(), "在线用户");
    ASSERT_GE(alice.messages.size(), 4u);
    EXPECT_EQ(alice.messages[2].name, "首次获取");
    EXPECT_EQ(link_payload_fields(alice.messages[2].payload), (Names{"carol", "12345"}));
    EXPECT_EQ(alice.messages[3].name, "播放位置");
    EXPECT_EQ(link_payload_text(alice.messages[3].payload), "654321");

    join("bob");
    ASSERT_TRUE(wait([&] { return alice.count(n::kLoginState) == 2; }));
    EXPECT_EQ(alice.count(n::kFirstFetch), 2);

    // Paused: nobody gets them.
    player_state_ = 3;
    RawClient& dave = join("dave");
    ASSERT_TRUE(wait([&] { return alice.count(n::kLoginState) == 3; }));
    EXPECT_EQ(alice.count(n::kFirstFetch), 2);
    EXPECT_EQ(dave.count(n::kFirstFetch), 0);
}

TEST_F(LinkServiceTest, AJoinWithoutAnyFieldAddsNobodyAndSaysNothing) {
    start();
    RawClient& alice = join("alice");
    alice.messages.clear();
    RawClient& ghost = connect();
    ghost.send(n::kUserJoin, "");
    settle(ghost);
    EXPECT_EQ(users().row_count(), 1);
    EXPECT_EQ(alice.count(n::kWhoJoined), 0);
    EXPECT_EQ(ghost.count(n::kLoginState), 0);
    EXPECT_FALSE(logged("【系统】 登陆点歌系统"));
}

TEST_F(LinkServiceTest, AJoinWithThreeFieldsAddsNoRowButStillGreets) {
    start();
    RawClient& odd = connect();
    odd.send(n::kUserJoin, link_fields_payload({"a", "b", "c"}));
    ASSERT_TRUE(wait([&] { return logged("【系统】a 登陆点歌系统"); }));
    EXPECT_EQ(users().row_count(), 0);
}

TEST_F(LinkServiceTest, PlayPositionIsAnsweredOnlyWhileASongPlays) {
    start();
    RawClient& alice = join("alice");
    globals_.now_playing.song_id = "1";
    player_state_ = 1;
    player_position_ = 4096;
    alice.send(n::kGetPlayPosition, "");
    ASSERT_TRUE(wait([&] { return alice.count(n::kPlayPosition) == 1; }));
    EXPECT_EQ(link_payload_text(alice.last(n::kPlayPosition)), "4096");

    player_state_ = 3;
    alice.send(n::kGetPlayPosition, "");
    // Playing with no song id counts as no song either.
    player_state_ = 1;
    globals_.now_playing.song_id.clear();
    alice.send(n::kGetPlayPosition, "");
    settle();
    EXPECT_EQ(alice.count(n::kPlayPosition), 1);
}

// ---- Relays, renaming and leaving -----------------------------------------------------------

TEST_F(LinkServiceTest, ChatMessagesAreRelayedUnchangedToEveryUserAndLogged) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    struct Case {
        std::string_view sent;
        std::string_view relayed;
        std::vector<std::string_view> fields;
        std::string_view log;  // empty: nothing logged
    };
    const Case cases[] = {
        {n::kSendText, n::kReceivedText, {"http://a/1.png", "alice", "hello"}, "【alice】:hello"},
        {n::kSendText, n::kReceivedText, {"http://a/1.png", "alice-two-fields"}, ""},
        {n::kSendPicture, n::kReceivedPicture, {"u", "alice", "QUJD"}, ""},
        {n::kSendEmoticon, n::kReceivedEmoticon, {"u", "alice", "x"}, "【alice】:发送了一个表情"},
        {n::kSendAnimatedEmoticon,
         n::kReceivedAnimatedEmoticon,
         {"u", "alice", "http://e/1.gif"},
         "【alice】:发送了一个动态表情"},
        {n::kChatTime, n::kChatTimeRelay, {"615"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sent));
        Bytes payload;
        for (std::size_t i = 0; i < c.fields.size(); ++i) {
            if (i) payload += link_text_payload(kLinkFieldSeparator);
            payload += link_text_payload(c.fields[i]);
        }
        const std::size_t lines_before = log_lines().size();
        const int a = alice.count(c.relayed);
        const int b = bob.count(c.relayed);
        alice.send(c.sent, payload);
        ASSERT_TRUE(wait([&] { return alice.count(c.relayed) > a && bob.count(c.relayed) > b; }));
        EXPECT_EQ(alice.last(c.relayed), payload);
        EXPECT_EQ(bob.last(c.relayed), payload);
        const std::vector<std::string> lines = log_lines();
        if (c.log.empty()) {
            EXPECT_EQ(lines.size(), lines_before);
        } else {
            ASSERT_EQ(lines.size(), lines_before + 1);
            EXPECT_EQ(lines.back(), c.log);
        }
    }
}

TEST_F(LinkServiceTest, RenamingChangesTheRowAndTellsEveryone) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    const int before = bob.count(n::kOnlineUsers);
    alice.send(n::kNameChange, link_text_payload("alicia"));
    ASSERT_TRUE(wait([&] { return bob.count(n::kOnlineUsers) > before; }));
    EXPECT_EQ(users().cell_text(0, kUserNameColumn), "alicia");
    EXPECT_EQ(parse_online_user_list_payload(bob.last(n::kOnlineUsers)), (Names{"bob", "alicia"}));
}

TEST_F(LinkServiceTest, ALeaveRemovesTheRowAndTellsTheOthers) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    bob.close_socket();
    ASSERT_TRUE(wait([&] { return alice.count(n::kOnlineCount) == 1; }));
    EXPECT_EQ(link_payload_text(alice.last(n::kOnlineCount)), "1");
    EXPECT_EQ(parse_online_user_list_payload(alice.last(n::kOnlineUsers)), (Names{"alice"}));
    ASSERT_EQ(users().row_count(), 1);
    EXPECT_EQ(users().cell_text(0, kUserNameColumn), "alice");
    EXPECT_EQ(form().label(kOnlineCountLabel).text(), "当前在线用户人数为：1人");
    EXPECT_TRUE(logged("【系统】bob 离开了"));
}

TEST_F(LinkServiceTest, ALateLeaveOfAnOldConnectionCannotRemoveANewUsersRow) {
    start();
    RawClient& first = join("alice");
    const LinkHandle old_handle = online_user_handle(users(), 0);
    first.close_socket();
    ASSERT_TRUE(wait([&] { return users().row_count() == 0; }));
    join("alice");
    const LinkHandle new_handle = online_user_handle(users(), 0);
    EXPECT_NE(new_handle, old_handle);

    LinkServerEvent late;
    late.kind = LinkServerEventKind::disconnected;
    late.handle = old_handle;
    service_->dispatch_client_message(late);
    ASSERT_EQ(users().row_count(), 1);
    EXPECT_EQ(online_user_handle(users(), 0), new_handle);
}

TEST_F(LinkServiceTest, AConnectionThatNeverJoinedCannotRequestRenameSkipOrChat) {
    start();
    form().slide_switch(kClientSkipSwitch).set_on(true);
    RawClient& alice = join("alice");
    alice.messages.clear();
    RawClient& stranger = connect();
    stranger.send(n::kRequestSong, link_fields_payload({"x", "42"}));
    stranger.send(n::kNameChange, link_text_payload("x"));
    stranger.send(n::kClientSkip, link_text_payload("x"));
    stranger.send(n::kSendText, link_fields_payload({"u", "x", "hi"}));
    stranger.send(n::kSendPicture, link_fields_payload({"u", "x", "QUJD"}));
    stranger.send(n::kSendEmoticon, link_fields_payload({"u", "x", "e"}));
    stranger.send(n::kSendAnimatedEmoticon, link_fields_payload({"u", "x", "e"}));
    // 聊天时间 is relayed whoever sends it.
    stranger.send(n::kChatTime, link_text_payload("600"));
    ASSERT_TRUE(wait([&] { return alice.count(n::kChatTimeRelay) == 1; }));
    EXPECT_EQ(alice.names(), (Names{"聊天时间获取"}));
    EXPECT_EQ(fake_.request_count(), 0u);
    EXPECT_EQ(requests().row_count(), 0);
    EXPECT_EQ(stream_stops_, 0);
    EXPECT_EQ(users().row_count(), 1);
}

TEST_F(LinkServiceTest, MessagesThatDoNotSplitOrAreUnknownAreIgnored) {
    start();
    RawClient& alice = join("alice");
    alice.messages.clear();
    alice.send_message("not a compressed block");
    alice.send("某个未知消息", link_text_payload("x"));
    settle();
    EXPECT_TRUE(alice.messages.empty());
}

// ---- The operator's actions on users -----------------------------------------------------

TEST_F(LinkServiceTest, BanningStopsRequestsAndLiftingTheBanAllowsThemAgain) {
    start();
    RawClient& alice = join("alice");
    choose_menu_item("禁止点歌");
    right_click("用户列表", 0);
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestsForbidden) == 1; }));
    EXPECT_EQ(alice.last(n::kRequestsForbidden), Bytes(1, '\0'));
    EXPECT_EQ(users().cell_text(0, kUserStatusColumn), "禁止点歌");

    alice.send(n::kRequestSong, link_fields_payload({"alice", "7"}));
    settle();
    EXPECT_EQ(requests().row_count(), 0);
    EXPECT_EQ(fake_.request_count(), 0u);

    choose_menu_item("解除限制");
    right_click("用户列表", 0);
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestsAllowed) == 1; }));
    EXPECT_EQ(alice.last(n::kRequestsAllowed), Bytes(1, '\0'));
    EXPECT_EQ(users().cell_text(0, kUserStatusColumn), "正常点歌");
    alice.send(n::kRequestSong, link_fields_payload({"alice", "7"}));
    ASSERT_TRUE(wait([&] { return requests().row_count() == 1; }));
}

TEST_F(LinkServiceTest, KickingSendsUninstallThenClosesTheConnection) {
    start();
    join("alice");
    RawClient& bob = join("bob");
    choose_menu_item("踢出此人");
    right_click("用户列表", 1);
    ASSERT_TRUE(wait([&] { return bob.closed_by_server(); }));
    EXPECT_EQ(bob.messages.back().name, "卸载");
    EXPECT_EQ(bob.messages.back().payload, Bytes(1, '\0'));
    ASSERT_TRUE(wait([&] { return users().row_count() == 1; }));
    EXPECT_EQ(users().cell_text(0, kUserNameColumn), "alice");
}

TEST_F(LinkServiceTest, UserMenuCommandsWithoutASelectionDoNothing) {
    start();
    RawClient& alice = join("alice");
    alice.messages.clear();
    users().set_selected_row(-1);
    for (int item : {window_->menu_items().kick_user, window_->menu_items().forbid_requests}) {
        service_->handle_server_menu_command(
            ui::UiEvent{.kind = EventKind::MenuCommand, .code = ui::kMenuCommandCode, .item = item},
            item);
    }
    settle();
    EXPECT_TRUE(alice.messages.empty()) << ::testing::PrintToString(alice.names());
    EXPECT_EQ(users().cell_text(0, kUserStatusColumn), "正常点歌");
}

// ---- Switches, group name and interval ----------------------------------------------------

TEST_F(LinkServiceTest, ClientSkippingFollowsTheSwitch) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    alice.send(n::kClientSkip, link_text_payload("alice"));
    settle();
    EXPECT_EQ(stream_stops_, 0);
    EXPECT_EQ(bob.count(n::kSkipNotice), 0);

    form().slide_switch(kClientSkipSwitch).set_on(true);
    form().raise(ui::UiEvent{
        .kind = EventKind::Changed, .control = std::string(kClientSkipSwitch), .argument = 1});
    ASSERT_TRUE(wait([&] { return bob.count(n::kSkipAllowed) == 1; }));
    EXPECT_TRUE(logged("【系统】客户端切歌功能已打开"));

    local_song_playing_ = true;
    alice.send(n::kClientSkip, link_text_payload("alice"));
    ASSERT_TRUE(wait([&] { return bob.count(n::kSkipNotice) == 1; }));
    EXPECT_EQ(link_payload_text(bob.last(n::kSkipNotice)), "当前歌曲已被 alice 切掉了");
    EXPECT_EQ(alice.count(n::kSkipNotice), 1);
    EXPECT_EQ(stream_stops_, 1);
    EXPECT_FALSE(local_song_playing_);
    EXPECT_EQ(form().clock("时钟_点播歌曲").period(), 100);
    EXPECT_EQ(form().clock("定时本地歌曲时钟").period(), 0);
    EXPECT_EQ(form().label(kSkipNoticeLabel).text(), "当前歌曲已被 alice 切掉了");

    form().slide_switch(kClientSkipSwitch).set_on(false);
    form().raise(ui::UiEvent{
        .kind = EventKind::Changed, .control = std::string(kClientSkipSwitch), .argument = 0});
    ASSERT_TRUE(wait([&] { return bob.count(n::kSkipForbidden) == 1; }));
    EXPECT_EQ(bob.last(n::kSkipForbidden), Bytes(1, '\0'));
    EXPECT_TRUE(logged("【系统】客户端切歌功能已关闭"));
    RawClient& carol = join("carol");
    EXPECT_EQ(link_payload_text(carol.last(n::kSkipButtonShown)), "假");
}

TEST_F(LinkServiceTest, EveryGroupNameEditGoesToEveryUser) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    settle();
    const int before = alice.count(n::kGroupNameAndCount);
    for (std::string text : {"F", "Fo", "Foo"}) {
        form().edit("编辑框2").set_text(text);
        form().raise(ui::UiEvent{.kind = EventKind::Changed, .control = "编辑框2"});
    }
    ASSERT_TRUE(wait([&] { return bob.count(n::kGroupNameAndCount) >= 4; }));
    ASSERT_TRUE(wait([&] { return alice.count(n::kGroupNameAndCount) == before + 3; }));
    EXPECT_EQ(link_payload_fields(bob.last(n::kGroupNameAndCount)), (Names{"Foo", "2"}));
}

TEST_F(LinkServiceTest, SavingTheIntervalSendsItAndClosesTheSettingsPanel) {
    start();
    RawClient& alice = join("alice");
    window_->toggle_panel(kSettingsPanel);
    ASSERT_TRUE(form().control(kSettingsPanel).visible());
    form().edit("编辑框EX_时间间隔").set_text("45");
    form().raise(ui::UiEvent{.kind = EventKind::Click, .control = "保存"});
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestInterval) == 2; }));
    EXPECT_EQ(link_payload_text(alice.last(n::kRequestInterval)), "45");
    EXPECT_FALSE(form().control(kSettingsPanel).visible());
    EXPECT_FALSE(form().control(kShade).visible());
}

// ---- The request queue --------------------------------------------------------------------

TEST_F(LinkServiceTest, ARequestGoesThroughTheMusicServiceAndTheQueueGoesToEveryone) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    alice.send(n::kRequestSong, link_fields_payload({"alice", "101"}));
    ASSERT_TRUE(wait([&] { return bob.count(n::kRequestList) == 1; }));
    bob.send(n::kRequestSong, link_fields_payload({"bob", "202"}));
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestList) == 2; }));

    ASSERT_EQ(fake_.request_count(), 2u);
    EXPECT_EQ(fake_.requests()[0].path, "/song/detail");
    EXPECT_EQ(fake_.requests()[0].query_value("ids"), "101");
    // Newest request first on the wire; back in queue order when parsed.
    const Bytes payload = alice.last(n::kRequestList);
    EXPECT_EQ(payload.rfind("Song 202", 0), 0u);
    EXPECT_EQ(parse_request_list_payload(payload),
              (std::vector<RequestListRow>{{"Song 101", "alice"}, {"Song 202", "bob"}}));

    ASSERT_EQ(requests().row_count(), 2);
    EXPECT_EQ(request_column(kRequestNumberColumn), (Names{"1", "2"}));
    EXPECT_EQ(request_column(kRequestSongColumn, 0), (Names{"Song 101", "Song 202"}));
    EXPECT_EQ(request_column(kRequestSongColumn, 1), (Names{"Artist 101", "Artist 202"}));
    EXPECT_EQ(request_column(kRequestByColumn), (Names{"alice", "bob"}));
    for (int column : {kRequestIdColumn, kRequestPictureIdColumn, kRequestLyricsIdColumn}) {
        EXPECT_EQ(request_column(column), (Names{"101", "202"}));
    }
    EXPECT_EQ(request_column(kRequestSourceColumn), (Names{"在线歌曲", "在线歌曲"}));
    EXPECT_EQ(form().label(kRequestCountLabel).text(), "点歌列表：2首");
    EXPECT_FALSE(form().label(kEmptyQueueHint).visible());

    // A newcomer gets the queue in its join sequence.
    RawClient& carol = join("carol");
    EXPECT_EQ(parse_request_list_payload(carol.last(n::kRequestList)).size(), 2u);
}

TEST_F(LinkServiceTest, TheSameSongTwiceMakesTwoRowsAndOddFieldCountsNone) {
    start();
    RawClient& alice = join("alice");
    alice.send(n::kRequestSong, link_fields_payload({"alice", "5"}));
    alice.send(n::kRequestSong, link_fields_payload({"alice", "5"}));
    alice.send(n::kRequestSong, link_fields_payload({"alice"}));
    alice.send(n::kRequestSong, link_fields_payload({"alice", "5", "x"}));
    settle();
    EXPECT_EQ(requests().row_count(), 2);
    EXPECT_EQ(fake_.request_count(), 2u);
}

TEST_F(LinkServiceTest, ASongDetailThatCannotBeHadAddsNothing) {
    start();
    RawClient& alice = join("alice");
    alice.send(n::kRequestSong, link_fields_payload({"alice", "9"}));
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestList) == 1; }));
    alice.messages.clear();
    for (std::string_view id : {"500", "0", "a b&c=d"}) {
        SCOPED_TRACE(std::string(id));
        const std::size_t lines = log_lines().size();
        ASSERT_FALSE(service_->requests().add_song_request("2", "alice", id));
        EXPECT_EQ(requests().row_count(), 1);
        const std::vector<std::string> now = log_lines();
        ASSERT_EQ(now.size(), lines + 1);
        EXPECT_EQ(now.back().rfind("【系统】", 0), 0u);
    }
    // The id went into the address percent-encoded: it adds no parameter.
    EXPECT_EQ(fake_.last_request().query.find('&'), std::string::npos);
    EXPECT_EQ(fake_.last_request().query.find(' '), std::string::npos);
    settle();
    EXPECT_EQ(alice.count(n::kRequestList), 0);
    EXPECT_EQ(request_column(kRequestIdColumn), (Names{"9"}));
}

class RequestQueueTest : public LinkServiceTest {
  protected:
    // Three rows 1, 2, 3 requested by alice, bob, carol; alice is connected.
    RawClient& fill() {
        start();
        RawClient& alice = join("alice");
        const char* who[] = {"alice", "bob", "carol"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(service_->requests().add_song_request(std::to_string(i + 1), who[i],
                                                              std::to_string(i + 1)));
        }
        settle();
        alice.messages.clear();
        return alice;
    }
    Names queue_order() { return request_column(kRequestIdColumn); }
    void expect_numbered() {
        Names expected;
        for (int i = 1; i <= requests().row_count(); ++i) expected.push_back(std::to_string(i));
        EXPECT_EQ(request_column(kRequestNumberColumn), expected);
    }
};

TEST_F(RequestQueueTest, PinningARowMovesItToTheTopWithItsTexts) {
    RawClient& alice = fill();
    row_button(kRequestPinColumn, ui::kElementClick, 2);
    EXPECT_EQ(queue_order(), (Names{"3", "1", "2"}));
    EXPECT_EQ(requests().cell_text(0, kRequestSongColumn, 1), "Artist 3");
    EXPECT_EQ(requests().cell_text(0, kRequestByColumn), "carol");
    EXPECT_EQ(requests().cell_text(0, kRequestSourceColumn), "在线歌曲");
    EXPECT_EQ(requests().selected_row(), 0);
    expect_numbered();
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestList) == 1; }));
    EXPECT_EQ(parse_request_list_payload(alice.last(n::kRequestList)).front().requester, "carol");

    // Row 0's own button does nothing.
    row_button(kRequestPinColumn, ui::kElementClick, 0);
    settle();
    EXPECT_EQ(alice.count(n::kRequestList), 1);
}

TEST_F(RequestQueueTest, PinningFromTheMenuKeepsTextsOutsideGbkAndReputsRowZero) {
    RawClient& alice = fill();
    requests().set_cell_text(1, kRequestSongColumn, "Ÿ😀 ♪", 0);
    requests().set_cell_text(1, kRequestByColumn, "Zoë");
    choose_menu_item("置顶歌曲");
    right_click("已点歌曲列表", 1);
    EXPECT_EQ(queue_order(), (Names{"2", "1", "3"}));
    EXPECT_EQ(requests().cell_text(0, kRequestSongColumn, 0), "Ÿ😀 ♪");
    EXPECT_EQ(requests().cell_text(0, kRequestByColumn), "Zoë");
    expect_numbered();

    right_click("已点歌曲列表", 0);
    EXPECT_EQ(queue_order(), (Names{"2", "1", "3"}));
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestList) == 2; }));
}

TEST_F(RequestQueueTest, DeletingRenumbersAndClearingSendsTheEmptyQueue) {
    RawClient& alice = fill();
    row_button(kRequestDeleteColumn, ui::kElementClick, 0);
    EXPECT_EQ(queue_order(), (Names{"2", "3"}));
    expect_numbered();
    EXPECT_EQ(form().label(kRequestCountLabel).text(), "点歌列表：2首");

    choose_menu_item("删除选中");
    right_click("已点歌曲列表", 1);
    EXPECT_EQ(queue_order(), (Names{"2"}));
    expect_numbered();
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestList) == 2; }));

    choose_menu_item("清除所有");
    right_click("已点歌曲列表", 0);
    EXPECT_EQ(requests().row_count(), 0);
    EXPECT_EQ(form().label(kRequestCountLabel).text(), "点歌列表：0首");
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestListEmpty) == 1; }));
    EXPECT_TRUE(alice.last(n::kRequestListEmpty).empty());
}

TEST_F(RequestQueueTest, DeletingTheLastRowSendsTheEmptyQueue) {
    start();
    RawClient& alice = join("alice");
    ASSERT_TRUE(service_->requests().add_song_request("1", "alice", "1"));
    row_button(kRequestDeleteColumn, ui::kElementClick, 0);
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestListEmpty) == 2; }));
    EXPECT_EQ(form().label(kRequestCountLabel).text(), "点歌列表：0首");
}

TEST_F(RequestQueueTest, RowButtonsShowTheirTipsWhileThePointerIsOver) {
    fill();
    row_button(kRequestPinColumn, ui::kElementEnter, 1);
    EXPECT_EQ(ui::tip_text(), "置顶");
    row_button(kRequestPinColumn, ui::kElementLeave, 1);
    EXPECT_FALSE(ui::tip_showing());
    row_button(kRequestDeleteColumn, ui::kElementEnter, 1);
    EXPECT_EQ(ui::tip_text(), "删除");
    row_button(kRequestDeleteColumn, ui::kElementLeave, 1);
    EXPECT_FALSE(ui::tip_showing());
    EXPECT_EQ(requests().row_count(), 3);
}

TEST_F(RequestQueueTest, DoubleClickingARowPlaysIt) {
    fill();
    form().raise(ui::UiEvent{.kind = EventKind::DoubleClick,
                             .control = "已点歌曲列表",
                             .argument = ui::kHitRow,
                             .row = 2});
    form().raise(ui::UiEvent{.kind = EventKind::DoubleClick,
                             .control = "已点歌曲列表",
                             .argument = ui::kHitNothing,
                             .row = -1});
    EXPECT_EQ(played_rows_, (std::vector<int>{2}));
    service_->requests().clear_requests();
    form().raise(ui::UiEvent{.kind = EventKind::DoubleClick,
                             .control = "已点歌曲列表",
                             .argument = ui::kHitRow,
                             .row = 0});
    EXPECT_EQ(played_rows_, (std::vector<int>{2}));
}

// ---- Small pieces -------------------------------------------------------------------------

TEST(FormatLoginTime, WritesNumbersWithoutLeadingZeros) {
    struct Case {
        std::tm when;
        std::string_view text;
    };
    auto at = [](int y, int mo, int d, int h, int mi, int s) {
        std::tm t{};
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        return t;
    };
    const Case cases[] = {
        {at(2022, 4, 8, 9, 5, 3), "2022-4-8 9:5:3"},
        {at(2026, 12, 31, 23, 59, 59), "2026-12-31 23:59:59"},
        {at(2000, 1, 1, 0, 0, 0), "2000-1-1 0:0:0"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_login_time(c.when), c.text);
}

}  // namespace
}  // namespace quarvel

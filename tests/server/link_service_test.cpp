// The server's link service and request queue without any window: a real LinkServer on
// 127.0.0.1, bare-socket clients, a fake music service and a view that records what it is told.
#include "server/core/link_service.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime/clock.h"
#include "tests/fakes/dispatch_table_checks.h"
#include "tests/fakes/raw_socket.h"
#include "tests/fakes/wire_bytes.h"
#include "tests/server/link_service_fixture.h"
#include "toolkit/audio/audio_player.h"
#include "toolkit/link/link_catalogue.h"

namespace quarvel {
namespace {

namespace n = link_name;
using testing::RawClient;

// Each test gets its own fixture: the manual-clock test hook is switched on before the service is
// made, and switched off again when the test ends, so the next test starts with the hook off.
class LinkServiceTest : public testing::LinkServiceFixture {
  protected:
    // The hook is set before make_service so the service is built while manual clocks are on;
    // view_ is already constructed, because members are initialised before the constructor body
    // runs.
    LinkServiceTest() {
        runtime::test_hooks::set_manual_clocks(true);
        make_service(view_);
    }
    // The destructor runs after every test body, even a failed one, so the hook is always reset.
    ~LinkServiceTest() override { runtime::test_hooks::set_manual_clocks(false); }

    // Read-only view of the service's online-user table; tests compare its rows with what the bare
    // clients received.
    const OnlineUsers& users() const { return service_->users(); }

    // Records what the service tells the view: log lines, running-state reports, row changes,
    // online counts and sound card failure notices. Tests read these fields directly.
    testing::RecordingView view_;
};

// ---- Starting and stopping ----------------------------------------------------------------

TEST_F(LinkServiceTest, StartingListensStartsTheClocksAndLogsEachStep) {
    // The log check below compares all five lines in order, so an extra, missing or reordered
    // start-up line fails it.
    start();
    EXPECT_TRUE(service_->running());
    // The clocks and the request flag it asks playback to start: see playback_test.cpp.
    EXPECT_EQ(services_started_, 1);
    // One entry per running-state report: exactly one true means the view was told once that the
    // service runs.
    EXPECT_EQ(view_.running, std::vector<bool>{true});
    EXPECT_EQ(view_.lines, (Names{"【系统】服务端启动中....", "【系统】服务端启动成功",
                                  "【系统】音乐系统开启中....", "【系统】音乐系统初始化成功",
                                  "【系统】启动服务端成功！"}));
}

TEST_F(LinkServiceTest, StoppingStopsClocksFreesThePlayerAndKeepsTheUsers) {
    // alice joins first so the test can check that stopping leaves her row in place.
    start();
    join("alice");
    // A second toggle_server on a running service is a stop.
    service_->toggle_server();
    EXPECT_FALSE(service_->running());
    // Both the service's own flag and the LinkServer underneath must report stopped.
    EXPECT_FALSE(service_->server().is_running());
    // After a stop the test expects the recorded clock period to read 0.
    EXPECT_EQ(clock_period_, 0);
    EXPECT_EQ(player_frees_, 1);
    // The online-user table is not cleared by a stop: alice's row is still counted.
    EXPECT_EQ(users().count(), 1);
    EXPECT_TRUE(view_.logged("【系统】关闭服务端成功！"));
}

// A blocking socket holds the port, so the service's own listen is refused with EADDRINUSE.
TEST_F(LinkServiceTest, AStartThatCannotListenLeavesTheServiceStopped) {
    // Another socket already listens on the port.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so sin_port is 0 and bind lets the system choose a free port.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Both bind and listen must succeed, or the port is not held and the rest of the test would
    // not show a listen failure.
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(blocker, reinterpret_cast<sockaddr*>(&addr), &len);
    // getsockname reads back the port the system chose, in network byte order, hence ntohs. The
    // service is then told to use that same port.
    globals_.port = ntohs(addr.sin_port);

    // On a stopped service toggle_server is a start attempt. The blocker is closed only after the
    // attempt has failed.
    service_->toggle_server();
    ::close(blocker);
    EXPECT_FALSE(service_->running());
    EXPECT_TRUE(view_.logged("【系统】服务端启动失败！！！"));
    EXPECT_TRUE(view_.logged("【系统】无法监听端口" + std::to_string(globals_.port) +
                             "：该端口已被其它程序占用"))
        << "the operator learns the port and the cause";
    // The advice line is compared with listen_failure_advice's own output for the same errno and
    // settings file. This checks that the advice is logged at all; its wording is checked in
    // ListenFailureAdvice.
    EXPECT_TRUE(view_.logged(listen_failure_advice(EADDRINUSE, globals_.settings_file)))
        << "and what to do about it";
    // services_started_ stays 0: the listen failure stops the start before the clocks are asked to
    // run.
    EXPECT_EQ(services_started_, 0) << "the clocks never started";
}

// Table test of listen_failure_line with port 800: each case gives an errno and a text the line
// must contain.
TEST(ListenFailureLine, NamesThePortAndTheCause) {
    struct Case {
        int error;
        const char* cause;
    };
    // Four errnos have fixed wording. EMFILE stands for every other errno and expects the system's
    // strerror text. An errno of 0 expects the unknown-cause text.
    const Case cases[] = {
        {EADDRINUSE, "该端口已被其它程序占用"},
        {EACCES, "没有使用该端口的权限（1024以下的端口需要root或cap_net_bind_service权限）"},
        {EADDRNOTAVAIL, "本机没有可用于监听的地址"},
        {EINVAL, "端口或监听地址无效"},
        {EMFILE, std::strerror(EMFILE)},  // the system's own words for the rest
        {0, "原因不明"},
    };
    for (const Case& c : cases) {
        // Tags any failure with the errno being checked, since all cases share one loop.
        SCOPED_TRACE(c.error);
        const std::string line = listen_failure_line(800, c.error);
        // The fixed prefix holds the port number and ends with a full-width colon; the cause
        // follows it.
        EXPECT_TRUE(line.starts_with("【系统】无法监听端口800：")) << line;
        EXPECT_NE(line.find(c.cause), std::string::npos) << line;
    }
}

// The settings panel cannot be opened while the service is stopped: the advice names sys.ini's
// 端口 and the script that changes it, with the file's path as the shell takes it.
TEST(ListenFailureAdvice, NamesTheSettingsFileTheKeyAndTheScript) {
    // Each case gives an errno, a settings file path, the advice expected for that errno, and the
    // exact shell command the line must contain.
    struct Case {
        int error;
        const char* file;
        const char* what;
        const char* command;
    };
    // The advice depends on errno: free the port or pick another for EADDRINUSE, pick one above
    // 1024 for EACCES, simply pick another for the rest. The last three cases check how the path
    // is quoted. A plain path is written bare. A path with a space is put in single quotes. A path
    // with an apostrophe closes the quote, writes an escaped quote and reopens it, as POSIX shells
    // expect.
    const Case cases[] = {
        {EADDRINUSE, "/srv/q/sys.ini", "关闭占用该端口的程序后再启动，或换一个端口",
         "bash scripts/set-ini-key.sh /srv/q/sys.ini 端口 <新端口>"},
        {EACCES, "/srv/q/sys.ini", "换一个1024以上的端口",
         "bash scripts/set-ini-key.sh /srv/q/sys.ini 端口 <新端口>"},
        {EMFILE, "/home/ann/my q/sys.ini", "换一个端口",
         "bash scripts/set-ini-key.sh '/home/ann/my q/sys.ini' 端口 <新端口>"},
        {EACCES, "/a/it's/sys.ini", "换一个1024以上的端口",
         R"(bash scripts/set-ini-key.sh '/a/it'\''s/sys.ini' 端口 <新端口>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string line = listen_failure_advice(c.error, c.file);
        // The line begins with the system tag and the errno's advice, then a full-width colon
        // before the details.
        EXPECT_TRUE(line.starts_with(std::string("【系统】") + c.what + "：")) << line;
        // The key is named with its file, so the operator knows which entry in sys.ini to change.
        EXPECT_NE(line.find("sys.ini的“端口”"), std::string::npos) << line;
        EXPECT_NE(line.find(c.command), std::string::npos) << line;
        // The advice must never point to the other settings, because that panel is out of reach
        // while the service is stopped.
        EXPECT_EQ(line.find("在其它设置中"), std::string::npos) << line;
    }
}

TEST_F(LinkServiceTest, TheLogNamesTheSoundOutputAndSaysWhenItIsSilent) {
    // player_output_ is what the fake player reports as the output in use. It is set before start
    // so the start-up log includes it.
    player_output_ = AudioOutputInUse::SilentFallback;
    start();
    const std::vector<std::string> expected = {
        "【系统】音乐系统初始化成功",
        "【系统】" + audio_output_text(AudioOutputInUse::SilentFallback),
        "【系统】启动服务端成功！"};
    // Only the last three lines are compared: the line naming the output must sit between the
    // music-system success line and the overall success line.
    ASSERT_GE(view_.lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(view_.lines.end() - 3, view_.lines.end()), expected);
    // Stopped here, so the next toggle is a fresh start with a different output.
    service_->toggle_server();

    player_output_ = AudioOutputInUse::SoundServer;
    view_.lines.clear();
    service_->toggle_server();
    // With the sound server in use, the line names PulseAudio as the output.
    EXPECT_TRUE(view_.logged("【系统】声音输出：PulseAudio 声音服务"));

    // What the sound server answered goes into the line of the silent output it fell back to.
    service_->toggle_server();
    // The service is stopped again first. This restart falls back to silence and carries a failure
    // text: the line joins that text to the notice that silent output is used and songs still play
    // and time normally.
    player_output_ = AudioOutputInUse::SilentFallback;
    player_failure_ = "没有声音服务（PulseAudio）应答：Connection refused";
    view_.lines.clear();
    service_->toggle_server();
    EXPECT_TRUE(
        view_.logged("【系统】声音输出：没有声音服务（PulseAudio）应答：Connection refused，"
                     "已改用静音输出，歌曲照常播放计时，但不会发出声音"));
}

TEST_F(LinkServiceTest, AnAudioFailureStopsTheServiceAndTellsTheOperator) {
    // The fake player will fail to initialise, with the failure text set below.
    player_init_ok_ = false;
    player_failure_ = "没有声音服务（PulseAudio）应答：Connection refused";
    service_->toggle_server();
    // A failed music system stops everything: the service flag, the listener and the clocks all
    // end stopped.
    EXPECT_FALSE(service_->running());
    EXPECT_FALSE(service_->server().is_running());
    EXPECT_EQ(clock_period_, 0);
    EXPECT_TRUE(view_.logged("【系统】音乐系统初始化失败！！！"));
    // The box keeps blaming the sound card; the log says what really answered, and what to do.
    EXPECT_TRUE(view_.logged(
        "【系统】无法打开声音输出：没有声音服务（PulseAudio）应答：Connection refused；"
        "请先启动声音服务（如 pulseaudio --start），或不设置QUARVEL_AUDIO_SINK"
        "（没有声音服务时以静音输出运行）"));
    // The view is told once about the sound card, separately from the two log lines that hold the
    // real cause.
    EXPECT_EQ(view_.sound_card_failures, 1);
}

// ---- Joining ------------------------------------------------------------------------------

TEST_F(LinkServiceTest, JoinSequenceReachesTheNewcomerInOrderWithTheServersIds) {
    start();
    // The interval and group name are set before joining so the join sequence carries them.
    service_->set_request_interval("30");
    service_->set_group_name("Office");
    RawClient& alice = join("alice", "10.0.0.5");

    // The seven names come in this order: online users, empty queue, interval, skip-button shown,
    // group name and count, who joined, login state.
    EXPECT_EQ(alice.names(), (Names{"在线用户", "已点歌曲为空", "时间间隔", "切歌按钮显示",
                                    "群名称和人数", "谁登陆了", "登录状态"}));
    Names ids;
    for (const auto& m : alice.messages) ids.push_back(m.id);
    // The ids repeat (0006 and 0007 each appear twice), so the names above and the ids here are
    // checked separately.
    EXPECT_EQ(ids, (Names{"0006", "0007", "0008", "0009", "0005", "0006", "0007"}));
    EXPECT_EQ(parse_online_user_list_payload(alice.messages[0].payload), (Names{"alice"}));
    EXPECT_EQ(link_payload_text(alice.messages[2].payload), "30");
    // With the client-skip switch off, the skip-button flag is sent as the text 假.
    EXPECT_EQ(link_payload_text(alice.messages[3].payload), "假");
    // Two fields: the group name and the online count, which is 1 with alice alone.
    EXPECT_EQ(link_payload_fields(alice.messages[4].payload), (Names{"Office", "1"}));
    EXPECT_EQ(link_payload_text(alice.messages[5].payload), "alice");
    // Login state is sent as two fields, 未登录 and 0.
    EXPECT_EQ(link_payload_fields(alice.messages[6].payload), (Names{"未登录", "0"}));

    ASSERT_EQ(users().count(), 1);
    const OnlineUser& u = users().at(0);
    EXPECT_EQ(u.nickname, "alice");
    EXPECT_EQ(u.address, "10.0.0.5");
    EXPECT_GE(u.handle, 0);
    // A new row starts with the normal-requests status, the one banning replaces.
    EXPECT_EQ(u.status, "正常点歌");
    // The login time is only checked for being filled in; its format is covered by
    // FormatLoginTime.
    EXPECT_FALSE(u.login_time.empty());
    EXPECT_EQ(service_->online_count(), 1);
    EXPECT_TRUE(view_.logged("【系统】alice 登陆点歌系统"));
}

TEST_F(LinkServiceTest, EveryoneHearsTheNewcomerAndASecondJoinAddsNoSecondRow) {
    start();
    RawClient& alice = join("alice");
    // Cleared so that only what bob's join causes is counted for alice.
    alice.messages.clear();
    RawClient& bob = join("bob");
    // Waiting on a count rather than sleeping: alice's copy arrives at some point after bob's own
    // join completes.
    EXPECT_TRUE(wait([&] { return alice.count(n::kLoginState) == 1; }));
    // Users already online get the whole seven-message sequence again, not just a notice about the
    // newcomer.
    EXPECT_EQ(alice.names(), (Names{"在线用户", "已点歌曲为空", "时间间隔", "切歌按钮显示",
                                    "群名称和人数", "谁登陆了", "登录状态"}));
    EXPECT_EQ(link_payload_text(alice.last(n::kWhoJoined)), "bob");
    // The list payload names the last row first.
    EXPECT_EQ(parse_online_user_list_payload(alice.last(n::kOnlineUsers)), (Names{"bob", "alice"}));

    bob.messages.clear();
    // bob sends a second join on the same connection.
    bob.send(n::kUserJoin, link_fields_payload({"bob", "10.0.0.6"}));
    ASSERT_TRUE(wait([&] { return bob.count(n::kLoginState) == 1; }));
    // The second join adds no row, yet bob still gets one who-joined message, counted from the
    // cleared list.
    EXPECT_EQ(users().count(), 2);
    EXPECT_EQ(bob.count(n::kWhoJoined), 1);
}

TEST_F(LinkServiceTest, JoiningWhileASongPlaysSendsFirstFetchAndPositionToEveryUser) {
    start();
    // Song 12345 requested by carol is marked as now playing; with the player also playing, a join
    // sends first-fetch and play position.
    globals_.now_playing = NowPlaying{"12345", "carol"};
    player_state_ = StreamState::playing;
    player_position_ = 654321;
    RawClient& alice = join("alice");
    // The list still comes first. First-fetch and position follow as the third and fourth
    // messages.
    EXPECT_EQ(alice.names().front(), "在线用户");
    ASSERT_GE(alice.messages.size(), 4u);
    EXPECT_EQ(alice.messages[2].name, "首次获取");
    // First-fetch carries the requester, then the song id.
    EXPECT_EQ(link_payload_fields(alice.messages[2].payload), (Names{"carol", "12345"}));
    EXPECT_EQ(alice.messages[3].name, "播放位置");
    EXPECT_EQ(link_payload_text(alice.messages[3].payload), "654321");

    join("bob");
    ASSERT_TRUE(wait([&] { return alice.count(n::kLoginState) == 2; }));
    // bob's join sent alice a second first-fetch, so every user gets them on each join, not only
    // the newcomer.
    EXPECT_EQ(alice.count(n::kFirstFetch), 2);

    // Paused: nobody gets them.
    player_state_ = StreamState::paused;
    // Paused counts as not playing: dave's join sends no first-fetch to dave or to alice.
    RawClient& dave = join("dave");
    ASSERT_TRUE(wait([&] { return alice.count(n::kLoginState) == 3; }));
    EXPECT_EQ(alice.count(n::kFirstFetch), 2);
    EXPECT_EQ(dave.count(n::kFirstFetch), 0);
}

TEST_F(LinkServiceTest, JoinsWithoutAnyFieldOrWithThreeFieldsAddNoRow) {
    start();
    RawClient& alice = join("alice");
    alice.messages.clear();
    RawClient& ghost = connect();
    // A join with an empty payload has no nickname field.
    ghost.send(n::kUserJoin, "");
    settle(ghost);
    EXPECT_EQ(users().count(), 1);
    EXPECT_EQ(alice.count(n::kWhoJoined), 0);
    EXPECT_EQ(ghost.count(n::kLoginState), 0);
    // No greeting is logged for the empty join: a line with a blank nickname would be the sign of
    // one.
    EXPECT_FALSE(view_.logged("【系统】 登陆点歌系统"));

    // Three fields: no row, but the greeting and the rest of the sequence still go out.
    RawClient& odd = connect();
    // With three fields the first is still taken as the nickname, as the greeting for a shows.
    odd.send(n::kUserJoin, link_fields_payload({"a", "b", "c"}));
    // Waiting on the log line orders the row check after the three-field join has been handled.
    ASSERT_TRUE(wait([&] { return view_.logged("【系统】a 登陆点歌系统"); }));
    EXPECT_EQ(users().count(), 1);
}

TEST_F(LinkServiceTest, PlayPositionIsAnsweredOnlyWhileASongPlays) {
    start();
    RawClient& alice = join("alice");
    // Answering needs both a non-empty song id and the player in the playing state.
    globals_.now_playing.song_id = "1";
    player_state_ = StreamState::playing;
    player_position_ = 4096;
    alice.send(n::kGetPlayPosition, "");
    ASSERT_TRUE(wait([&] { return alice.count(n::kPlayPosition) == 1; }));
    EXPECT_EQ(link_payload_text(alice.last(n::kPlayPosition)), "4096");

    // The two sends below each break one of those conditions, paused and then an empty id; neither
    // may be answered.
    player_state_ = StreamState::paused;
    alice.send(n::kGetPlayPosition, "");
    // Playing with no song id counts as no song either.
    player_state_ = StreamState::playing;
    globals_.now_playing.song_id.clear();
    alice.send(n::kGetPlayPosition, "");
    settle();
    // Still one: only the first of the three requests got a position.
    EXPECT_EQ(alice.count(n::kPlayPosition), 1);
}

// ---- Relays, renaming and leaving -----------------------------------------------------------

TEST_F(LinkServiceTest, ChatMessagesAreRelayedUnchangedToEveryUserAndLogged) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    // Each case gives the name a client sends, the name it is relayed under, the payload fields
    // and the log line expected.
    struct Case {
        std::string_view sent;
        std::string_view relayed;
        std::vector<std::string_view> fields;
        std::string_view log;  // empty: nothing logged
    };
    // Text with three fields is logged as name and text; with two fields it is relayed but not
    // logged. Pictures are relayed and never logged. Emoticons are logged with fixed wording. Chat
    // time is relayed without a log line.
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
        // The payload is built by hand with the separator between fields, so the relay can be
        // compared byte for byte.
        for (std::size_t i = 0; i < c.fields.size(); ++i) {
            if (i) payload += link_text_payload(kLinkFieldSeparator);
            payload += link_text_payload(c.fields[i]);
        }
        // Counts are taken before each send because the clients keep every message from earlier
        // cases.
        const std::size_t lines_before = view_.lines.size();
        const int a = alice.count(c.relayed);
        const int b = bob.count(c.relayed);
        alice.send(c.sent, payload);
        // The sender gets its own message back as well as bob.
        ASSERT_TRUE(wait([&] { return alice.count(c.relayed) > a && bob.count(c.relayed) > b; }));
        EXPECT_EQ(alice.last(c.relayed), payload);
        EXPECT_EQ(bob.last(c.relayed), payload);
        if (c.log.empty()) {
            EXPECT_EQ(view_.lines.size(), lines_before);
        } else {
            // Exactly one new line, so a relay never logs twice.
            ASSERT_EQ(view_.lines.size(), lines_before + 1);
            EXPECT_EQ(view_.lines.back(), c.log);
        }
    }
}

TEST_F(LinkServiceTest, RenamingChangesTheRowAndTellsEveryone) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    // Taken first, because the two joins already sent bob online-user lists.
    const int before = bob.count(n::kOnlineUsers);
    alice.send(n::kNameChange, link_text_payload("alicia"));
    ASSERT_TRUE(wait([&] { return bob.count(n::kOnlineUsers) > before; }));
    EXPECT_EQ(users().at(0).nickname, "alicia");
    // bob comes first because the list names the last row first.
    EXPECT_EQ(parse_online_user_list_payload(bob.last(n::kOnlineUsers)), (Names{"bob", "alicia"}));
}

TEST_F(LinkServiceTest, ALeaveRemovesTheRowAndTellsTheOthers) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    // Closing the socket is the whole leave; no message is sent.
    bob.close_socket();
    // alice's join sequence held no online-count message, so the first one she gets is the
    // leave's.
    ASSERT_TRUE(wait([&] { return alice.count(n::kOnlineCount) == 1; }));
    EXPECT_EQ(link_payload_text(alice.last(n::kOnlineCount)), "1");
    EXPECT_EQ(parse_online_user_list_payload(alice.last(n::kOnlineUsers)), (Names{"alice"}));
    ASSERT_EQ(users().count(), 1);
    EXPECT_EQ(users().at(0).nickname, "alice");
    EXPECT_EQ(service_->online_count(), 1);
    EXPECT_TRUE(view_.logged("【系统】bob 离开了"));
}

TEST_F(LinkServiceTest, EachUserChangeTellsTheViewTheOneRowItTouched) {
    start();
    join("alice");
    RawClient& bob = join("bob");
    join("carol");
    bob.send(n::kNameChange, link_text_payload("bobby"));
    settle(bob);
    // Row 2 is carol: a ban is a row change with a new status.
    service_->forbid_requests(2);
    // bob, at row 1, leaves after the rename.
    bob.close_socket();
    ASSERT_TRUE(wait([&] { return users().count() == 2; }));
    // Joins name their row and nickname. The rename keeps bob's status. The ban shows carol's new
    // status. The leave names only the row index.
    EXPECT_EQ(view_.row_changes, (Names{"user_joined 0 alice", "user_joined 1 bob",
                                        "user_joined 2 carol", "user_changed 1 bobby 正常点歌",
                                        "user_changed 2 carol 禁止点歌", "user_left 1"}));
    // One online count per join and one for the leave; the rename and the ban report none.
    EXPECT_EQ(view_.online_counts, (std::vector<int>{1, 2, 3, 2}));
}

TEST_F(LinkServiceTest, ALateLeaveOfAnOldConnectionCannotRemoveANewUsersRow) {
    start();
    RawClient& first = join("alice");
    // The first connection's handle, saved before its row is removed.
    const LinkHandle old_handle = users().at(0).handle;
    first.close_socket();
    ASSERT_TRUE(wait([&] { return users().count() == 0; }));
    join("alice");
    // The new join gets a different handle, so the handle tells the two connections apart.
    const LinkHandle new_handle = users().at(0).handle;
    EXPECT_NE(new_handle, old_handle);

    // A forged disconnect for the old handle is passed straight to dispatch_client_message, as if
    // it arrived after the new join.
    LinkServerEvent late;
    late.kind = LinkServerEventKind::disconnected;
    late.handle = old_handle;
    service_->dispatch_client_message(late);
    // The new row stays: a leave only removes the row whose handle matches.
    ASSERT_EQ(users().count(), 1);
    EXPECT_EQ(users().at(0).handle, new_handle);
}

TEST_F(LinkServiceTest, AConnectionThatNeverJoinedCannotRequestRenameSkipOrChat) {
    start();
    // Client skipping is turned on, so only the missing join can stop the stranger's skip.
    service_->on_client_skip_switch(1);
    RawClient& alice = join("alice");
    alice.messages.clear();
    RawClient& stranger = connect();
    // Each of these is dropped for a connection without a row: the request, rename, skip and the
    // four chat kinds.
    stranger.send(n::kRequestSong, link_fields_payload({"x", "42"}));
    stranger.send(n::kNameChange, link_text_payload("x"));
    stranger.send(n::kClientSkip, link_text_payload("x"));
    stranger.send(n::kSendText, link_fields_payload({"u", "x", "hi"}));
    stranger.send(n::kSendPicture, link_fields_payload({"u", "x", "QUJD"}));
    stranger.send(n::kSendEmoticon, link_fields_payload({"u", "x", "e"}));
    stranger.send(n::kSendAnimatedEmoticon, link_fields_payload({"u", "x", "e"}));
    // 聊天时间 is relayed whoever sends it.
    stranger.send(n::kChatTime, link_text_payload("600"));
    // The chat time relay is the only thing alice receives.
    ASSERT_TRUE(wait([&] { return alice.count(n::kChatTimeRelay) == 1; }));
    EXPECT_EQ(alice.names(), (Names{"聊天时间获取"}));
    // No song detail was fetched, nothing was queued and playback was not stopped.
    EXPECT_EQ(fake_.request_count(), 0u);
    EXPECT_EQ(service_->requests().count(), 0);
    EXPECT_EQ(stream_stops_, 0);
    EXPECT_EQ(users().count(), 1);
}

TEST_F(LinkServiceTest, ALargePictureRightBehindAJoinIsRelayedButNotOneBeforeAnyJoin) {
    start();
    RawClient& alice = join("alice");
    // Random bytes do not compress: the message stays far above the limit before joining.
    std::string big(200 * 1024, '\0');
    // A linear congruential generator; each byte is a letter A–Z taken from bits 16 and up of the
    // state, giving 200 KiB of text.
    unsigned state = 12345;
    for (char& c : big) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>('A' + (state >> 16) % 26);
    }
    const Bytes picture = link_fields_payload({"u", "bob", big});
    RawClient& bob = connect();
    // The join and the picture are sent back to back on one connection, without waiting for any
    // answer.
    bob.send(n::kUserJoin, link_fields_payload({"bob", "10.0.0.6"}));
    bob.send(n::kSendPicture, picture);
    // The picture is relayed whole, because the join just before it was accepted.
    ASSERT_TRUE(wait([&] { return alice.count(n::kReceivedPicture) == 1; }));
    EXPECT_EQ(alice.last(n::kReceivedPicture), picture);

    RawClient& stranger = connect();
    // The same picture from a connection that never joined makes the server close that connection.
    stranger.send(n::kSendPicture, picture);
    ASSERT_TRUE(wait([&] { return stranger.closed_by_server(); }));
    settle(alice);
    // Still one: the stranger's picture was not relayed.
    EXPECT_EQ(alice.count(n::kReceivedPicture), 1);
}

TEST_F(LinkServiceTest, MessagesThatDoNotSplitOrAreUnknownAreIgnored) {
    start();
    RawClient& alice = join("alice");
    alice.messages.clear();
    // Raw bytes that do not form a message in the wire format.
    alice.send_message("not a compressed block");
    // A well-formed message whose name the server does not know.
    alice.send("某个未知消息", link_text_payload("x"));
    settle();
    // Neither one gets a reply or any relay.
    EXPECT_TRUE(alice.messages.empty());
}

TEST(ServerDispatcher, ItsTableHasARowForEachNameTheServerReadsAndForNoOther) {
    // The server's table reads messages sent toward the server.
    EXPECT_EQ(LinkService::dispatch_table().incoming(), LinkDirection::to_server);
    testing::expect_rows_as_the_catalogue_says(LinkService::dispatch_table());
}

// Whatever a listener sends in place of the fields the catalogue gives a message, no handler
// reads past the fields there are: no row is added or renamed and no request is taken.
TEST_F(LinkServiceTest, AFieldCountOtherThanTheCataloguesAddsNoRowAndTakesNoRequest) {
    start();
    RawClient& alice = join("alice");
    // Sends every message name the server reads, once for each wrong field count the helper lists,
    // each payload built from numbered fields.
    for (const testing::WrongFieldCount& c : testing::wrong_field_counts(LinkDirection::to_server))
        alice.send(c.name, testing::numbered_fields_payload(c.count));
    settle(alice);
    ASSERT_EQ(users().count(), 1);
    EXPECT_EQ(users().at(0).nickname, "alice");
    // Nothing is waiting for a song detail, nothing is queued and nothing was fetched.
    EXPECT_EQ(service_->requests_waiting(), 0);
    EXPECT_EQ(service_->requests().count(), 0);
    EXPECT_EQ(fake_.request_count(), 0u);
}

// ---- The operator's actions on users -----------------------------------------------------

TEST_F(LinkServiceTest, BanningStopsRequestsAndLiftingTheBanAllowsThemAgain) {
    start();
    RawClient& alice = join("alice");
    // Row 0 is alice; the ban reaches her as a message whose payload is a single zero byte.
    service_->forbid_requests(0);
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestsForbidden) == 1; }));
    EXPECT_EQ(alice.last(n::kRequestsForbidden), Bytes(1, '\0'));
    EXPECT_EQ(users().at(0).status, "禁止点歌");

    // A request while banned is neither queued nor fetched.
    alice.send(n::kRequestSong, link_fields_payload({"alice", "7"}));
    settle();
    EXPECT_EQ(service_->requests().count(), 0);
    EXPECT_EQ(fake_.request_count(), 0u);

    // Lifting the ban sends a message of the same shape and restores the normal status.
    service_->allow_requests(0);
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestsAllowed) == 1; }));
    EXPECT_EQ(alice.last(n::kRequestsAllowed), Bytes(1, '\0'));
    EXPECT_EQ(users().at(0).status, "正常点歌");
    // The same request now succeeds.
    request(alice, "alice", "7");
}

TEST_F(LinkServiceTest, KickingSendsUninstallThenClosesTheConnection) {
    start();
    join("alice");
    RawClient& bob = join("bob");
    // Row 1 is bob.
    service_->kick_user(1);
    ASSERT_TRUE(wait([&] { return bob.closed_by_server(); }));
    // The uninstall message is the last thing bob gets before the server closes his connection.
    EXPECT_EQ(bob.messages.back().name, "卸载");
    EXPECT_EQ(bob.messages.back().payload, Bytes(1, '\0'));
    // The row goes away once the connection is closed, by the same path as a leave.
    ASSERT_TRUE(wait([&] { return users().count() == 1; }));
    EXPECT_EQ(users().at(0).nickname, "alice");
}

TEST_F(LinkServiceTest, UserActionsWithoutARowDoNothing) {
    start();
    RawClient& alice = join("alice");
    alice.messages.clear();
    // With one user only row 0 exists; -1 and 1 are both out of range.
    for (int row : {-1, 1}) {
        service_->kick_user(row);
        service_->forbid_requests(row);
    }
    settle();
    // Prints the names received if the check fails.
    EXPECT_TRUE(alice.messages.empty()) << ::testing::PrintToString(alice.names());
    EXPECT_EQ(users().at(0).status, "正常点歌");
}

// ---- Switches, group name and interval ----------------------------------------------------

TEST_F(LinkServiceTest, ClientSkippingFollowsTheSwitch) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    // With the switch off, a skip stops nothing and is not recorded.
    alice.send(n::kClientSkip, link_text_payload("alice"));
    settle();
    EXPECT_EQ(stream_stops_, 0);
    EXPECT_TRUE(skipped_by_.empty());

    service_->on_client_skip_switch(1);
    // Turning the switch on tells every user, bob included, and logs it.
    ASSERT_TRUE(wait([&] { return bob.count(n::kSkipAllowed) == 1; }));
    EXPECT_TRUE(view_.logged("【系统】客户端切歌功能已打开"));

    alice.send(n::kClientSkip, link_text_payload("alice"));
    settle(alice);
    // What the skip stops of playback and of a local song, and the notice every user gets:
    // playback_test and timed_tasks_test.
    EXPECT_EQ(stream_stops_, 1);
    EXPECT_EQ(skipped_by_, Names{"alice"});

    // Off again: users get a skip-forbidden message with a single zero byte, and the log says so.
    service_->on_client_skip_switch(0);
    ASSERT_TRUE(wait([&] { return bob.count(n::kSkipForbidden) == 1; }));
    EXPECT_EQ(bob.last(n::kSkipForbidden), Bytes(1, '\0'));
    EXPECT_TRUE(view_.logged("【系统】客户端切歌功能已关闭"));
    RawClient& carol = join("carol");
    // A user joining later is told the button is hidden.
    EXPECT_EQ(link_payload_text(carol.last(n::kSkipButtonShown)), "假");
}

TEST_F(LinkServiceTest, GroupNameAndIntervalGoToEveryUser) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    settle();
    const int before = alice.count(n::kGroupNameAndCount);
    // Each set_group_name is followed by its own broadcast, so alice gets three more messages.
    for (std::string text : {"F", "Fo", "Foo"}) {
        service_->set_group_name(text);
        service_->broadcast_group_name();
    }
    ASSERT_TRUE(wait([&] { return alice.count(n::kGroupNameAndCount) == before + 3; }));
    // bob's count includes the one from his own join, hence at least 4; the last carries the final
    // name and two users.
    ASSERT_TRUE(wait([&] { return bob.count(n::kGroupNameAndCount) >= 4; }));
    EXPECT_EQ(link_payload_fields(bob.last(n::kGroupNameAndCount)), (Names{"Foo", "2"}));

    const int intervals = alice.count(n::kRequestInterval);
    // Setting the interval sends nothing by itself; apply_request_interval sends it, as the count
    // rising by exactly one shows.
    service_->set_request_interval("45");
    service_->apply_request_interval();
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestInterval) == intervals + 1; }));
    EXPECT_EQ(link_payload_text(alice.last(n::kRequestInterval)), "45");
}

// ---- The request queue --------------------------------------------------------------------

TEST_F(LinkServiceTest, ARequestGoesThroughTheMusicServiceAndTheQueueGoesToEveryone) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    // The empty-queue hint is on before any request and off once rows exist.
    EXPECT_TRUE(service_->empty_queue_hint());
    alice.send(n::kRequestSong, link_fields_payload({"alice", "101"}));
    // Waiting for bob's first list makes sure alice's request is queued before bob sends his,
    // fixing the queue order.
    ASSERT_TRUE(wait([&] { return bob.count(n::kRequestList) == 1; }));
    bob.send(n::kRequestSong, link_fields_payload({"bob", "202"}));
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestList) == 2; }));

    // One detail lookup per request, at /song/detail with the song id as ids.
    ASSERT_EQ(fake_.request_count(), 2u);
    EXPECT_EQ(fake_.requests()[0].path, "/song/detail");
    EXPECT_EQ(fake_.requests()[0].query_value("ids"), "101");
    // Newest request first on the wire; back in queue order when parsed.
    const Bytes payload = alice.last(n::kRequestList);
    // rfind with position 0 finds the text only at the very start: the newest title comes first.
    EXPECT_EQ(payload.rfind("Song 202", 0), 0u);
    EXPECT_EQ(parse_request_list_payload(payload),
              (std::vector<RequestListRow>{{"Song 101", "alice"}, {"Song 202", "bob"}}));

    // A queue row holds the title, artist, requester and id; the list sent to clients carries only
    // the title and requester.
    EXPECT_EQ(service_->requests().rows(),
              (std::vector<SongRequest>{{"Song 101", "Artist 101", "alice", "101"},
                                        {"Song 202", "Artist 202", "bob", "202"}}));
    EXPECT_FALSE(service_->empty_queue_hint());

    // A newcomer gets the queue in its join sequence.
    RawClient& carol = join("carol");
    // carol's join sequence holds the two-row list.
    EXPECT_EQ(parse_request_list_payload(carol.last(n::kRequestList)).size(), 2u);
}

TEST_F(LinkServiceTest, TheSameSongTwiceMakesTwoRowsAndOddFieldCountsNone) {
    start();
    RawClient& alice = join("alice");
    // The same song twice gives two rows and two lookups. The requests with one field and with
    // three are dropped before any lookup.
    alice.send(n::kRequestSong, link_fields_payload({"alice", "5"}));
    alice.send(n::kRequestSong, link_fields_payload({"alice", "5"}));
    alice.send(n::kRequestSong, link_fields_payload({"alice"}));
    alice.send(n::kRequestSong, link_fields_payload({"alice", "5", "x"}));
    settle_requests();
    EXPECT_EQ(service_->requests().count(), 2);
    EXPECT_EQ(fake_.request_count(), 2u);
}

TEST_F(LinkServiceTest, ASongDetailThatCannotBeHadAddsNothing) {
    start();
    RawClient& alice = join("alice");
    // One good request first, so each failure below must leave the queue at exactly that one row.
    request(alice, "alice", "9");
    settle();
    alice.messages.clear();
    // The line names the song, who asked, where the service was asked and what came back.
    const std::string service = globals_.music_host.base_url();
    // A service that gives no song detail at all may be the wrong one: where it is set is said.
    const std::string where = "；音乐服务的地址在sys.ini的music_host中设定，请确认它在运行";
    // For each id the fake music service answers differently. The two answers that name a status
    // add where the address is set. The answer that lacks the song does not.
    const std::pair<std::string_view, std::string> cases[] = {
        {"500", "回答状态500" + where},
        {"0", "回答中没有这首歌"},
        {"a b&c=d", "回答状态404" + where},
    };
    for (const auto& [id, cause] : cases) {
        SCOPED_TRACE(std::string(id));
        const std::size_t lines = view_.lines.size();
        alice.send(n::kRequestSong, link_fields_payload({"alice", id}));
        settle_requests();
        EXPECT_EQ(service_->requests().count(), 1);
        // Each failure adds exactly one log line, naming the id, the requester, the service
        // address and the cause.
        ASSERT_EQ(view_.lines.size(), lines + 1);
        EXPECT_EQ(view_.lines.back(), "【系统】获取歌曲信息失败，未加入点歌列表：" +
                                          std::string(id) + "（alice点播）：音乐服务" + service +
                                          cause);
    }
    // The id went into the address percent-encoded: it adds no parameter.
    EXPECT_EQ(fake_.last_request().query.find('&'), std::string::npos);
    EXPECT_EQ(fake_.last_request().query.find(' '), std::string::npos);
    // Failed requests send no list to clients.
    EXPECT_EQ(alice.count(n::kRequestList), 0);
    EXPECT_EQ(queue_ids(), (Names{"9"}));
}

// No music service where music_host points: the line says so, with the library's words, and
// where the address is set.
TEST_F(LinkServiceTest, AMusicServiceThatDoesNotAnswerIsNamedWithTheCause) {
    // closed_port gives a port nothing listens on, so the connection is refused.
    globals_.music_host =
        MusicHost{"127.0.0.1", static_cast<std::uint16_t>(testing::closed_port())};
    start();
    RawClient& alice = join("alice");
    alice.send(n::kRequestSong, link_fields_payload({"alice", "186000"}));
    settle_requests();
    EXPECT_EQ(service_->requests().count(), 0);
    const std::string& line = view_.lines.back();
    EXPECT_TRUE(
        line.starts_with("【系统】获取歌曲信息失败，未加入点歌列表：186000（alice点播）：音乐服务" +
                         globals_.music_host.base_url() + "没有回答（"))
        << line;
    // The line holds the port and the system's text for a refused connection.
    EXPECT_NE(line.find(std::to_string(globals_.music_host.port)), std::string::npos) << line;
    EXPECT_NE(line.find(std::strerror(ECONNREFUSED)), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with("）；音乐服务的地址在sys.ini的music_host中设定，请确认它在运行"))
        << line;
}

TEST_F(LinkServiceTest, AChatLineAfterARequestDoesNotWaitForItsSongDetail) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    settle();
    // From here the fake's answers are held back until release_song_details.
    hold_song_details();
    alice.messages.clear();
    alice.send(n::kRequestSong, link_fields_payload({"alice", "77"}));
    // Two connections keep no order between them: bob speaks once the request is in.
    ASSERT_TRUE(wait([&] { return service_->requests_waiting() == 1; }));
    // Sent only after alice's request is counted as waiting.
    bob.send(n::kSendText, link_fields_payload({"u", "bob", "after the request"}));
    ASSERT_TRUE(wait([&] { return alice.count(n::kReceivedText) == 1; }));
    // The chat line went out while the detail is still on its way; the queue waits for it.
    EXPECT_EQ(alice.count(n::kRequestList), 0);

    release_song_details();
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestList) == 1; }));
    // Exactly the text and then the list: the list came only after the answer was released.
    EXPECT_EQ(alice.names(), (Names{"收到信息", "已点歌曲"}));
    EXPECT_EQ(service_->requests_waiting(), 0);
}

TEST_F(LinkServiceTest, StoppingWhileASongDetailIsOnItsWayDropsTheAnswer) {
    start();
    RawClient& alice = join("alice");
    hold_song_details();
    alice.send(n::kRequestSong, link_fields_payload({"alice", "77"}));
    ASSERT_TRUE(wait([&] { return service_->requests_waiting() == 1; }));
    // Stopping clears the waiting count at once, while the answer is still held.
    service_->toggle_server();
    EXPECT_EQ(service_->requests_waiting(), 0);
    release_song_details();
    // The fake did get the request; its answer is only released after the stop.
    ASSERT_TRUE(wait([&] { return fake_.request_count() == 1; }));
    // Runs the fixture's queue_ up to 200 ms past now, so any late delivery of the answer has had
    // its chance before the check.
    queue_.run_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    EXPECT_EQ(service_->requests().count(), 0);
}

// fill starts the service, joins alice and queues three songs, ids 1, 2 and 3. All three are sent
// on alice's connection under the requester names alice, bob and carol, and her messages are
// cleared afterwards.
class RequestQueueTest : public LinkServiceTest {
  protected:
    // Three rows 1, 2, 3 requested by alice, bob, carol; alice is connected.
    RawClient& fill() {
        start();
        RawClient& alice = join("alice");
        const char* who[] = {"alice", "bob", "carol"};
        for (int i = 0; i < 3; ++i) request(alice, who[i], std::to_string(i + 1));
        settle();
        alice.messages.clear();
        return alice;
    }
};

TEST_F(RequestQueueTest, PinningMovesARowToTheTopWithItsTexts) {
    RawClient& alice = fill();
    // Row 2 holds id 3; it moves to the top and the other rows keep their order.
    service_->pin_request_row(2);
    EXPECT_EQ(queue_ids(), (Names{"3", "1", "2"}));
    EXPECT_EQ(service_->requests().at(0), (SongRequest{"Song 3", "Artist 3", "carol", "3"}));
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestList) == 1; }));
    EXPECT_EQ(parse_request_list_payload(alice.last(n::kRequestList)).front().requester, "carol");

    // Row 0's own button does nothing; the menu's 置顶歌曲 puts it back and sends it again.
    service_->pin_request_row(0);
    settle();
    // Still one list: the button on row 0 sent nothing.
    EXPECT_EQ(alice.count(n::kRequestList), 1);
    // The menu action for row 0 sends the list again, even though the order does not change.
    service_->pin_selected_request(0);
    EXPECT_EQ(queue_ids(), (Names{"3", "1", "2"}));
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestList) == 2; }));
}

TEST_F(RequestQueueTest, DeletingAndClearingSendTheQueueAndTheEmptyQueue) {
    RawClient& alice = fill();
    // Deleting row 0 removes id 1; row 1 of what is left is id 3.
    service_->delete_request_row(0);
    EXPECT_EQ(queue_ids(), (Names{"2", "3"}));
    service_->delete_request_row(1);
    EXPECT_EQ(queue_ids(), (Names{"2"}));
    // One list per deletion, so two in all.
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestList) == 2; }));
    // Row 5 does not exist: nothing changes and nothing is sent.
    service_->delete_request_row(5);
    settle();
    EXPECT_EQ(alice.count(n::kRequestList), 2);

    service_->clear_requests();
    EXPECT_EQ(service_->requests().count(), 0);
    // Clearing sends the empty-queue message with an empty payload, not an empty list.
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestListEmpty) == 1; }));
    EXPECT_TRUE(alice.last(n::kRequestListEmpty).empty());
}

TEST_F(RequestQueueTest, EachQueueChangeTellsTheViewTheRowsItTouched) {
    fill();
    view_.row_changes.clear();
    service_->pin_request_row(2);
    service_->delete_request_row(1);
    // Out of range, so the view is told nothing.
    service_->delete_request_row(7);
    // Taking row 0 succeeds and is reported to the view as removing row 0.
    ASSERT_TRUE(service_->take_request(0));
    service_->clear_requests();
    EXPECT_EQ(view_.row_changes, (Names{"request_moved_to_top 2", "request_removed 1",
                                        "request_removed 0", "requests_cleared"}));
}

TEST_F(RequestQueueTest, PlayingARowGoesToPlayback) {
    fill();
    // After fill, rows 0 to 2 exist; 3 and -1 are out of range and only row 2 is passed on to
    // playback.
    service_->play_selected_request(2);
    service_->play_selected_request(3);
    service_->play_selected_request(-1);
    EXPECT_EQ(played_rows_, (std::vector<int>{2}));
}

// ---- Small pieces -------------------------------------------------------------------------

TEST(FormatLoginTime, WritesNumbersWithoutLeadingZeros) {
    struct Case {
        std::tm when;
        std::string_view text;
    };
    // Fills a std::tm by its conventions: years counted from 1900, months from 0.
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
    // Nothing is zero-padded: 2022-04-08 09:05:03 is written as 2022-4-8 9:5:3, and midnight as
    // 0:0:0.
    const Case cases[] = {
        {at(2022, 4, 8, 9, 5, 3), "2022-4-8 9:5:3"},
        {at(2026, 12, 31, 23, 59, 59), "2026-12-31 23:59:59"},
        {at(2000, 1, 1, 0, 0, 0), "2000-1-1 0:0:0"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_login_time(c.when), c.text);
}

}  // namespace
}  // namespace quarvel

// Connecting to a server on 127.0.0.1 and every way a connection ends, as the listener sees
// them; and what the client says about itself on the way.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/client_chat/client_link_support.h"
#include "tests/fakes/raw_socket.h"
#include "tests/fakes/wire_bytes.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_server.h"

namespace quarvel {
namespace {

namespace n = link_name;
using Texts = std::vector<std::string>;

// The server listens on port 0, so the system picks a free port, and port() reads it back. Its
// events are posted through queue_, so they are handled only while a test runs the queue.
class ClientConnectionTest : public ::testing::Test, protected testing::LinkHarness {
  protected:
    ClientConnectionTest() {
        server_ = std::make_unique<LinkServer>(queue_.poster(), testing::loopback_link_options());
        EXPECT_TRUE(server_->start(0, [this](const LinkServerEvent& e) { on_server(e); }));
        port_ = server_->port();
        link_->set_nickname("小林");
    }
    // The client's cores, and their connection with them, go before the server that they are
    // connected to.
    ~ClientConnectionTest() override {
        side_.cores.reset();
        server_.reset();
    }

    // Records the handle of the latest connection and counts disconnections. Each data message is
    // split into its name and payload and kept in heard_ as "name payload-text".
    void on_server(const LinkServerEvent& e) {
        if (e.kind == LinkServerEventKind::connected) handle_ = e.handle;
        if (e.kind == LinkServerEventKind::disconnected) ++disconnects_;
        if (e.kind != LinkServerEventKind::data) return;
        std::string name;
        Bytes payload;
        split_link_message(e.data, name, payload);
        heard_.push_back(name + " " + link_payload_text(payload));
    }
    // Runs the queue until the client leaves Connecting, and returns what run_until returns, so a
    // test can tell an outcome from no outcome.
    bool connected_now() {
        return queue_.run_until([&] { return link_->connection() != ConnectionState::Connecting; });
    }

    std::unique_ptr<LinkServer> server_;
    int port_ = 0;
    LinkHandle handle_ = 0;
    int disconnects_ = 0;
    Texts heard_;
};

TEST_F(ClientConnectionTest, AConnectionTellsTheTimeThenJoinsAndShowsItself) {
    // At 20:07 the minute of the day is 20 × 60 + 7 = 1207, which is what the first message after
    // connecting carries.
    now_ = {20, 7};
    EXPECT_TRUE(link_->connect_to_server(port_, "127.0.0.1"));
    // The window goes on at once; the outcome comes later.
    EXPECT_EQ(link_->connection(), ConnectionState::Connecting);
    ASSERT_TRUE(connected_now());
    EXPECT_EQ(link_->connection(), ConnectionState::Connected);
    EXPECT_TRUE(link_->sound_switch_shown());
    EXPECT_EQ(view_.notices, (Texts{"+连接成功！"}));
    EXPECT_EQ(chat().last_chat_minute(), 20 * 60 + 7);
    ASSERT_TRUE(queue_.run_until([&] { return heard_.size() >= 2; }));
    ASSERT_EQ(heard_.size(), 2u);
    EXPECT_EQ(heard_[0], "聊天时间 1207");
    // The join message carries the nickname first, then the separator text as it travels.
    EXPECT_EQ(heard_[1].rfind("用户加入 小林g【*】c", 0), 0u) << heard_[1];
    // At least two connection changes reach the view: one to Connecting and one to Connected.
    EXPECT_GE(view_.count("connection"), 2);
}

TEST_F(ClientConnectionTest, AFailedConnectionShowsThePanelAgainAndHidesTheSoundSwitch) {
    // closed_port is a port where nothing listens, so the attempt is refused.
    link_->connect_to_server(testing::closed_port(), "127.0.0.1");
    ASSERT_TRUE(connected_now());
    EXPECT_EQ(link_->connection(), ConnectionState::NotConnected);
    EXPECT_FALSE(link_->sound_switch_shown());
    EXPECT_EQ(view_.notices, (Texts{"-连接失败！！"}));

    // A port that is no port fails the same way.
    link_->toggle_server_connection(0, "127.0.0.1");
    ASSERT_TRUE(connected_now());
    link_->toggle_server_connection(99999, "127.0.0.1");
    ASSERT_TRUE(connected_now());
    EXPECT_EQ(view_.notices, (Texts{"-连接失败！！", "-连接失败！！", "-连接失败！！"}));
}

// The notice keeps its two words; the log names the address and port tried and the cause.
TEST_F(ClientConnectionTest, AFailedConnectionLogsTheAddressAndTheCause) {
    // Each line starts with the address and port tried, followed by the cause: the system's text
    // for a refused connection, a port out of range, or an empty address.
    const int closed = testing::closed_port();
    struct Case {
        int port;
        std::string address;
        std::string line;  // what the log line starts with
    } cases[] = {
        {closed, "127.0.0.1",
         "连接服务端 127.0.0.1:" + std::to_string(closed) + " 失败：" +
             std::strerror(ECONNREFUSED) + "（那台电脑上没有服务端在这个端口监听"},
        {0, "127.0.0.1", "连接服务端 127.0.0.1:0 失败：端口0无效（应为1到65535）"},
        {99999, "127.0.0.1", "连接服务端 127.0.0.1:99999 失败：端口99999无效（应为1到65535）"},
        {port_, "", "连接服务端 :" + std::to_string(port_) + " 失败：没有填写服务端地址"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Clearing the log first means the single line checked belongs to this attempt alone.
        view_.logs.clear();
        link_->connect_to_server(c.port, c.address);
        ASSERT_TRUE(connected_now());
        EXPECT_EQ(link_->connection(), ConnectionState::NotConnected);
        ASSERT_EQ(view_.logs.size(), 1u);
        EXPECT_TRUE(view_.logs[0].starts_with(c.line)) << view_.logs[0];
    }
}

TEST_F(ClientConnectionTest, TheButtonEndsTheConnectionAndHidesTheSoundSwitch) {
    link_->toggle_server_connection(port_, "127.0.0.1");
    ASSERT_TRUE(connected_now());
    // A second click while connected disconnects at once, without running the queue. The server
    // notices later and counts exactly one disconnection, and chat sending fails after that.
    link_->toggle_server_connection(port_, "127.0.0.1");
    EXPECT_EQ(link_->connection(), ConnectionState::NotConnected);
    EXPECT_FALSE(link_->sound_switch_shown());
    EXPECT_EQ(view_.notices.back(), "+已断开连接！");
    ASSERT_TRUE(queue_.run_until([&] { return disconnects_ == 1; }));
    EXPECT_FALSE(chat().send_chat_text("after"));
}

// When the server goes away, the state drops to NotConnected but the sound switch stays shown;
// only the button hides it.
TEST_F(ClientConnectionTest, ALostConnectionLeavesTheSoundSwitchAsItWas) {
    link_->connect_to_server(port_, "127.0.0.1");
    ASSERT_TRUE(connected_now());
    ASSERT_TRUE(queue_.run_until([&] { return handle_ != 0; }));
    server_->stop();
    ASSERT_TRUE(
        queue_.run_until([&] { return link_->connection() == ConnectionState::NotConnected; }));
    EXPECT_TRUE(link_->sound_switch_shown());
    EXPECT_EQ(view_.notices, (Texts{"+连接成功！", "+已断开连接！"}));
}

TEST_F(ClientConnectionTest, AClickWhileConnectingGivesTheAttemptUp) {
    // The second click comes while the state is still Connecting and abandons the attempt. Running
    // the queue for 300 ms then checks that no late result brings the connection back.
    link_->toggle_server_connection(port_, "127.0.0.1");
    link_->toggle_server_connection(port_, "127.0.0.1");
    EXPECT_EQ(link_->connection(), ConnectionState::NotConnected);
    queue_.run_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
    EXPECT_EQ(link_->connection(), ConnectionState::NotConnected);
    EXPECT_EQ(view_.notices, (Texts{"+已断开连接！"}));
}

TEST_F(ClientConnectionTest, EveryChangeOfTheNicknameGoesOutWhileConnected) {
    // Sent while not connected, the name change goes nowhere, but it sets the nickname that the
    // join message then carries.
    link_->send_name_change("before");
    link_->connect_to_server(port_, "127.0.0.1");
    ASSERT_TRUE(connected_now());
    for (std::string name : {"a", "ab", "abc"}) link_->send_name_change(name);
    link_->request_skip_song();
    // heard_[0] is the time message and heard_[1] the join, so the four messages from index 2 on
    // are the three name changes and the skip request, which carries the latest nickname.
    ASSERT_TRUE(queue_.run_until([&] { return heard_.size() >= 6; }));
    EXPECT_EQ(heard_[1].rfind("用户加入 beforeg【*】c", 0), 0u);
    EXPECT_EQ(Texts(heard_.begin() + 2, heard_.end()),
              (Texts{"姓名变更 a", "姓名变更 ab", "姓名变更 abc", "客户端切歌 abc"}));
    EXPECT_TRUE(view_.boxes.empty());
}

TEST_F(ClientConnectionTest, ChatMessagesCarryTheAvatarAndTheNickname) {
    // Each chat message carries the own avatar URL, the nickname and the content, joined by the
    // separator.
    globals_->own_avatar_url = "http://127.0.0.1/me.png";
    link_->connect_to_server(port_, "127.0.0.1");
    ASSERT_TRUE(connected_now());
    EXPECT_TRUE(chat().send_chat_text("你好"));
    EXPECT_TRUE(chat().send_emoticon("http://127.0.0.1/e.gif"));
    ASSERT_TRUE(queue_.run_until([&] { return heard_.size() >= 4; }));
    EXPECT_EQ(heard_[2], "发送信息 http://127.0.0.1/me.pngg【*】c小林g【*】c你好");
    EXPECT_EQ(heard_[3],
              "发送动态表情 http://127.0.0.1/me.pngg【*】c小林g【*】chttp://127.0.0.1/e.gif");
}

}  // namespace
}  // namespace quarvel

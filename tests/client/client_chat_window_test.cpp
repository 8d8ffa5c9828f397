// The main window as the view of the server link and the chat: the connect button and the
// panel, what the server's messages change on the window, the chat rows and their menus, the
// chat input with F5 and pictures, the emoticon panel, and the end the server can order.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "client/core/chat/chat_pictures.h"
#include "client/core/link/client_link.h"
#include "client/core/side_drawer.h"
#include "client/forms/client_chat_input.h"
#include "client/forms/client_chat_list.h"
#include "client/forms/client_main_names.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/text_metrics.h"
#include "tests/client/client_window_support.h"
#include "tests/fakes/fake_http_server.h"
#include "tests/fakes/picture_bytes.h"
#include "tests/fakes/png_bytes.h"
#include "tests/fakes/widget_input.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_message.h"
#include "toolkit/link/link_server.h"

namespace quarvel {
namespace {

namespace n = main_names;
namespace ln = link_name;
using ui::EventKind;
using ui::UiEvent;
using Texts = std::vector<std::string>;
using testing::read_bytes;
using testing::write_bytes;

// Runs the client with a fixed clock and, when needed, a local LinkServer that keeps only the name
// of each message it hears. receive() feeds server messages straight into the client's link
// callback, while server_says() sends them over the socket. The notices and message boxes are read
// back as text for the assertions.
class ClientChatWindowTest : public testing::ClientWindowTest {
  protected:
    void TearDown() override {
        // The picture test's dialog hook captures its table row by reference, so the hook is
        // cleared here before it can outlive that row.
        ui::test_hooks::set_file_dialog_hook(nullptr);
        // The program goes before the globals it uses.
        app_.reset();
        server_.reset();
        testing::ClientWindowTest::TearDown();
    }

    // The program, its chat at a fixed time of day.
    ClientApplication& open_with_link() {
        ClientAppOptions options;
        options.local_time = [] { return LocalTime{9, 5}; };
        return open(std::move(options));
    }
    ClientLink& link() { return app().link(); }
    ClientChat& client_chat() { return app().chat(); }

    void start_server() {
        // The server posts its events through the window's poster, so they arrive only while a
        // test pumps events.
        server_ = std::make_unique<LinkServer>(runtime::make_window_poster(),
                                               testing::loopback_link_options());
        // Asks for port 0 and reads the port in use later through server_->port().
        ASSERT_TRUE(server_->start(0, [this](const LinkServerEvent& e) {
            // handle_ stays 0 until a client connects; connect_to_test_server waits for it to
            // change.
            if (e.kind == LinkServerEventKind::connected) handle_ = e.handle;
            if (e.kind != LinkServerEventKind::data) return;
            std::string name;
            Bytes payload;
            // Only the message name is kept in heard_; the payload is split off and dropped.
            split_link_message(e.data, name, payload);
            heard_.push_back(name);
        }));
    }
    // Fills the panel and clicks 连接服务端; returns once the outcome is in.
    void click_connect(int port) {
        form().edit(n::kServerAddress).set_text("127.0.0.1");
        form().edit(n::kServerPort).set_text(std::to_string(port));
        click(n::kConnect);
        // The state leaves Connecting both on success and on failure, so this waits for either
        // outcome; callers check which one it was.
        ASSERT_TRUE(testing::pump_until(
            [&] { return link().connection() != ConnectionState::Connecting; }));
    }
    void connect_to_test_server() {
        start_server();
        click_connect(server_->port());
        ASSERT_TRUE(link().connected());
        ASSERT_TRUE(testing::pump_until([&] { return handle_ != 0 && heard_.size() >= 2; }));
    }
    void server_says(std::string_view name, std::string_view payload) {
        // Sends a framed message to the one connected client over the real socket.
        ASSERT_TRUE(server_->send(handle_, build_link_message(name, payload)));
    }
    // A server message, handed to the dispatcher as the link would.
    void receive(std::string_view name, std::string_view payload) {
        // Skips the socket and calls the link's callback at once with a data event, so the window
        // changes before receive() returns and no pumping is needed.
        link().client_link_callback(
            LinkClientEvent{LinkClientEventKind::data, build_link_message(name, payload)});
    }
    void click(std::string_view control) {
        form().raise(UiEvent{.kind = EventKind::Click, .control = std::string(control)});
    }
    std::string notice_texts() {
        std::string all;
        // Notices are controls named after a template name plus "#". rfind with position 0 is a
        // prefix test.
        for (const std::string& name : form().control_names())
            if (name.rfind(std::string(n::kNoticeTemplate) + "#", 0) == 0)
                all += form().control(name).text() + ";";
        return all;
    }
    std::vector<std::string> box_texts() const {
        std::vector<std::string> out;
        // Title and text are joined without a separator, so an expectation such as 错误！发送失败！ covers
        // both parts of the box.
        for (const auto& b : boxes) out.push_back(b.title + b.text);
        return out;
    }

    std::unique_ptr<LinkServer> server_;
    LinkHandle handle_ = 0;
    // Message names in the order the server heard them.
    Texts heard_;
};

// Checks the connect button's caption and selection, the visibility of the settings panel and
// sound switch, and the notices through connect, disconnect and a failed connect.
TEST_F(ClientChatWindowTest, TheConnectButtonTheSettingsPanelAndTheSoundSwitchFollowTheLink) {
    open_with_link();
    ui::SuperButton button = form().button(n::kConnect);
    ui::Control panel = form().control(n::kSettingsPanel);
    ui::Control sound = form().control(n::kSoundSwitch);
    EXPECT_TRUE(panel.visible());

    connect_to_test_server();
    EXPECT_EQ(button.caption(), "断开连接");
    EXPECT_EQ(button.selection(), 1);
    EXPECT_FALSE(panel.visible());
    EXPECT_TRUE(sound.visible());
    EXPECT_NE(notice_texts().find("连接成功！"), std::string::npos);
    EXPECT_EQ(heard_[0], ln::kChatTime);
    EXPECT_EQ(heard_[1], ln::kUserJoin);

    // While connected, the same button disconnects.
    click(n::kConnect);  // disconnect
    EXPECT_EQ(button.caption(), "连接服务端");
    EXPECT_EQ(button.selection(), 0);
    EXPECT_TRUE(panel.visible());
    EXPECT_FALSE(sound.visible());
    EXPECT_NE(notice_texts().find("已断开连接！"), std::string::npos);

    // A server that went away: the connection fails and says so.
    const int port = server_->port();
    server_->stop();
    click_connect(port);
    // The failed connect leaves the button unselected and the panel shown, as after a disconnect.
    EXPECT_EQ(button.selection(), 0);
    EXPECT_TRUE(panel.visible());
    EXPECT_NE(notice_texts().find("连接失败！！"), std::string::npos);
}

TEST_F(ClientChatWindowTest, ALostConnectionShowsThePanelAndKeepsTheSoundSwitch) {
    open_with_link();
    connect_to_test_server();
    server_->stop();
    ASSERT_TRUE(testing::pump_until([&] { return !link().connected(); }));
    EXPECT_EQ(form().button(n::kConnect).caption(), "连接服务端");
    EXPECT_TRUE(form().control(n::kSettingsPanel).visible());
    EXPECT_TRUE(form().control(n::kSoundSwitch).visible());
}

TEST_F(ClientChatWindowTest, TheDrawersListsShowTheFirstRowsOfAListTooLongToShow) {
    open_with_link();
    std::vector<std::string> names;
    std::vector<RequestListRow> requests;
    // With the expectations below, kMaxDrawerRows is 1000. So 1500 users and 1500 requests are
    // sent, 500 more than either list shows.
    for (int i = 0; i < kMaxDrawerRows + 500; ++i) {
        names.push_back("user" + std::to_string(i));
        requests.push_back({"song" + std::to_string(i), "user" + std::to_string(i)});
    }
    struct Case {
        const char* name;
        std::string_view message;
        Bytes payload;
        std::string_view list;
        int column;
        int element;
        std::string first;  // the first row's text
        std::string last;   // the last row shown
    };
    // The user list payload holds the server's last row first.
    const Case cases[] = {
        {"online users", ln::kOnlineUsers, build_online_user_list_payload(names), n::kUserList, 0,
         0, "user1499", "user500"},
        {"queued requests", ln::kRequestList, build_request_list_payload(requests), n::kQueueList,
         1, 0, "song0", "song999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        receive(c.message, c.payload);
        ui::SuperList list = form().list(c.list);
        // Both lists are cut to kMaxDrawerRows rows.
        ASSERT_EQ(list.row_count(), kMaxDrawerRows);
        EXPECT_EQ(list.cell_text(0, c.column, c.element), c.first);
        EXPECT_EQ(list.cell_text(kMaxDrawerRows - 1, c.column, c.element), c.last);
    }
    // The queue's numbers run on to the last row shown.
    EXPECT_EQ(form().list(n::kQueueList).cell_text(kMaxDrawerRows - 1, 0), "1000");
}

// Feeds one server message of each kind and checks what it changes on the window.
TEST_F(ClientChatWindowTest, TheServersMessagesChangeTheWindow) {
    open_with_link();
    // Names sit between the brackets, separated by "|". The trailing "|" adds no empty row, so
    // there are two rows with b first.
    receive(ln::kOnlineUsers, link_text_payload("在线用户（b|a|）"));
    ui::SuperList users = form().list(n::kUserList);
    ASSERT_EQ(users.row_count(), 2);
    EXPECT_EQ(users.cell_text(0, 0), "b");
    EXPECT_EQ(users.cell_colour(1, 0), 0xffcacacaU);

    receive(ln::kRequestList, build_request_list_payload(std::vector<RequestListRow>{
                                  {"晴天", "小林"}, {"稻香", "阿杰"}, {"七里香", "小林"}}));
    ui::SuperList queue = form().list(n::kQueueList);
    // Column 0 numbers the rows from 1. In column 1, element 0 holds the song and element 1 the
    // requester.
    ASSERT_EQ(queue.row_count(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(queue.cell_text(row, 0), std::to_string(row + 1));
        EXPECT_EQ(queue.cell_colour(row, 0), 0xff9b9b9bU);
    }
    EXPECT_EQ(queue.cell_text(0, 1, 0), "晴天");
    EXPECT_EQ(queue.cell_text(2, 1, 1), "小林");
    EXPECT_EQ(queue.cell_colour(0, 1, 1), 0xff878787U);
    // The empty-list message clears the queue.
    receive(ln::kRequestListEmpty, "");
    EXPECT_EQ(queue.row_count(), 0);

    receive(ln::kGroupNameAndCount, link_fields_payload({"周五点歌群", "12"}));
    ui::Label group = form().label(n::kGroupName);
    // Shown as name（count）, and the label is 10 wider than the text measured at size 20.
    EXPECT_EQ(group.text(), "周五点歌群（12）");
    EXPECT_EQ(group.geometry().width, ui::measure_text("周五点歌群（12）", 20).width + 10);

    // The text payload 假 hides the skip button; the zero-byte kSkipAllowed message shows it again.
    receive(ln::kSkipButtonShown, link_text_payload("假"));
    EXPECT_FALSE(form().control(n::kSkip).visible());
    receive(ln::kSkipAllowed, std::string(kLinkZeroBytePayload));
    EXPECT_TRUE(form().control(n::kSkip).visible());

    receive(ln::kLyricLine, link_text_payload("故事的小黄花"));
    EXPECT_EQ(form().label(n::kLyricLine).text(), "故事的小黄花");
    receive(ln::kSongTime, link_text_payload("00:42 | 04:29"));
    EXPECT_EQ(form().label(n::kSongTime).text(), "00:42 | 04:29");
    receive(ln::kSongProgress, link_text_payload("123.75"));
    // The position takes the whole part of 123.75, which is 123.
    EXPECT_EQ(form().progress_bar(n::kProgress).position(), 123);
    receive(ln::kSongComment, link_fields_payload({"", "", ""}));
    // Even with three empty fields, a song comment starts the comment clock at a period of 1000.
    EXPECT_EQ(form().clock(n::kCommentClock).period(), 1000);

    // Forbidding requests while the search page is open moves the view back to the chat page and
    // disables the search and playlist buttons.
    window().select_page(n::kSearchPage);
    receive(ln::kRequestsForbidden, std::string(kLinkZeroBytePayload));
    EXPECT_EQ(form().tabs(n::kPages).current_page(), n::kChatPage);
    EXPECT_EQ(form().button(n::kNavChat).selection(), 1);
    EXPECT_FALSE(form().button(n::kNavSearch).enabled());
    EXPECT_FALSE(form().button(n::kNavPlaylists).enabled());
    receive(ln::kRequestsAllowed, std::string(kLinkZeroBytePayload));
    EXPECT_TRUE(form().button(n::kNavSearch).enabled());
    // Allowing requests enables search again but does not select it.
    EXPECT_EQ(form().button(n::kNavSearch).selection(), 0);
}

TEST_F(ClientChatWindowTest, ChatRowsShowWhatTheyHoldOnTheirSideAsPlainText) {
    open_with_link();
    // The Changed event lets the client take 我 as its own name, so the second message counts as
    // the user's own row (white text, own pointer).
    form().edit(n::kNickname).set_text("我");
    form().raise(UiEvent{.kind = EventKind::Changed, .control = std::string(n::kNickname)});
    receive(ln::kReceivedText, link_fields_payload({"", "别人", "<b>不是粗体</b>"}));
    receive(ln::kReceivedText, link_fields_payload({"", "我", "我的话"}));
    receive(ln::kReceivedPicture,
            link_fields_payload({"", "别人", encode_chat_picture(testing::make_gif(352, 200, 1))}));
    ui::ListBox chat = form().list_box(n::kChatList);
    // One time line, then the three messages.
    ASSERT_EQ(chat.row_count(), 4);  // a time line first
    const auto& rows = client_chat().room().rows();
    // Element positions differ by row kind, so each cell is found through its row's layout by
    // element id.
    const auto text_at = [&](int row, int id) {
        return chat.cell_text(row, 0, chat_row_layout(rows[row]).index_of(id));
    };
    const auto colour_at = [&](int row, int id) {
        return chat.cell_colour(row, 0, chat_row_layout(rows[row]).index_of(id));
    };
    EXPECT_EQ(text_at(0, chat_element::kSystemText), "9:05");
    // Markup in a message is shown as literal text.
    EXPECT_EQ(text_at(1, chat_element::kText), "<b>不是粗体</b>");
    EXPECT_EQ(text_at(1, chat_element::kName), "别人");
    EXPECT_EQ(colour_at(1, chat_element::kText), 0xffd2d3d3U);
    EXPECT_EQ(colour_at(2, chat_element::kText), 0xffffffffU);
    EXPECT_NE(chat_row_layout(rows[2]).index_of(chat_element::kPointerOwn), -1);
    EXPECT_TRUE(chat.cell_picture_animated(3, 0, 2) == false);
    // The 352×200 picture's row is 176 wide and 140 high.
    EXPECT_EQ(rows[3].width, 176);
    EXPECT_EQ(rows[3].height, 140);
}

// Control characters in what peers send (names, song names, the group name, chat lines) never
// start a line of their own in a list, a label, a notice or the chat: a line break shows as a
// mark, any other control as a blank. A chat message keeps its own lines.
TEST_F(ClientChatWindowTest, ControlCharactersFromPeersShowAsMarksNeverAsNewLines) {
    // forged puts a line break before text shaped like a system line. In marked, that break is the
    // mark U+21B5.
    open_with_link();
    const std::string forged = "x\n【系统】服务端已关闭";
    const std::string marked = "x\u21b5【系统】服务端已关闭";
    receive(ln::kOnlineUsers, link_text_payload("在线用户（" + forged + "|b\tc\x1b|d\r\ne|）"));
    receive(ln::kRequestList,
            build_request_list_payload(std::vector<RequestListRow>{{"song\r\nname", forged}}));
    receive(ln::kGroupNameAndCount, link_fields_payload({"群\n名", "3"}));
    receive(ln::kReceivedText, link_fields_payload({"", forged, "line one\nline two"}));
    receive(ln::kWhoJoined, link_text_payload(forged));
    window().show_toast(true, "a\rb");

    ui::SuperList users = form().list(n::kUserList);
    ASSERT_EQ(users.row_count(), 3);
    EXPECT_EQ(users.cell_text(0, 0), marked);
    EXPECT_EQ(users.cell_text(1, 0), "b c ");
    EXPECT_EQ(users.cell_text(2, 0), "d\u21b5e");
    ui::SuperList queue = form().list(n::kQueueList);
    EXPECT_EQ(queue.cell_text(0, 1, 0), "song\u21b5name");
    EXPECT_EQ(queue.cell_text(0, 1, 1), marked);
    EXPECT_EQ(form().label(n::kGroupName).text(), "群\u21b5名（3）");
    EXPECT_NE(notice_texts().find("a\u21b5b;"), std::string::npos);

    ui::ListBox chat = form().list_box(n::kChatList);
    const auto& rows = client_chat().room().rows();
    const auto text_at = [&](int row, int id) {
        return chat.cell_text(row, 0, chat_row_layout(rows[row]).index_of(id));
    };
    // A time line, the message, then the join's time line and the join itself.
    ASSERT_EQ(chat.row_count(), 4);
    EXPECT_EQ(text_at(1, chat_element::kName), marked);
    // The message body is the one text that keeps its line break.
    EXPECT_EQ(text_at(1, chat_element::kText), "line one\nline two");
    EXPECT_EQ(text_at(3, chat_element::kSystemText), marked + " 加入聊天室");
}

TEST_F(ClientChatWindowTest, ChatPicturesAreKeptNoLargerThanTheyAreShown) {
    open_with_link();
    fakes::FakeHttpServer host;
    // The first field of the picture payload is the avatar's address, served here at 1024×1024.
    host.serve("/avatar.gif",
               fakes::FakeResponse::bytes(testing::make_gif(1024, 1024, 1), "image/gif"));
    receive(ln::kReceivedPicture,
            link_fields_payload({host.url("/avatar.gif"), "别人",
                                 encode_chat_picture(testing::make_gif(2048, 2048, 1))}));
    ui::ListBox chat = form().list_box(n::kChatList);
    const auto& rows = client_chat().room().rows();
    ASSERT_EQ(rows.size(), 2u);  // a time line first
    const ChatRowLayout layout = chat_row_layout(rows[1]);
    const auto kept = [&](int element_id) {
        return chat.cell_picture_size(1, 0, layout.index_of(element_id));
    };
    // Both are decoded after the row shows, the avatar once it has come.
    ASSERT_TRUE(testing::pump_until([&] {
        return kept(rows[1].element_id).width > 0 && kept(chat_element::kAvatar).width > 0;
    }));
    // A 2048×2048 picture is kept at its shown 176×176, and the 1024 avatar at 34×34.
    EXPECT_EQ(kept(rows[1].element_id), (ui::Size{176, 176}));
    EXPECT_EQ(kept(chat_element::kAvatar), (ui::Size{34, 34}));
}

TEST_F(ClientChatWindowTest, TheChatMenusCopyDeleteAndClearRowsOfTheChat) {
    open_with_link();
    // 545 minutes is 9:05, the fixed time of day, so no time line is added. Rows 0 to 2 are then
    // the three messages.
    client_chat().set_last_chat_minute(545);
    for (const char* text : {"第一条", "第二条", "第三条"})
        receive(ln::kReceivedText, link_fields_payload({"", "别人", text}));
    // The hook records each menu and answers with the copy item, as if the user had picked it.
    ui::test_hooks::set_menu_hook([this](const ui::test_hooks::MenuCall& call) {
        menus.push_back(call);
        return window().menu_items().copy_text;
    });
    chat_element(1, chat_element::kText, ui::kElementRightClick);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].items, (Texts{"复制文本", "删除消息"}));
    // Copying row 1's text puts 第二条 on the clipboard.
    EXPECT_EQ(ui::clipboard_text(), "第二条");
    EXPECT_EQ(app().chat_controls().menu_element(), chat_element::kText);

    // Now delete is picked; row 1 goes, so 第三条 moves up to index 1.
    ui::test_hooks::set_menu_hook(
        [this](const auto&) { return window().menu_items().delete_text; });
    chat_element(1, chat_element::kText, ui::kElementRightClick);
    ui::ListBox chat = form().list_box(n::kChatList);
    ASSERT_EQ(chat.row_count(), 2);
    EXPECT_EQ(client_chat().room().rows()[1].text, "第三条");

    // The avatar has no menu; the list itself offers to clear.
    menus.clear();
    ui::test_hooks::set_menu_hook([this](const ui::test_hooks::MenuCall& call) {
        menus.push_back(call);
        return window().menu_items().clear_chat;
    });
    // Right-clicking an avatar shows no menu, so the hook is never called.
    chat_element(0, chat_element::kAvatar, ui::kElementRightClick);
    EXPECT_TRUE(menus.empty());
    // A right click on the list itself offers clearing; the hook picks it and every row goes, in
    // the view and in the room.
    form().raise(UiEvent{.kind = EventKind::RightClick, .control = std::string(n::kChatList)});
    EXPECT_EQ(chat.row_count(), 0);
    EXPECT_TRUE(client_chat().room().rows().empty());
}

TEST_F(ClientChatWindowTest, TheNowPlayingCardHasItsMenuAndFillsInItsCover) {
    fakes::FakeHttpServer host;
    // The cover is GIF bytes sent as image/gif under a .jpg path.
    host.serve("/cover.jpg", fakes::FakeResponse::bytes(testing::make_gif(80, 80, 1), "image/gif"));
    open_with_link();
    client_chat().add_now_playing_card(host.url("/cover.jpg"), "晴天", "周杰伦", "小林");
    // The cover arrives after the card is added, so the test waits for the row's picture.
    ASSERT_TRUE(
        testing::pump_until([&] { return !client_chat().room().rows()[0].picture.empty(); }));
    ui::ListBox chat = form().list_box(n::kChatList);
    const ChatRowLayout layout = chat_row_layout(client_chat().room().rows()[0]);
    EXPECT_EQ(chat.cell_text(0, 0, layout.index_of(chat_element::kName)), "正在播放歌曲");
    EXPECT_EQ(chat.cell_text(0, 0, layout.index_of(chat_element::kSongName)), "晴天");
    EXPECT_EQ(chat.cell_text(0, 0, layout.index_of(chat_element::kRequester)), "小林");
    ui::test_hooks::set_menu_hook([this](const ui::test_hooks::MenuCall& call) {
        menus.push_back(call);
        return window().menu_items().delete_card;
    });
    // The card's cover offers only delete; picking it removes the card, the only row.
    chat_element(0, chat_element::kCover, ui::kElementRightClick);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].items, (Texts{"删除消息"}));
    EXPECT_EQ(chat.row_count(), 0);
}

TEST_F(ClientChatWindowTest, F5ReleasedSendsAndAFailedSendKeepsTheText) {
    open_with_link();
    ui::Edit input = form().edit(n::kChatInput);
    input.set_text("你好");
    // Raises a key event on the chat input, with the key code as the event's argument.
    const auto key = [&](EventKind kind, int code) {
        form().raise(
            UiEvent{.kind = kind, .control = std::string(n::kChatInput), .argument = code});
    };
    key(EventKind::KeyDown, kKeyF5);
    // Neither F5's press nor Return's release sends, so no box appears yet.
    key(EventKind::KeyUp, 0x01000004);  // Return
    EXPECT_TRUE(boxes.empty());
    // F5's release sends; with no connection the send fails, shows an error box and keeps the
    // text.
    key(EventKind::KeyUp, kKeyF5);  // not connected: the send fails
    EXPECT_EQ(box_texts(), (Texts{"错误！发送失败！"}));
    EXPECT_EQ(boxes[0].icon, ui::kIconError);
    EXPECT_EQ(input.text(), "你好");

    connect_to_test_server();
    key(EventKind::KeyUp, kKeyF5);
    EXPECT_EQ(input.text(), "");
    // An empty input sends nothing: heard_ gains only the one text message, and no second box
    // appears.
    click(n::kSend);  // empty: nothing
    ASSERT_TRUE(testing::pump_until([&] { return heard_.size() >= 3; }));
    EXPECT_EQ(heard_, (Texts{std::string(ln::kChatTime), std::string(ln::kUserJoin),
                             std::string(ln::kSendText)}));
    EXPECT_EQ(boxes.size(), 1u);
}

// Sends real Qt key events with timestamps, so the repeat handling sees the times a desktop would
// give.
TEST_F(ClientChatWindowTest, HoldingF5IsOneKey) {
    open_with_link();
    form().edit(n::kChatInput).set_text("你好");
    QWidget* w = ui::widget_of(form().control(n::kChatInput));
    const auto send = [w](QEvent::Type type, unsigned long long time) {
        ui::testing::send_key(w, type, Qt::Key_F5, time);
    };
    send(QEvent::KeyPress, 100);
    // The desktop repeats a held key as a release and a press of one time.
    for (unsigned long long t = 600; t < 1200; t += 40) {
        send(QEvent::KeyRelease, t);
        send(QEvent::KeyPress, t);
        ui::test_hooks::advance_clocks(40);
    }
    send(QEvent::KeyRelease, 1300);
    // Nothing is sent at the final release itself; the send happens only after kKeyRepeatSettleMs
    // more.
    EXPECT_TRUE(boxes.empty());
    ui::test_hooks::advance_clocks(ui::kKeyRepeatSettleMs);
    // Not connected: the one send fails once.
    EXPECT_EQ(box_texts(), (Texts{"错误！发送失败！"}));
}

TEST_F(ClientChatWindowTest, APictureIsCheckedBeforeItGoesAndTheBoxSaysWhyNot) {
    open_with_link();
    // Writes the bytes into the test directory and returns the path to pass to the dialog hook.
    const auto file = [&](const std::string& name, const std::string& bytes) {
        write_bytes(dir_.path() / name, bytes);
        return (dir_.path() / name).string();
    };
    struct Case {
        std::string chosen;
        std::string box;
    };
    // Each case is the path the dialog returns and the one box expected. An empty box means none
    // appears.
    const std::vector<Case> cases = {
        {"", ""},  // cancelled
        {(dir_.path() / "missing.png").string(), "错误！无法读取这个文件！"},
        {file("big.png", std::string(kMaxSentPictureBytes + 1, 'x')),
         "错误！图片太大了，请选择4MB以内的图片！"},
        {file("text.png", "not a picture at all"), "错误！这个文件不是可以发送的图片！"},
        // A header that claims a picture whose data do not decode.
        {file("broken.png", testing::png_header(10, 10)), "错误！这个文件不是可以发送的图片！"},
        // A real picture of 5000 x 5000, small as a file: its size is the reason.
        {file("huge.png", testing::png_bytes(5000, 5000, Qt::color0, QImage::Format_Mono)),
         "错误！图片尺寸太大了，请选择不超过4096×4096像素的图片！"},
        {file("ok.gif", testing::make_gif(10, 10, 1)), "错误！发送失败！"},  // not connected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        boxes.clear();
        // The hook checks the filter the client offers and returns this case's choice. TearDown
        // clears the hook, since it captures c by reference.
        ui::test_hooks::set_file_dialog_hook([&](const ui::test_hooks::FileDialogCall& call) {
            EXPECT_EQ(call.filter, "图片(*.bmp;*.jpg;*.jpeg;*.png)|*.bmp;*.jpg;*.jpeg;*.png|");
            return c.chosen;
        });
        click(n::kPictureButton);
        EXPECT_EQ(box_texts(), c.box.empty() ? Texts{} : Texts{c.box});
    }
    // The button stands inside its bar, where it can be pressed.
    const ui::Rect bar = form().control(n::kPlayerBar).geometry();
    const ui::Rect button = form().control(n::kPictureButton).geometry();
    // The button must end within the bar's width, and the lyric line must start at or after the
    // button's right edge.
    EXPECT_LE(button.left + button.width, bar.width);
    const ui::Rect lyric = form().control(n::kLyricLine).geometry();
    EXPECT_GE(lyric.left, button.left + button.width);
}

// Serves four two-frame GIFs, the first two 400 ms late, and writes emoticons.txt with two sets.
// Set two also lists an address the host does not serve, so it has three items, one of which never
// gets a picture.
class EmoticonPanelTest : public ClientChatWindowTest {
  protected:
    void SetUp() override {
        ClientChatWindowTest::SetUp();
        host_ = std::make_unique<fakes::FakeHttpServer>();
        for (int i = 0; i < 4; ++i) {
            fakes::FakeResponse r =
                fakes::FakeResponse::bytes(testing::make_gif(16, 16, 2), "image/gif");
            // The first set's pictures come slowly.
            r.delay = std::chrono::milliseconds(i < 2 ? 400 : 0);
            host_->serve("/e" + std::to_string(i) + ".gif", r);
        }
        std::string file = "== 1 first\n";
        for (int i : {0, 1})
            file += "[表情前面]" + host_->url("/e" + std::to_string(i) + ".gif") + "[表情后面]\n";
        file += "\n== 2 second\n";
        for (int i : {2, 3})
            file += "[表情前面]" + host_->url("/e" + std::to_string(i) + ".gif") + "[表情后面]\n";
        file += "[表情前面]" + host_->url("/missing.gif") + "[表情后面]\n";
        write_bytes(dir_.path() / "emoticons.txt", file);
    }
    void TearDown() override {
        // The program is torn down before the host that serves its pictures.
        ClientChatWindowTest::TearDown();
        host_.reset();
    }
    ui::IconList list() { return form().icon_list(n::kEmoticonList); }
    // Raises an element event on the emoticon list with the element code and the item's index as
    // row.
    void item_event(int item, int code) {
        form().raise(UiEvent{.kind = EventKind::Element,
                             .control = std::string(n::kEmoticonList),
                             .code = code,
                             .row = item});
    }
    std::unique_ptr<fakes::FakeHttpServer> host_;
};

TEST_F(EmoticonPanelTest, TheFirstOpeningLoadsSetOneAndATabSwitchNeverMixesSets) {
    open_with_link();
    click(n::kEmoticonButton);
    EXPECT_TRUE(form().control(n::kEmoticonPanel).visible());
    ASSERT_EQ(list().item_count(), 2);
    EXPECT_EQ(list().item_title(0), host_->url("/e0.gif"));
    // Set two while set one's pictures are still on their way.
    click(n::kEmoticonTabs[1]);
    ASSERT_EQ(list().item_count(), 3);
    ASSERT_TRUE(testing::pump_until([&] { return list().item_has_picture(1); }));
    EXPECT_EQ(list().item_title(0), host_->url("/e2.gif"));
    // Set one's slow answers arrive and change nothing; the missing one stays empty.
    ASSERT_TRUE(testing::pump_until([&] { return host_->request_count() >= 5; }));
    // Pumps for 600 ms, longer than the 400 ms delay, so the late answers arrive before the
    // checks.
    testing::pump_until([] { return false; }, std::chrono::milliseconds(600));
    EXPECT_EQ(list().item_count(), 3);
    EXPECT_EQ(list().item_title(0), host_->url("/e2.gif"));
    EXPECT_FALSE(list().item_has_picture(2));

    // Hiding and showing again keeps the set; the panel closes on the button.
    click(n::kEmoticonButton);
    EXPECT_FALSE(form().control(n::kEmoticonPanel).visible());
    click(n::kEmoticonButton);
    EXPECT_EQ(list().item_title(0), host_->url("/e2.gif"));
}

TEST_F(EmoticonPanelTest, ThePanelIsCentredItsTabsShowTheirSetsAndItsButtonStaysClickable) {
    open_with_link();
    window().show();
    click(n::kEmoticonButton);
    ASSERT_TRUE(form().control(n::kEmoticonPanel).visible());

    // As many columns of cells as the panel shows, with as much room on either side.
    const ui::Rect list_place = list().geometry();
    const int panel_width = form().control(n::kEmoticonPanel).geometry().width;
    // Columns are the panel width divided by kEmoticonCell, rounded down.
    EXPECT_EQ(list().column_count(), panel_width / kEmoticonCell);
    const ui::Rect first = list().item_geometry(0);
    const int left_room = list_place.left + first.left;
    const int right_room =
        panel_width - (list_place.left + first.left + list().column_count() * kEmoticonCell);
    EXPECT_GE(left_room, 0);
    // The leftover width is split on both sides, so the two margins differ by at most 1 pixel when
    // it is odd.
    EXPECT_LE(std::abs(left_room - right_room), 1) << left_room << " " << right_room;

    // Each tab with a set shows the set's first picture; tabs without one keep their icon.
    ASSERT_TRUE(testing::pump_until([&] {
        return form().button(n::kEmoticonTabs[0]).has_image() &&
               form().button(n::kEmoticonTabs[1]).has_image();
    }));
    for (std::size_t tab = 2; tab < n::kEmoticonTabs.size(); ++tab)
        EXPECT_FALSE(form().button(n::kEmoticonTabs[tab]).has_image()) << tab;
    EXPECT_EQ(host_->request_count(), 2u + 1u);  // set one's two, set two's first

    // The open panel leaves the middle of the button that closes it free for the mouse.
    QWidget* button = ui::widget_of(form().control(n::kEmoticonButton));
    QWidget* top = button->window();
    const QPoint middle = button->mapTo(top, button->rect().center());
    QWidget* hit = top->childAt(middle);
    EXPECT_TRUE(hit == button || (hit && button->isAncestorOf(hit)));
}

TEST_F(EmoticonPanelTest, PreviewFollowsThePointerAndAClickSendsAndHidesThePanel) {
    open_with_link();
    click(n::kEmoticonButton);
    click(n::kEmoticonTabs[1]);
    ui::Picture preview = form().picture(n::kEmoticonPreview);
    item_event(0, ui::kElementEnter);
    ASSERT_TRUE(testing::pump_until([&] { return preview.visible(); }));
    // The preview is animated because the served GIFs have two frames.
    EXPECT_TRUE(preview.animated());
    item_event(0, ui::kElementLeave);
    EXPECT_FALSE(preview.visible());

    // Without a connection, clicking an item hides the panel first and then shows the send error.
    item_event(1, ui::kElementClick);  // not connected: the panel goes first, then the box
    EXPECT_FALSE(form().control(n::kEmoticonPanel).visible());
    EXPECT_EQ(box_texts(), (Texts{"错误！发送失败！"}));

    connect_to_test_server();
    click(n::kEmoticonButton);
    item_event(1, ui::kElementClick);
    ASSERT_TRUE(testing::pump_until([&] { return heard_.size() >= 3; }));
    // A click while connected sends the animated emoticon message after the two connect messages.
    EXPECT_EQ(heard_.back(), ln::kSendAnimatedEmoticon);
}

TEST_F(ClientChatWindowTest, TheServerEndsTheClientWithoutWritingItsSettings) {
    // Writes a settings file whose exact bytes must survive the whole run.
    write_settings("[Wind]\nIP=127.0.0.1\n端口=1\n用户名=小林\n开机启动=假\n");
    const std::string before = read_bytes(settings_file());
    open_with_link();
    connect_to_test_server();
    // The zero-byte uninstall message from the server closes the form.
    server_says(ln::kUninstall, kLinkZeroBytePayload);
    ASSERT_TRUE(testing::pump_until([&] { return form().closed(); }));
    EXPECT_TRUE(window().ended_by_server());
    // The program is destroyed before the file is read again, so any write on shutdown would show
    // up in the comparison.
    app_.reset();
    EXPECT_EQ(read_bytes(settings_file()), before);
}

}  // namespace
}  // namespace quarvel

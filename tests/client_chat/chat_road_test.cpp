// The whole road of the chat: the real server's link service on 127.0.0.1 and two real clients
// (link cores with their own LinkClient), on one window queue as in the programs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/chat/chat_pictures.h"
#include "tests/client_chat/client_link_support.h"
#include "tests/client_chat/road_server.h"
#include "tests/fakes/picture_bytes.h"

namespace quarvel {
namespace {

using testing::chat_texts;
using Texts = std::vector<std::string>;

// One listener: the program's globals, its link core and what its window would show.
struct Listener : testing::ClientLinkSide {
    Listener(WindowPoster poster, std::string nickname)
        : ClientLinkSide(std::move(poster), [] {
              return LocalTime{9, 5};
          }) {
        globals->own_avatar_url = "";
        link().set_nickname(std::move(nickname));
    }
};

class ChatRoadTest : public ::testing::Test {
  protected:
    ChatRoadTest() {
        runtime::test_hooks::set_manual_clocks(true);
        server_ = std::make_unique<testing::RoadServer>(queue_.poster(), "周五点歌群", "30");
        a_ = std::make_unique<Listener>(queue_.poster(), "小林");
        b_ = std::make_unique<Listener>(queue_.poster(), "阿杰");
    }
    ~ChatRoadTest() override {
        a_.reset();
        b_.reset();
        server_.reset();
    }

    bool run_until(const std::function<bool()>& done) { return queue_.run_until(done); }
    void join(Listener& l) {
        l.link().connect_to_server(server_->port(), "127.0.0.1");
        ASSERT_TRUE(run_until([&] { return l.link().connected(); }));
    }

    testing::WindowQueue queue_;
    std::unique_ptr<testing::RoadServer> server_;
    std::unique_ptr<Listener> a_;
    std::unique_ptr<Listener> b_;
};

TEST_F(ChatRoadTest, TwoListenersJoinChatSendAPictureRenameAndOneIsEnded) {
    join(*a_);
    ASSERT_TRUE(run_until([&] { return a_->room().online_users().size() == 1; }));
    join(*b_);
    // The join sequence reaches everybody: both lists, the group, the interval, the skip button.
    ASSERT_TRUE(run_until([&] {
        return a_->room().online_users().size() == 2 && b_->room().online_users().size() == 2 &&
               a_->room().group_label() == "周五点歌群（2）" &&
               b_->room().group_label() == "周五点歌群（2）" &&
               a_->chat().room().rows().size() == 4 && !b_->room().server_account_state().empty();
    }));
    EXPECT_EQ(b_->room().online_users(), (Texts{"阿杰", "小林"}));
    for (Listener* l : {a_.get(), b_.get()}) {
        EXPECT_EQ(l->room().request_interval(), 30);
        EXPECT_FALSE(l->room().skip_button_shown());
        EXPECT_EQ(l->room().server_account_state(), server_->account_state());
    }
    EXPECT_EQ(chat_texts(a_->chat().room()),
              (Texts{"— 9:05", "— 小林 加入聊天室", "— 9:05", "— 阿杰 加入聊天室"}));

    // A chat line from one reaches the other on the other side, and its sender on the own.
    ASSERT_TRUE(a_->chat().send_chat_text("大家好"));
    ASSERT_TRUE(run_until([&] { return b_->chat().room().rows().size() == 3; }));
    EXPECT_EQ(b_->chat().room().rows().back().text, "大家好");
    EXPECT_EQ(b_->chat().room().rows().back().side, kOtherSide);
    ASSERT_TRUE(run_until([&] { return a_->chat().room().rows().size() == 5; }));
    EXPECT_EQ(a_->chat().room().rows().back().side, kOwnSide);

    // A picture goes the same way and arrives whole.
    const std::string gif = testing::make_gif(40, 30, 2);
    ASSERT_TRUE(a_->chat().send_chat_picture(gif));
    ASSERT_TRUE(run_until([&] { return b_->chat().room().rows().size() == 4; }));
    const ChatRow& picture = b_->chat().room().rows().back();
    EXPECT_EQ(picture.kind, ChatRowKind::kPicture);
    EXPECT_EQ(picture.picture, gif);
    EXPECT_EQ(picture.width, 40);
    EXPECT_EQ(picture.height, 70);

    // The queue as the server keeps it.
    server_->add_request("晴天", "小林");
    server_->add_request("稻香", "阿杰");
    ASSERT_TRUE(run_until([&] { return b_->room().request_queue().size() == 2; }));
    EXPECT_EQ(b_->room().request_queue()[0], (RequestListRow{"晴天", "小林"}));
    EXPECT_EQ(b_->room().request_queue()[1], (RequestListRow{"稻香", "阿杰"}));

    // A new nickname shows in the other's list.
    b_->link().send_name_change("阿杰2");
    ASSERT_TRUE(run_until([&] { return a_->room().online_users() == Texts{"阿杰2", "小林"}; }));

    // The operator removes a listener: that client ends, the other stays.
    ASSERT_TRUE(server_->kick("小林"));
    ASSERT_TRUE(run_until([&] { return a_->view.ends == 1; }));
    EXPECT_EQ(b_->view.ends, 0);
}

}  // namespace
}  // namespace quarvel

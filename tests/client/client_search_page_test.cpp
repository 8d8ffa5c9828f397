// The search page as a listener drives it, against the fake music service: the default word,
// typing and Enter, the buttons and paging, the search box's kept word, a double click through
// the request gate to 点播歌曲 at a link server of the test's own, and the search list's menu.
#include <gtest/gtest.h>

#include "client/core/link/client_link.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_pictures.h"
#include "tests/client/client_music_support.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/widget_input.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_message.h"
#include "toolkit/link/link_server.h"

namespace quarvel {
namespace {

namespace n = main_names;
using fakes::form_decode;
using ui::EventKind;

class SearchPageTest : public testing::ClientMusicTest {
  protected:
    // The keyword and offset of every search the service was asked.
    std::vector<std::string> searches() {
        std::vector<std::string> out;
        for (const auto& r : service.requests("/search"))
            out.push_back(form_decode(r.query_value("keywords")) + "@" + r.query_value("offset"));
        return out;
    }
    void search_for(const std::string& word) {
        type_in_search_box(word);
        key_in_search_box(Qt::Key_Return);
        ASSERT_TRUE(settle());
    }
};

TEST_F(SearchPageTest, TheListenerTypesAWordPressesEnterAndPagesOn) {
    service.set_default_word("稻香");
    service.set_search_results("晴天", service.add_numbered_songs(5000, 80, "晴天"));
    open_music_window();
    click(n::kNavSearch);
    ASSERT_TRUE(settle());
    EXPECT_EQ(form().tabs(n::kPages).current_page(), n::kSearchPage);
    EXPECT_EQ(form().button(n::kNavSearch).selection(), 1);
    EXPECT_EQ(form().button(n::kNavChat).selection(), 0);
    EXPECT_EQ(form().edit(n::kSearchBox).text(), "稻香");
    EXPECT_TRUE(form().control(n::kSearchHint).visible());
    EXPECT_TRUE(searches().empty());  // opening the page searches nothing

    type_in_search_box("晴天");
    EXPECT_EQ(form().edit(n::kSearchBox).text(), "晴天");
    key_in_search_box(Qt::Key_Return, /*release=*/false);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(searches().empty());  // the press alone does nothing
    key_in_search_box(Qt::Key_Return);
    ASSERT_TRUE(settle());

    ui::SuperList list = form().list(n::kSearchList);
    ASSERT_EQ(list.row_count(), 50);
    EXPECT_EQ(row_cells(n::kSearchList, 0),
              (std::vector<std::string>{"1", "晴天 1", "歌手1", "专辑1", "5000"}));
    EXPECT_EQ(list.cell_text(49, 0), "50");
    const ui::Colour colours[] = {0xFF525252, 0xFFCACACA, 0xFF878787, 0xFF878787};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(list.cell_colour(7, c), colours[c]) << c;
    EXPECT_TRUE(form().control(n::kSearchFirst).visible());
    EXPECT_TRUE(form().control(n::kSearchNext).visible());
    EXPECT_FALSE(form().control(n::kSearchHint).visible());

    click(n::kSearchNext);
    ASSERT_TRUE(settle());
    ASSERT_EQ(list.row_count(), 30);
    EXPECT_EQ(row_cells(n::kSearchList, 0),
              (std::vector<std::string>{"51", "晴天 51", "歌手51", "专辑51", "5050"}));
    EXPECT_FALSE(form().control(n::kSearchNext).visible());  // a short page ends the paging
    EXPECT_FALSE(form().control(n::kSearchFirst).visible());

    click(n::kSearchFirst);
    ASSERT_TRUE(settle());
    EXPECT_EQ(list.cell_text(0, 0), "1");
    click(n::kSearchButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(searches(), (std::vector<std::string>{"晴天@0", "晴天@1", "晴天@0", "晴天@0"}));
    EXPECT_FALSE(form().control(n::kSearchHint).visible());  // once hidden, it stays hidden
}

TEST_F(SearchPageTest, AServiceThatCannotBeReachedIsNoticedAndLoggedNotShownAsNoResult) {
    open_music_window();
    service.set_fault("/search/default", fakes::PathFault::Drop);
    service.set_fault("/search", fakes::PathFault::Drop);
    click(n::kNavSearch);
    ASSERT_TRUE(settle());
    EXPECT_EQ(notice_texts(), (std::vector<std::string>{"音乐服务连接失败！"}));

    search_for("晴天");
    // The page looks as it always did after a failure, and the listener is told why.
    EXPECT_EQ(form().list(n::kSearchList).row_count(), 0);
    EXPECT_TRUE(form().control(n::kSearchHint).visible());
    EXPECT_EQ(notice_texts(),
              (std::vector<std::string>{"音乐服务连接失败！", "音乐服务连接失败！"}));
    const std::string line =
        "无法连接音乐服务：http://127.0.0.1:" + std::to_string(service.port()) +
        "（pz.ini的music_host）";
    EXPECT_EQ(log_lines, (std::vector<std::string>{line, line}));

    // An answer that holds nothing is just that: no notice.
    service.set_fault("/search", fakes::PathFault::None);
    search_for("无此歌");
    EXPECT_EQ(notice_texts().size(), 2u);
}
TEST_F(SearchPageTest, EnterSearchesOnlyOnItsReleaseAndOnlyAWord) {
    service.set_search_results("七里香", service.add_numbered_songs(1, 3, "七里香"));
    open_music_window();
    form().edit(n::kSearchBox).set_text("");
    key_in_search_box(Qt::Key_Return);  // an empty box
    key_in_search_box(Qt::Key_Enter);
    type_in_search_box("七里香");
    key_in_search_box(Qt::Key_Space);  // another key
    ASSERT_TRUE(settle());
    EXPECT_TRUE(searches().empty());
    key_in_search_box(Qt::Key_Enter);  // the one on the keypad
    ASSERT_TRUE(settle());
    EXPECT_EQ(searches(), (std::vector<std::string>{"七里香@0"}));
    EXPECT_EQ(form().list(n::kSearchList).row_count(), 3);

    // The button searches whatever the box holds, an empty word too.
    form().edit(n::kSearchBox).set_text("");
    click(n::kSearchButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(searches().back(), "@0");
    EXPECT_EQ(form().list(n::kSearchList).row_count(), 0);
    EXPECT_FALSE(form().control(n::kSearchNext).visible());
}

TEST_F(SearchPageTest, AnAnswerThatFailsLeavesTheListEmptyAndThePagingAsItWas) {
    service.set_search_results("满", service.add_numbered_songs(1, 50, "满"));
    open_music_window();
    search_for("满");
    ASSERT_TRUE(form().control(n::kSearchNext).visible());
    for (auto fault : {fakes::PathFault::NotJson, fakes::PathFault::Drop}) {
        service.set_fault("/search", fault);
        click(n::kSearchNext);
        ASSERT_TRUE(settle());
        EXPECT_EQ(form().list(n::kSearchList).row_count(), 0);
        EXPECT_TRUE(form().control(n::kSearchNext).visible());
    }
    EXPECT_TRUE(boxes.empty());  // no message for a failed search
}

TEST_F(SearchPageTest, TheSearchBoxShowsItsWordAgainWhenLeftEmpty) {
    open_music_window();
    ui::Edit box = form().edit(n::kSearchBox);
    box.set_text("晴天");
    const auto focus = [this](EventKind kind) {
        form().raise(ui::UiEvent{.kind = kind, .control = std::string(n::kSearchBox)});
    };
    focus(EventKind::FocusIn);
    EXPECT_EQ(box.text(), "");
    focus(EventKind::FocusOut);
    EXPECT_EQ(box.text(), "晴天");
    focus(EventKind::FocusIn);
    box.set_text("稻香");
    focus(EventKind::FocusOut);
    EXPECT_EQ(box.text(), "稻香");
    // Every focus keeps the box's word of that moment, a typed one too.
    focus(EventKind::FocusIn);
    focus(EventKind::FocusOut);
    EXPECT_EQ(box.text(), "稻香");
}

TEST_F(SearchPageTest, OpeningThePageAgainPutsTheDefaultWordBackAndClosesTheDrawerAtOnce) {
    service.set_default_word("默认");
    open_music_window();
    window().toggle_side_drawer(n::kQueuePage);
    ui::test_hooks::advance_clocks(1000);
    ASSERT_EQ(window().side_drawer_left(), 487);
    form().control(n::kEmoticonPanel).set_visible(true);
    click(n::kNavSearch);
    EXPECT_EQ(window().side_drawer_left(), 800);  // no slide
    EXPECT_FALSE(form().control(n::kEmoticonPanel).visible());
    ASSERT_TRUE(settle());
    EXPECT_EQ(form().edit(n::kSearchBox).text(), "默认");
    form().edit(n::kSearchBox).set_text("我的词");
    click(n::kNavSearch);  // already shown: the word is asked for again
    ASSERT_TRUE(settle());
    EXPECT_EQ(form().edit(n::kSearchBox).text(), "默认");
    EXPECT_EQ(service.request_count("/search/default"), 2u);

    service.set_fault("/search/default", fakes::PathFault::Drop);
    click(n::kNavSearch);
    ASSERT_TRUE(settle());
    EXPECT_EQ(form().edit(n::kSearchBox).text(), "");
}

TEST_F(SearchPageTest, ADefaultWordThatComesWhileTheListenerTypesLeavesTheTypedWord) {
    service.set_default_word("晚风");
    service.set_search_results("abc", service.add_numbered_songs(1, 2, "abc"));
    service.hold("/search/default");
    open_music_window();
    click(n::kNavSearch);
    ASSERT_TRUE(service.wait_held("/search/default", 1));
    form().raise(ui::UiEvent{.kind = EventKind::FocusIn, .control = std::string(n::kSearchBox)});
    type_in_search_box("abc");
    service.release("/search/default");
    ASSERT_TRUE(testing::pump_until([&] { return !music().search.default_word().empty(); }));
    EXPECT_EQ(form().edit(n::kSearchBox).text(), "abc");
    key_in_search_box(Qt::Key_Return);
    ASSERT_TRUE(settle());
    EXPECT_EQ(searches(), (std::vector<std::string>{"abc@0"}));
    // Left empty, the box shows the word that came.
    form().edit(n::kSearchBox).set_text("");
    form().raise(ui::UiEvent{.kind = EventKind::FocusOut, .control = std::string(n::kSearchBox)});
    EXPECT_EQ(form().edit(n::kSearchBox).text(), "晚风");
}

TEST_F(SearchPageTest, HoldingEnterSearchesOnce) {
    service.set_search_results("晴天", service.add_numbered_songs(1, 3, "晴天"));
    open_music_window();
    type_in_search_box("晴天");
    QWidget* w = ui::widget_of(form().control(n::kSearchBox));
    const auto send = [w](QEvent::Type type, unsigned long long time, bool marked) {
        ui::testing::send_key(w, type, Qt::Key_Return, time, marked);
    };
    send(QEvent::KeyPress, 1000, false);
    // Repeats as the desktop sends them, some marked by the toolkit, some not.
    for (unsigned long long t = 1500; t < 2500; t += 40) {
        const bool marked = (t / 40) % 2 == 0;
        send(QEvent::KeyRelease, t, marked);
        ui::test_hooks::advance_clocks(1);
        send(QEvent::KeyPress, t, marked);
        ui::test_hooks::advance_clocks(39);
    }
    send(QEvent::KeyRelease, 2600, false);
    ui::test_hooks::advance_clocks(ui::kKeyRepeatSettleMs);
    ASSERT_TRUE(settle());
    EXPECT_EQ(searches(), (std::vector<std::string>{"晴天@0"}));
}

// ---- The request gate from the search list ------------------------------------------------

class SearchRequestTest : public SearchPageTest {
  protected:
    void SetUp() override {
        SearchPageTest::SetUp();
        ASSERT_TRUE(server.start(0, [this](const LinkServerEvent& e) {
            if (e.kind == LinkServerEventKind::connected) peer = e.handle;
            if (e.kind != LinkServerEventKind::data) return;
            std::string name;
            Bytes payload;
            split_link_message(e.data, name, payload);
            // The connection's own messages (the nickname...) are not the requests'.
            if (name == link_name::kRequestSong)
                received.push_back(name + ":" + link_payload_text(payload));
        }));
        service.add_song({.id = "1", .name = "可以点", .artists = {"甲"}, .mp3 = "ID3"});
        service.add_song({.id = "2", .name = "会员歌", .artists = {"乙"}});  // no stream
        service.add_song(
            {.id = "3", .name = "没版权", .artists = {"丙"}, .mp3 = "ID3", .copyright = "false"});
        service.add_song(
            {.id = "4", .name = "说不清", .artists = {"丁"}, .mp3 = "ID3", .copyright = ""});
        service.set_search_results("混合", {"1", "2", "3", "4"});
        open_music_window();
        // Connected as the listener connects: the window's server link sends the requests and
        // reads what the server says about them.
        ASSERT_TRUE(app().link().connect_to_server(server.port(), "127.0.0.1"));
        ASSERT_TRUE(testing::pump_until([this] { return app().link().connected() && peer != 0; }));
        new_notices();  // 连接成功！ is the connection's
        search_for("混合");
        ASSERT_EQ(form().list(n::kSearchList).row_count(), 4);
    }
    void TearDown() override {
        globals().link_client->disconnect();
        server.stop();
        SearchPageTest::TearDown();
    }

    // Double-clicks a row a minute after the last request and waits for what follows.
    void request_row(int row) {
        now += std::chrono::seconds(60);
        double_click_row(n::kSearchList, row);
        ASSERT_TRUE(settle());
    }
    // The notices new since the last call: text and whether the success icon shows.
    std::vector<std::pair<std::string, bool>> new_notices() {
        std::vector<std::pair<std::string, bool>> out;
        const std::string prefix = std::string(n::kNoticeTemplate) + "#";
        for (const std::string& name : form().control_names()) {
            if (name.rfind(prefix, 0) != 0 || seen_notices.count(name)) continue;
            seen_notices.insert(name);
            ui::Control c = form().control(name);
            out.emplace_back(c.text(), c.picture() == client_pictures::kNoticeSuccess);
        }
        return out;
    }
    bool received_count(std::size_t count) {
        return testing::pump_until([&] { return received.size() >= count; });
    }

    LinkServer server{runtime::make_window_poster(), testing::loopback_link_options()};
    LinkHandle peer = 0;
    std::vector<std::string> received;
    std::set<std::string> seen_notices;
};

TEST_F(SearchRequestTest, EachOutcomeOfTheGateShowsItsNoticeAndOnlyAPassedSongIsSent) {
    using Notices = std::vector<std::pair<std::string, bool>>;
    struct Case {
        const char* vip_type;
        int row;
        Notices notices;
        const char* sent;  // the message the server got, "" for none
    };
    const Case cases[] = {
        {"0", 0, {{"点歌成功！！", true}}, "点播歌曲:小明g【*】c1"},
        {"0", 1, {{"当前歌曲是VIP歌曲！", true}}, ""},
        {"0", 2, {{"亲爱的,暂无版权！", false}}, ""},
        {"0", 3, {}, ""},  // no clear answer: nothing at all
        {"11", 1, {{"点歌成功！！", true}}, "点播歌曲:小明g【*】c2"},  // a member plays it
        {"11", 2, {{"亲爱的,暂无版权！", false}}, ""},
        {"7", 0, {}, ""},  // an account type the gate does not know
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vip_type) + " row " + std::to_string(c.row));
        app().room().set_server_account("", c.vip_type);
        const std::size_t before = received.size();
        request_row(c.row);
        EXPECT_EQ(new_notices(), c.notices);
        if (*c.sent) {
            ASSERT_TRUE(received_count(before + 1));
            EXPECT_EQ(received.back(), c.sent);
        }
    }
    // Nothing was sent beyond the two that passed, and the unknown type asked the service
    // nothing.
    testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(received.size(), 2u);
    EXPECT_EQ(service.request_count("/check/music"), 6u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SearchRequestTest, ARequestTooSoonGetsTheBoxAndDoesNotCount) {
    app().room().set_request_interval(30);
    request_row(0);  // the first request passes whatever the interval
    ASSERT_TRUE(received_count(1));
    now += std::chrono::seconds(10);
    double_click_row(n::kSearchList, 0);
    ASSERT_TRUE(settle());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "点歌时间间隔过快！请30秒后再点！");
    EXPECT_EQ(boxes[0].title, "信息：");
    EXPECT_EQ(service.request_count("/check/music"), 1u);  // refused before any check
    // Measured from the request that passed, not from the refused one.
    now += std::chrono::seconds(21);
    form().edit(n::kNickname).set_text("小红");  // the nickname of the moment
    double_click_row(n::kSearchList, 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(boxes.size(), 1u);
    ASSERT_TRUE(received_count(2));
    EXPECT_EQ(received.back(), "点播歌曲:小红g【*】c1");
}

TEST_F(SearchRequestTest, TheIntervalAndAccountTypeTheServerSendsRuleTheNextRequests) {
    ASSERT_TRUE(server.send(
        peer, build_link_message(link_name::kRequestInterval, link_text_payload("30"))));
    ASSERT_TRUE(
        server.send(peer, build_link_fields_message(link_name::kLoginState, {"已登录", "11"})));
    ASSERT_TRUE(testing::pump_until([this] {
        return app().room().request_interval() == 30 && app().room().server_vip_type() == "11";
    }));
    request_row(1);  // a member account plays the song without a stream
    ASSERT_TRUE(received_count(1));
    EXPECT_EQ(received.back(), "点播歌曲:小明g【*】c2");
    now += std::chrono::seconds(10);
    double_click_row(n::kSearchList, 0);
    ASSERT_TRUE(settle());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "点歌时间间隔过快！请30秒后再点！");
}

TEST_F(SearchRequestTest, WithoutTheServerTheRequestFailsWithItsNotice) {
    app().link().disconnect_by_button();
    new_notices();
    request_row(0);
    EXPECT_EQ(new_notices(), (std::vector<std::pair<std::string, bool>>{{"点歌失败！！", false}}));
    // A click beside the rows, or on the header, requests nothing.
    form().raise(ui::UiEvent{.kind = EventKind::DoubleClick,
                             .control = std::string(n::kSearchList),
                             .argument = ui::kHitNothing,
                             .row = -1});
    ASSERT_TRUE(settle());
    EXPECT_EQ(service.request_count("/check/music"), 1u);
}

// ---- The search list's menu ---------------------------------------------------------------

class SearchMenuTest : public SearchPageTest {
  protected:
    void SetUp() override {
        SearchPageTest::SetUp();
        ui::test_hooks::set_menu_hook([this](const ui::test_hooks::MenuCall& call) {
            menus.push_back(call);
            for (std::size_t i = 0; i < call.items.size(); ++i)
                if (call.items[i] == choice) return call.ids[i];
            return -1;
        });
        service.add_song({.id = "11",
                          .name = "晴天",
                          .artists = {"周杰伦", "杨瑞代"},
                          .album = "叶惠美",
                          .mp3 = "ID3 晴天"});
        service.add_song({.id = "12", .name = "会员歌", .artists = {"周杰伦"}, .album = "范特西"});
        service.set_search_results("周杰伦", {"11", "12"});
        service.set_search_results("周杰伦  杨瑞代  ", {"12"});
        service.set_search_results("范特西", {"12"});
        open_music_window();
        search_for("周杰伦");
    }
    std::string choice;
};

TEST_F(SearchMenuTest, SearchingTheRowsArtistOrAlbumFromItsMenu) {
    right_click_row(n::kSearchList, 1);  // dismissed
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].items, (std::vector<std::string>{"搜索此歌手", "搜索此专辑", "下载歌曲"}));
    EXPECT_EQ(menus[0].position, (ui::Point{400, 300}));
    EXPECT_EQ(form().list(n::kSearchList).selected_row(), 1);

    choice = "搜索此歌手";
    right_click_row(n::kSearchList, 0);
    ASSERT_TRUE(settle());
    // Both names, each with its two blanks, are the keyword.
    EXPECT_EQ(form().edit(n::kSearchBox).text(), "周杰伦  杨瑞代  ");
    EXPECT_EQ(searches().back(), "周杰伦  杨瑞代  @0");
    ASSERT_EQ(form().list(n::kSearchList).row_count(), 1);

    choice = "搜索此专辑";
    right_click_row(n::kSearchList, 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(form().edit(n::kSearchBox).text(), "范特西");
    EXPECT_EQ(searches().back(), "范特西@0");

    // A right click beside the rows opens nothing.
    form().raise(ui::UiEvent{.kind = EventKind::RightClick,
                             .control = std::string(n::kSearchList),
                             .argument = ui::kHitNothing,
                             .row = -1});
    EXPECT_EQ(menus.size(), 3u);
}

TEST_F(SearchMenuTest, DownloadingARowSaysWhereTheSongWentOrWhyNot) {
    choice = "下载歌曲";
    right_click_row(n::kSearchList, 0);
    ASSERT_TRUE(settle());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "歌曲下载完毕，在您的桌面上！");
    EXPECT_EQ(boxes[0].title, "信息：");
    EXPECT_EQ(testing::read_bytes(desktop() / "下载的歌曲" / "晴天-周杰伦  杨瑞代  .mp3"),
              "ID3 晴天");

    right_click_row(n::kSearchList, 1);  // a song without a stream
    ASSERT_TRUE(settle());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "当前歌曲不提供下载！");

    service.set_file_fault("11", fakes::FileFault::ShortBody);
    right_click_row(n::kSearchList, 0);
    ASSERT_TRUE(settle());
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text, "歌曲下载失败！");
    // The earlier copy stays whole.
    EXPECT_EQ(testing::read_bytes(desktop() / "下载的歌曲" / "晴天-周杰伦  杨瑞代  .mp3"),
              "ID3 晴天");
}

}  // namespace
}  // namespace quarvel

// The seven pop-up menus and every command of the one routine they share.
#include <gtest/gtest.h>

#include "client/forms/client_chat_list.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_pictures.h"
#include "platform/ui/clipboard.h"
#include "tests/client/client_music_support.h"
#include "tests/client/client_window_support.h"
#include "tests/fakes/png_bytes.h"

namespace quarvel {
namespace {

namespace n = main_names;
using ui::EventKind;

// Fixture that drives the client's one menu routine directly: instead of popping a menu, each test
// hands it the command event a pick would raise and then checks what the command did.
class ClientMenusTest : public testing::ClientWindowTest {
  protected:
    // The item is one of the ids from window().menu_items(), and kMenuCommandCode marks the event
    // as a menu pick.
    void choose(int item) {
        app().handle_menu_command(ui::UiEvent{
            .kind = EventKind::MenuCommand, .code = ui::kMenuCommandCode, .item = item});
    }
    // The program with a lyrics window that notes what it is asked to do.
    void open_recording_lyrics() {
        ClientAppOptions options;
        // The recorder is given lyrics_calls, so a test can read back, in order, what the lyrics
        // window was asked to do.
        options.lyrics = std::make_unique<testing::RecordingLyrics>(lyrics_calls);
        open(std::move(options));
    }
    std::vector<std::string> lyrics_calls;
};

TEST_F(ClientMenusTest, EveryMenuHasItsItemsInOrder) {
    open();
    // Each expected list is paired with a reference to the window's real menu, so the texts below
    // are read from the menus the client built.
    struct {
        ui::PopupMenu& menu;
        std::vector<std::string> items;
    } menus_and_items[] = {
        {window().tray_menu(), {"歌词显示", "关于", "退出"}},
        {window().search_list_menu(), {"搜索此歌手", "搜索此专辑", "下载歌曲"}},
        {window().track_list_menu(), {"搜索此歌手", "搜索此专辑", "下载歌曲"}},
        {window().playlist_picture_menu(), {"复制到剪辑板"}},
        {window().text_bubble_menu(), {"复制文本", "删除消息"}},
        {window().card_menu(), {"删除消息"}},
        {window().chat_list_menu(), {"清空消息"}},
    };
    for (auto& m : menus_and_items) {
        // The count is asserted first so the loop below never indexes past the expected list.
        ASSERT_EQ(m.menu.item_count(), static_cast<int>(m.items.size()));
        // item_text takes an id, so each position is first turned into its id with item_id.
        for (int i = 0; i < m.menu.item_count(); ++i)
            EXPECT_EQ(m.menu.item_text(m.menu.item_id(i)), m.items[static_cast<size_t>(i)]);
    }
}

TEST_F(ClientMenusTest, TheTrayItemSwitchesTheLyricsAndItsTickFollowsTheButton) {
    open_recording_lyrics();
    lyrics_calls.clear();  // start-up hid the lyrics
    const int item = window().menu_items().lyrics_display;
    EXPECT_EQ(window().tray_menu().item_picture(item), client_pictures::kMenuEmpty);
    // The first pick switches the lyrics on: the button goes to 1 and the item shows the tick;
    // unlike a click on the lyrics button, the panel stays hidden.
    choose(item);
    EXPECT_EQ(form().button(n::kLyricsButton).selection(), 1);
    EXPECT_EQ(window().tray_menu().item_picture(item), client_pictures::kMenuTick);
    EXPECT_FALSE(form().control(n::kLyricsPanel).visible());
    choose(item);
    EXPECT_EQ(form().button(n::kLyricsButton).selection(), 0);
    EXPECT_EQ(window().tray_menu().item_picture(item), client_pictures::kMenuEmpty);
    // Exactly two calls were recorded since the clear, one for each pick.
    EXPECT_EQ(lyrics_calls, (std::vector<std::string>{"show", "hide"}));
}

TEST_F(ClientMenusTest, AboutShowsTheVersionAndExitClosesTheWindow) {
    open();
    choose(window().menu_items().about);
    // The About pick shows one box; only its title and the presence of "5.1" in its text are
    // checked.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("5.1"), std::string::npos);
    EXPECT_EQ(boxes[0].title, "关于");
    choose(window().menu_items().exit);
    EXPECT_TRUE(form().closed());
    // The settings file exists afterwards, so Exit took the normal close, which writes the
    // settings.
    EXPECT_TRUE(std::filesystem::exists(settings_file()));
}

TEST_F(ClientMenusTest, CopyingTheCoverSaysCopiedOnlyWhenAPictureReachedTheClipboard) {
    open();
    // The clipboard is seeded first, so a failed copy can be seen to leave it unchanged.
    ui::set_clipboard_text("before");
    choose(window().menu_items().copy_picture);  // an empty picture box
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "复制失败！");
    EXPECT_EQ(ui::clipboard_text(), "before");
    ASSERT_TRUE(form()
                    .picture(n::kPlaylistCover)
                    .set_image_bytes(testing::png_bytes(160, 160, Qt::darkMagenta)));
    choose(window().menu_items().copy_picture);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "复制成功！");
    EXPECT_TRUE(ui::clipboard_has_picture());
    // The clipboard picture has the cover's 160 by 160 size, so the picture itself was copied and
    // not just a success box shown.
    EXPECT_EQ(ui::clipboard_picture_size(), (ui::Size{160, 160}));
}

TEST_F(ClientMenusTest, ChatMenusCopyDeleteAndClear) {
    open();
    ChatRoom& room = app().chat().room();
    ui::ListBox chat = form().list_box(n::kChatList);
    for (const char* text : {"第一条", "第二条", "第三条"})
        room.add_text_bubble(kOtherSide, {}, "甲", text);
    // The three bubbles sit at rows 0, 1 and 2; right-clicking row 1's text element picks 第二条 as
    // the row the next commands act on.
    chat_element(1, chat_element::kText, ui::kElementRightClick);
    choose(window().menu_items().copy_text);
    EXPECT_EQ(ui::clipboard_text(), "第二条");
    // Deleting the right-clicked row leaves two, with 第三条 moved up to index 1.
    choose(window().menu_items().delete_text);
    ASSERT_EQ(chat.row_count(), 2);
    EXPECT_EQ(room.rows()[1].text, "第三条");
    chat_element(0, chat_element::kText, ui::kElementRightClick);
    // delete_card also removes a text bubble's row once it has been right-clicked, leaving one
    // row.
    choose(window().menu_items().delete_card);
    EXPECT_EQ(chat.row_count(), 1);
    // Clearing empties both the list on screen and the room's own rows.
    choose(window().menu_items().clear_chat);
    EXPECT_EQ(chat.row_count(), 0);
    EXPECT_TRUE(room.rows().empty());
}

TEST_F(ClientMenusTest, TheChatListGivesTheTextItsElementHolds) {
    open();
    ChatRoom& room = app().chat().room();
    // The system line takes row 0, so the bubble is row 1; the copy gives the text exactly as
    // stored, markup included.
    room.add_system_line("9:05");
    room.add_text_bubble(kOtherSide, {}, "甲", "<b>元素里的字</b>");
    chat_element(1, chat_element::kText, ui::kElementRightClick);
    choose(window().menu_items().copy_text);
    EXPECT_EQ(ui::clipboard_text(), "<b>元素里的字</b>");
}

TEST_F(ClientMenusTest, RightClicksPopTheirMenusAtTheMouse) {
    open();
    // The cursor is set first so each recorded menu's position can be compared with it.
    ui::test_hooks::set_cursor_position(ui::Point{300, 400});
    form().raise(ui::UiEvent{.kind = EventKind::RightClick, .control = std::string(n::kChatList)});
    // Two right-clicks give two recorded menus in the same order: the chat list's first, then the
    // cover's.
    form().raise(
        ui::UiEvent{.kind = EventKind::RightClick, .control = std::string(n::kPlaylistCover)});
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0].items, (std::vector<std::string>{"清空消息"}));
    EXPECT_EQ(menus[0].position, (ui::Point{300, 400}));
    EXPECT_EQ(menus[1].items, (std::vector<std::string>{"复制到剪辑板"}));
}

// The list menus' commands on the rows the music pages show, against the fake music service.
class ClientListMenusTest : public testing::ClientMusicTest {
  protected:
    // Four songs go into the fake service; the three search words all return 晴天 and 安静, so the
    // later searches by album or by artist also get answers.
    void SetUp() override {
        ClientMusicTest::SetUp();
        service.add_song({.id = "186016",
                          .name = "晴天",
                          .artists = {"周杰伦"},
                          .album = "叶惠美",
                          .mp3 = "ID3 晴天"});
        service.add_song({.id = "185811",
                          .name = "安静",
                          .artists = {"周杰伦"},
                          .album = "范特西",
                          .mp3 = "ID3 安静"});
        service.add_song({.id = "185709",
                          .name = "稻香",
                          .artists = {"周杰伦", "费玉清"},
                          .album = "魔杰座",
                          .mp3 = "ID3 稻香"});
        service.add_song({.id = "186001",
                          .name = "七里香",
                          .artists = {"周杰伦"},
                          .album = "七里香",
                          .mp3 = "ID3 七里香"});
        for (const char* word : {"歌", "范特西", "周杰伦"})
            service.set_search_results(word, {"186016", "185811"});
        // Playlist 77 holds 稻香 and 七里香; clicking grid row 0 below opens it into the track list.
        service.add_playlist({.id = "77",
                              .name = "精选",
                              .categories = {"全部"},
                              .track_ids = {"185709", "186001"}});
        open_music_window();
        // The search list shows 晴天 and 安静, the track list 稻香 and 七里香.
        music().search.search_first_page("歌");
        ASSERT_TRUE(settle());
        click(n::kNavPlaylists);
        ASSERT_TRUE(settle());
        form().raise(ui::UiEvent{.kind = EventKind::Element,
                                 .control = std::string(n::kPlaylistGrid),
                                 .code = ui::kElementClick,
                                 .row = 0});
        ASSERT_TRUE(settle());
        ASSERT_EQ(form().list(n::kSearchList).row_count(), 2);
        ASSERT_EQ(form().list(n::kTrackList).row_count(), 2);
        // The chat page is shown last, so a test can see a track-list command bring up the search
        // page.
        window().select_page(n::kChatPage);
    }
    void choose(int item) {
        app().handle_menu_command(ui::UiEvent{
            .kind = EventKind::MenuCommand, .code = ui::kMenuCommandCode, .item = item});
        // Each pick is followed by settle, so a test reads results only after it has succeeded.
        ASSERT_TRUE(settle());
    }
    // Every search after the one that filled the list: keyword, page size and page.
    std::vector<std::string> searched() {
        std::vector<std::string> out;
        const auto requests = service.requests("/search");
        // Index 0 is skipped because it is the search SetUp made; each entry reads like
        // "范特西|50|0".
        for (std::size_t i = 1; i < requests.size(); ++i) {
            const auto& r = requests[i];
            out.push_back(fakes::form_decode(r.query_value("keywords")) + "|" +
                          r.query_value("limit") + "|" + r.query_value("offset"));
        }
        return out;
    }
};

TEST_F(ClientListMenusTest, SearchingByArtistOrAlbumOfARow) {
    choose(window().menu_items().search_artist);  // no row chosen: nothing
    EXPECT_TRUE(searched().empty());
    // Row 1 is 安静, whose album 范特西 goes into the search box.
    form().list(n::kSearchList).set_selected_row(1);
    choose(window().menu_items().search_album);
    EXPECT_EQ(form().edit(n::kSearchBox).text(), "范特西");
    form().list(n::kSearchList).set_selected_row(1);
    choose(window().menu_items().search_artist);
    // Both searches ask for 50 rows from offset 0.
    EXPECT_EQ(searched(), (std::vector<std::string>{"范特西|50|0", "周杰伦|50|0"}));

    // From a playlist's tracks the search page comes up first.
    form().list(n::kTrackList).set_selected_row(0);
    // The search button is cleared first, so its selection of 1 afterwards shows the command set
    // it.
    form().button(n::kNavSearch).set_selection(0);
    choose(window().menu_items().track_artist);
    EXPECT_EQ(form().tabs(n::kPages).current_page(), n::kSearchPage);
    EXPECT_EQ(form().button(n::kNavSearch).selection(), 1);
    EXPECT_EQ(form().button(n::kNavChat).selection(), 0);
    // Row 0 of the track list is 稻香: each of its two artists is followed by two blanks, and the
    // keyword is sent with those blanks left on.
    EXPECT_EQ(searched().back(), "周杰伦  费玉清  |50|0");  // trailing blanks kept
}

TEST_F(ClientListMenusTest, DownloadingHandsTheRowToTheDownload) {
    // Downloads are read from 下载的歌曲 on the desktop, named song-artist.mp3.
    const auto downloaded = [this](const char* file) {
        return testing::read_bytes(desktop() / "下载的歌曲" / file);
    };
    // With no row selected, the download shows no box.
    choose(window().menu_items().search_download);
    EXPECT_TRUE(boxes.empty());
    form().list(n::kSearchList).set_selected_row(0);
    form().list(n::kTrackList).set_selected_row(1);
    choose(window().menu_items().search_download);
    choose(window().menu_items().track_download);
    // One box is shown for each download that had a row.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(downloaded("晴天-周杰伦.mp3"), "ID3 晴天");
    EXPECT_EQ(downloaded("七里香-周杰伦.mp3"), "ID3 七里香");
}

}  // namespace
}  // namespace quarvel

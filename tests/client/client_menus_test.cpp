// The seven pop-up menus and every command of the one routine they share.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "client/forms/client_main_names.h"
#include "client/forms/client_pictures.h"
#include "platform/ui/clipboard.h"
#include "tests/client/client_window_support.h"

namespace quarvel {
namespace {

namespace n = main_names;
using ui::EventKind;

std::string png(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkMagenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

class ClientMenusTest : public testing::ClientWindowTest {
  protected:
    void choose(int item) {
        window().handle_menu_command(ui::UiEvent{
            .kind = EventKind::MenuCommand, .code = ui::kMenuCommandCode, .item = item});
    }
    // A song row as the search and track lists hold them.
    void add_song(std::string_view list, const char* name, const char* artists, const char* album,
                  const char* id) {
        ui::SuperList l = form().list(list);
        int row = l.insert_row(-1, 30);
        l.set_cell_text(row, 1, name);
        l.set_cell_text(row, 2, artists);
        l.set_cell_text(row, 3, album);
        l.set_cell_text(row, 4, id);
    }
    std::vector<std::string> searched;
    std::vector<std::string> downloads;
    ClientHooks recording_hooks() {
        ClientHooks h;
        h.search_songs = [this](ClientMainWindow&, const std::string& keyword, int size, int page) {
            searched.push_back(keyword + "|" + std::to_string(size) + "|" + std::to_string(page));
        };
        h.download_song = [this](ClientMainWindow&, std::string_view list, int row) {
            downloads.push_back(std::string(list) + "|" + std::to_string(row));
        };
        h.lyrics.show = [this](ClientMainWindow&) { searched.push_back("lyrics shown"); };
        h.lyrics.hide = [this](ClientMainWindow&) { searched.push_back("lyrics hidden"); };
        return h;
    }
};

TEST_F(ClientMenusTest, EveryMenuHasItsItemsInOrder) {
    open();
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
        ASSERT_EQ(m.menu.item_count(), static_cast<int>(m.items.size()));
        for (int i = 0; i < m.menu.item_count(); ++i)
            EXPECT_EQ(m.menu.item_text(m.menu.item_id(i)), m.items[static_cast<size_t>(i)]);
    }
}

TEST_F(ClientMenusTest, TheTrayItemSwitchesTheLyricsAndItsTickFollowsTheButton) {
    open(recording_hooks());
    searched.clear();  // start-up hid the lyrics
    const int item = window().menu_items().lyrics_display;
    EXPECT_EQ(window().tray_menu().item_picture(item), client_pictures::kMenuEmpty);
    choose(item);
    EXPECT_EQ(form().button(n::kLyricsButton).selection(), 1);
    EXPECT_EQ(window().tray_menu().item_picture(item), client_pictures::kMenuTick);
    EXPECT_FALSE(form().control(n::kLyricsPanel).visible());
    choose(item);
    EXPECT_EQ(form().button(n::kLyricsButton).selection(), 0);
    EXPECT_EQ(window().tray_menu().item_picture(item), client_pictures::kMenuEmpty);
    EXPECT_EQ(searched, (std::vector<std::string>{"lyrics shown", "lyrics hidden"}));
}

TEST_F(ClientMenusTest, AboutShowsTheVersionAndExitClosesTheWindow) {
    open();
    choose(window().menu_items().about);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("5.1"), std::string::npos);
    EXPECT_EQ(boxes[0].title, "关于");
    choose(window().menu_items().exit);
    EXPECT_TRUE(form().closed());
    EXPECT_TRUE(std::filesystem::exists(settings_file()));
}

TEST_F(ClientMenusTest, SearchingByArtistOrAlbumOfARow) {
    open(recording_hooks());
    searched.clear();  // start-up hid the lyrics
    add_song(n::kSearchList, "晴天", "周杰伦", "叶惠美", "186016");
    add_song(n::kSearchList, "安静", "周杰伦", "范特西", "185811");
    choose(window().menu_items().search_artist);  // no row chosen: nothing
    EXPECT_TRUE(searched.empty());
    form().list(n::kSearchList).set_selected_row(1);
    choose(window().menu_items().search_album);
    EXPECT_EQ(form().edit(n::kSearchBox).text(), "范特西");
    choose(window().menu_items().search_artist);
    EXPECT_EQ(searched, (std::vector<std::string>{"范特西|50|0", "周杰伦|50|0"}));

    // From a playlist's tracks the search page comes up first.
    add_song(n::kTrackList, "稻香", "周杰伦  费玉清  ", "魔杰座", "185709");
    form().list(n::kTrackList).set_selected_row(0);
    form().button(n::kNavSearch).set_selection(0);
    choose(window().menu_items().track_artist);
    EXPECT_EQ(form().tabs(n::kPages).current_page(), n::kSearchPage);
    EXPECT_EQ(form().button(n::kNavSearch).selection(), 1);
    EXPECT_EQ(form().button(n::kNavChat).selection(), 0);
    EXPECT_EQ(searched.back(), "周杰伦  费玉清  |50|0");  // trailing blanks kept
}

TEST_F(ClientMenusTest, DownloadingHandsTheRowToTheDownload) {
    open(recording_hooks());
    add_song(n::kSearchList, "晴天", "周杰伦", "叶惠美", "186016");
    add_song(n::kTrackList, "稻香", "周杰伦", "魔杰座", "185709");
    add_song(n::kTrackList, "七里香", "周杰伦", "七里香", "186001");
    choose(window().menu_items().search_download);
    EXPECT_TRUE(downloads.empty());
    form().list(n::kSearchList).set_selected_row(0);
    form().list(n::kTrackList).set_selected_row(1);
    choose(window().menu_items().search_download);
    choose(window().menu_items().track_download);
    EXPECT_EQ(downloads, (std::vector<std::string>{std::string(n::kSearchList) + "|0",
                                                   std::string(n::kTrackList) + "|1"}));
}

TEST_F(ClientMenusTest, CopyingTheCoverSaysCopiedOnlyWhenAPictureReachedTheClipboard) {
    open();
    ui::set_clipboard_text("before");
    choose(window().menu_items().copy_picture);  // an empty picture box
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "复制失败！");
    EXPECT_EQ(ui::clipboard_text(), "before");
    ASSERT_TRUE(form().picture(n::kPlaylistCover).set_image_bytes(png(160, 160)));
    choose(window().menu_items().copy_picture);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "复制成功！");
    EXPECT_TRUE(ui::clipboard_has_picture());
    EXPECT_EQ(ui::clipboard_picture_size(), (ui::Size{160, 160}));
}

TEST_F(ClientMenusTest, ChatMenusCopyDeleteAndClear) {
    open();
    ui::ListBox chat = form().list_box(n::kChatList);
    for (const char* text : {"第一条", "第二条", "第三条"}) {
        int row = chat.insert_row(-1, 40);
        chat.set_cell_text(row, 0, text);
    }
    globals().chat_menu_row = 1;
    globals().chat_menu_column = 0;
    globals().chat_menu_element = 0;
    choose(window().menu_items().copy_text);
    EXPECT_EQ(ui::clipboard_text(), "第二条");
    choose(window().menu_items().delete_text);
    ASSERT_EQ(chat.row_count(), 2);
    EXPECT_EQ(chat.cell_text(1, 0), "第三条");
    globals().chat_menu_row = 0;
    choose(window().menu_items().delete_card);
    EXPECT_EQ(chat.row_count(), 1);
    choose(window().menu_items().clear_chat);
    EXPECT_EQ(chat.row_count(), 0);
}

TEST_F(ClientMenusTest, TheChatListGivesTheTextItsElementHolds) {
    ClientHooks hooks;
    hooks.chat_element_text = [](ClientMainWindow&, int row, int column, int element) {
        return "text at " + std::to_string(row) + "," + std::to_string(column) + "," +
               std::to_string(element);
    };
    open(hooks);
    globals().chat_menu_row = 4;
    globals().chat_menu_column = 0;
    globals().chat_menu_element = 505;
    choose(window().menu_items().copy_text);
    EXPECT_EQ(ui::clipboard_text(), "text at 4,0,505");
}

TEST_F(ClientMenusTest, RightClicksPopTheirMenusAtTheMouse) {
    open();
    ui::test_hooks::set_cursor_position(ui::Point{300, 400});
    form().raise(ui::UiEvent{.kind = EventKind::RightClick, .control = std::string(n::kChatList)});
    form().raise(
        ui::UiEvent{.kind = EventKind::RightClick, .control = std::string(n::kPlaylistCover)});
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0].items, (std::vector<std::string>{"清空消息"}));
    EXPECT_EQ(menus[0].position, (ui::Point{300, 400}));
    EXPECT_EQ(menus[1].items, (std::vector<std::string>{"复制到剪辑板"}));
}

}  // namespace
}  // namespace quarvel

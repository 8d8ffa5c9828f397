// The list menus' commands on a row: searching its artist or album, and downloading its song.
#include "client/core/music/list_menu.h"

#include <gtest/gtest.h>

#include "client/core/music/song_download.h"
#include "client/core/music/song_rows.h"
#include "client/core/music/song_search.h"
#include "tests/client_music/music_test_support.h"
#include "tests/fakes/temp_dir.h"

namespace quarvel {
namespace {

using music_test::MusicFixture;

TEST(ListMenu, ItemsNameTheirCommands) {
    EXPECT_EQ(list_menu_command("搜索此歌手"), ListMenuCommand::SearchArtist);
    EXPECT_EQ(list_menu_command("搜索此专辑"), ListMenuCommand::SearchAlbum);
    EXPECT_EQ(list_menu_command("下载歌曲"), ListMenuCommand::Download);
    EXPECT_EQ(list_menu_command("复制文本"), ListMenuCommand::None);
}

class ListMenuTest : public ::testing::Test, public MusicFixture {
  protected:
    testing::TempDir desktop;
    SongSearch search{view, workers, service.base_url()};
    SongDownloader downloader{view, workers, service.base_url(), desktop.path()};
    const SongRow row{"7", "晴天", "周杰伦  杨瑞代  ", "叶惠美", "186016"};
};

TEST_F(ListMenuTest, SearchesTakeTheRowsArtistOrAlbumFromPageZero) {
    struct Case {
        ListMenuCommand command;
        SongList list;
        bool show_search_page;
        const char* keyword;
        const char* sent;
    };
    const Case cases[] = {
        {ListMenuCommand::SearchArtist, SongList::Search, false, "周杰伦  杨瑞代  ",
         "%E5%91%A8%E6%9D%B0%E4%BC%A6++%E6%9D%A8%E7%91%9E%E4%BB%A3++"},
        {ListMenuCommand::SearchAlbum, SongList::Search, false, "叶惠美",
         "%E5%8F%B6%E6%83%A0%E7%BE%8E"},
        {ListMenuCommand::SearchArtist, SongList::Tracks, true, "周杰伦  杨瑞代  ", nullptr},
        {ListMenuCommand::SearchAlbum, SongList::Tracks, true, "叶惠美", nullptr},
    };
    service.set_search_results("叶惠美", service.add_numbered_songs(1, 60, "叶惠美"));
    for (const Case& c : cases) {
        search.search_next_page("其他");  // a later page is shown
        ASSERT_TRUE(drain());
        const ListMenuEffect effect =
            run_list_menu_command(c.command, c.list, &row, search, downloader);
        EXPECT_TRUE(effect.searched);
        EXPECT_FALSE(effect.downloading);
        EXPECT_EQ(effect.show_search_page, c.show_search_page);
        EXPECT_EQ(effect.search_box_text, c.keyword);
        EXPECT_EQ(search.page(), 0);
        ASSERT_TRUE(drain());
        const auto request = service.requests("/search").back();
        EXPECT_EQ(request.query_value("offset"), "0");
        if (c.sent) {
            EXPECT_EQ(request.query_value("keywords"), c.sent);
        }
    }
    EXPECT_EQ(search.rows().size(), 50u);
}

TEST_F(ListMenuTest, DownloadSavesTheRowsSongAndNothingHappensWithoutARow) {
    service.add_song({.id = "186016",
                      .name = "晴天",
                      .artists = {"周杰伦", "杨瑞代"},
                      .album = "叶惠美",
                      .mp3 = "MP3"});
    const ListMenuEffect effect = run_list_menu_command(ListMenuCommand::Download, SongList::Tracks,
                                                        &row, search, downloader);
    EXPECT_TRUE(effect.downloading);
    EXPECT_FALSE(effect.show_search_page);
    ASSERT_TRUE(settle([&] { return !view.downloads.empty(); }));
    EXPECT_EQ(view.downloads[0].status, DownloadStatus::Done);
    EXPECT_EQ(testing::read_bytes(desktop.path() / "下载的歌曲" / "晴天-周杰伦  杨瑞代  .mp3"),
              "MP3");

    const ListMenuEffect none = run_list_menu_command(
        ListMenuCommand::SearchArtist, SongList::Search, nullptr, search, downloader);
    EXPECT_FALSE(none.searched);
    EXPECT_FALSE(none.downloading);
}

}  // namespace
}  // namespace quarvel

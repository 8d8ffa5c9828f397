// The playlist square against the fake service: categories, paging by 16, the top lists and
// the category window's buttons as data.
#include "client/core/music/playlist_square.h"

#include <gtest/gtest.h>

#include <set>

#include "client/core/music/playlist_categories.h"
#include "tests/client_music/music_test_support.h"

namespace quarvel {
namespace {

using fakes::FakePlaylist;
using fakes::PathFault;
using music_test::MusicFixture;

TEST(CategoryButtons, FortyFourButtonsEachWithItsOwnNameAndCaptionOnTheGrid) {
    std::set<std::string_view> names;
    std::set<std::string_view> captions;
    for (const CategoryButton& button : kCategoryButtons) {
        names.insert(button.name);
        captions.insert(button.caption);
        EXPECT_TRUE(button.x == 112 || button.x == 182 || button.x == 252 || button.x == 322 ||
                    button.x == 392)
            << button.name;
    }
    EXPECT_EQ(names.size(), 44u);
    EXPECT_EQ(captions.size(), 44u);
    for (int i = 1; i <= 44; ++i) EXPECT_TRUE(names.count("超级按钮EX" + std::to_string(i))) << i;
    EXPECT_EQ(kCategoryButtons.front().caption, "全部");
    EXPECT_EQ(kCategoryButtons.back().caption, "儿童");
}

TEST(CategoryButtons, TheCurrentCategoryFindsItsButtonAndTheLabelShowsIt) {
    const int healing = category_button_index("治愈");
    ASSERT_GE(healing, 0);
    EXPECT_EQ(kCategoryButtons[static_cast<std::size_t>(healing)].name, "超级按钮EX29");
    EXPECT_EQ(kCategoryButtons[static_cast<std::size_t>(category_button_index("下午茶"))].name,
              "超级按钮EX23");
    EXPECT_EQ(category_button_index("不存在"), -1);
    EXPECT_EQ(category_label_text("华语"), "华语 ＞ ");
}

class PlaylistSquareTest : public ::testing::Test, public MusicFixture {
  protected:
    void add_playlists(int count, const std::string& category, int first_id) {
        for (int i = 0; i < count; ++i) {
            const std::string id = std::to_string(first_id + i);
            service.add_playlist(
                FakePlaylist{.id = id,
                             .name = category + "歌单" + std::to_string(i + 1),
                             .cover_url = "http://127.0.0.1:9/cover/" + id + ".jpg",
                             .creator = "创建者",
                             .categories = {category}});
        }
    }
    bool loaded() {
        return settle([&] { return !square.loading(); });
    }

    PlaylistSquare square{view, workers, service.base_url()};
};

TEST_F(PlaylistSquareTest, PickingACategoryAsksItsFirstPageAndTheNextPageMovesBy16) {
    add_playlists(20, "华语", 100);
    add_playlists(5, "摇滚", 200);
    square.pick_category("华语");
    EXPECT_TRUE(view.was_told("square_category"));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(square.category(), "华语");
    EXPECT_EQ(square.offset(), 0);
    ASSERT_EQ(square.shown_count(), 16);
    EXPECT_EQ(square.item(0)->name, "华语歌单1");
    EXPECT_EQ(square.item(0)->id, "100");
    EXPECT_EQ(square.item(0)->cover_url, "http://127.0.0.1:9/cover/100.jpg");
    const auto first = service.requests("/top/playlist").back();
    EXPECT_EQ(first.query, "limit=16&offset=0&order=hot&cat=%E5%8D%8E%E8%AF%AD");

    square.show_next_page();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(square.offset(), 16);
    EXPECT_EQ(service.requests("/top/playlist").back().query_value("offset"), "16");
    ASSERT_EQ(square.shown_count(), 4);
    EXPECT_EQ(square.item(0)->name, "华语歌单17");
    EXPECT_EQ(square.item(4), nullptr);

    square.show_first_page();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(square.offset(), 0);
    EXPECT_EQ(square.shown_count(), 16);
}

TEST_F(PlaylistSquareTest, AnAnswerWithMoreThan16ShowsTheFirst16) {
    std::string body = R"({"playlists":[)";
    for (int i = 0; i < 20; ++i) {
        if (i) body += ",";
        body += R"({"name":"p)" + std::to_string(i) + R"(","id":)" + std::to_string(i) +
                R"(,"coverImgUrl":"http://127.0.0.1:9/c.jpg"})";
    }
    body += "]}";
    service.http().serve("/top/playlist", fakes::FakeResponse::text(body));
    square.show_first_page();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(square.items().size(), 20u);
    EXPECT_EQ(square.shown_count(), 16);
    EXPECT_EQ(square.title_tip(15), "p15");
    EXPECT_EQ(square.title_tip(16), "");
}

TEST_F(PlaylistSquareTest, TopListsShowEveryListAndKeepTheSquaresCategoryAndOffset) {
    add_playlists(40, "全部", 1000);
    std::vector<std::string> top;
    for (int i = 0; i < 20; ++i) top.push_back(std::to_string(1000 + i));
    service.set_top_lists(top);
    square.show_next_page();  // offset 16 of 全部
    ASSERT_TRUE(loaded());
    square.load_top_lists();
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(square.showing_top_lists());
    EXPECT_EQ(square.shown_count(), 20);
    EXPECT_EQ(square.item(19)->id, "1019");
    EXPECT_EQ(square.category(), "全部");
    EXPECT_EQ(square.offset(), 16);
    EXPECT_EQ(service.requests("/toplist").back().query, "");
    // 下一页 after the top lists shows the square page after the last square offset.
    square.show_next_page();
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(square.showing_top_lists());
    EXPECT_EQ(service.requests("/top/playlist").back().query_value("offset"), "32");
}

TEST_F(PlaylistSquareTest, AFailedAnswerLeavesTheGridEmptyAndTheNewValuesStand) {
    add_playlists(3, "民谣", 300);
    for (PathFault fault : {PathFault::Drop, PathFault::NotJson, PathFault::ServerError}) {
        service.set_fault("/top/playlist", fault);
        view.unreachable.clear();
        square.pick_category("民谣");
        ASSERT_TRUE(loaded());
        EXPECT_EQ(view.unreachable.size(), fault == PathFault::Drop ? 1u : 0u);
        EXPECT_EQ(square.shown_count(), 0);
        EXPECT_EQ(square.category(), "民谣");
        EXPECT_EQ(square.offset(), 0);
        EXPECT_EQ(square.item(0), nullptr);
    }
}

TEST_F(PlaylistSquareTest, OpeningThePageLoadsOnlyAnEmptyGrid) {
    add_playlists(3, "全部", 1);
    square.open_page();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(square.shown_count(), 3);
    square.open_page();
    ASSERT_TRUE(drain());
    EXPECT_EQ(service.requests("/top/playlist").size(), 1u);
}

}  // namespace
}  // namespace quarvel

// A playlist's detail page against the fake service: the header, the tracks in pages of 50,
// the paging buttons and the list height, and what a failed request leaves.
#include "client/core/music/playlist_detail.h"

#include <gtest/gtest.h>

#include "client/core/music/playlist_square.h"
#include "tests/client_music/music_test_support.h"
#include "toolkit/music/music_paths.h"

namespace quarvel {
namespace {

using fakes::FakePlaylist;
using fakes::PathFault;
using music_test::MusicFixture;

class PlaylistDetailTest : public ::testing::Test, public MusicFixture {
  protected:
    // A playlist with `tracks` songs of its own.
    void add_playlist(const std::string& id, int tracks, std::optional<std::string> count = {}) {
        FakePlaylist playlist{.id = id,
                              .name = "歌单" + id,
                              .description = "描述" + id,
                              .cover_url = "http://127.0.0.1:9/cover/" + id + ".jpg",
                              .creator = "创建者" + id,
                              .avatar_url = "http://127.0.0.1:9/avatar/" + id + ".jpg",
                              .categories = {"全部"},
                              .track_count = std::move(count)};
        playlist.track_ids = service.add_numbered_songs(std::stoll(id) * 1000, tracks, "曲" + id);
        service.add_playlist(std::move(playlist));
    }
    bool loaded() {
        return settle([&] { return !detail.loading(); });
    }
    std::string numbers() const {
        if (detail.rows().empty()) return "";
        return detail.rows().front().number + "-" + detail.rows().back().number;
    }

    PlaylistDetail detail{view, workers, service.base_url()};
};

TEST_F(PlaylistDetailTest, TheHeaderShowsNameDescriptionCreatorAndCount) {
    add_playlist("7", 3);
    detail.open_playlist("7");
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(detail.has_header());
    const PlaylistHeader& header = detail.header();
    EXPECT_EQ(header.name, "歌单7");
    EXPECT_EQ(header.description, "描述7");
    EXPECT_EQ(header.cover_url, "http://127.0.0.1:9/cover/7.jpg");
    EXPECT_EQ(header.avatar_url, "http://127.0.0.1:9/avatar/7.jpg");
    EXPECT_EQ(detail.count_line(), "创建人：创建者7       歌曲数量：3");
    ASSERT_EQ(detail.rows().size(), 3u);
    EXPECT_EQ(detail.rows()[0], (SongRow{"1", "曲7 1", "歌手1", "专辑1", "7000"}));
    EXPECT_EQ(detail.current_playlist_id(), "7");
    EXPECT_EQ(service.requests("/playlist/detail").back().query, "id=7");
    EXPECT_EQ(service.requests("/playlist/track/all").back().query, "id=7&limit=50&offset=0");
}

TEST_F(PlaylistDetailTest, PagingShowsForMoreThan50Tracks) {
    struct Case {
        int tracks;
        std::optional<std::string> count;
        bool paging;
        int height;
    };
    const Case cases[] = {
        {50, std::nullopt, false, 352},
        {51, std::nullopt, true, 312},
        {3, "\"many\"", false, 352},  // not a number: counts as 0
    };
    int id = 1;
    for (const Case& c : cases) {
        add_playlist(std::to_string(++id), c.tracks, c.count);
        detail.open_playlist(std::to_string(id));
        ASSERT_TRUE(loaded());
        EXPECT_EQ(detail.paging_shown(), c.paging) << c.tracks;
        EXPECT_EQ(detail.next_shown(), c.paging) << c.tracks;
        EXPECT_EQ(detail.list_height(), c.height) << c.tracks;
    }
}

TEST_F(PlaylistDetailTest, PagesOf50UntilTheLastHidesTheNextButton) {
    add_playlist("9", 120);
    detail.open_playlist("9");
    ASSERT_TRUE(loaded());
    EXPECT_EQ(numbers(), "1-50");
    EXPECT_TRUE(detail.next_shown());

    detail.show_next_page();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(numbers(), "51-100");
    EXPECT_EQ(detail.rows().front().name, "曲9 51");
    EXPECT_EQ(service.requests("/playlist/track/all").back().query_value("offset"), "1");
    EXPECT_TRUE(detail.next_shown());

    detail.show_next_page();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(numbers(), "101-120");
    EXPECT_EQ(service.requests("/playlist/track/all").back().query_value("offset"), "2");
    EXPECT_FALSE(detail.next_shown());
    EXPECT_TRUE(detail.paging_shown());

    detail.show_first_page();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(numbers(), "1-50");
    EXPECT_TRUE(detail.next_shown());
    // Every load reads the header again.
    EXPECT_EQ(service.requests("/playlist/detail").size(), 4u);
}

TEST_F(PlaylistDetailTest, AFailedHeaderIsClearedRatherThanLeftFromThePreviousPlaylist) {
    add_playlist("11", 60);
    add_playlist("12", 2);
    detail.open_playlist("11");
    ASSERT_TRUE(loaded());
    ASSERT_EQ(detail.header().name, "歌单11");
    ASSERT_TRUE(detail.paging_shown());

    for (PathFault fault : {PathFault::Drop, PathFault::NotJson}) {
        service.set_fault("/playlist/detail", fault);
        view.unreachable.clear();
        detail.open_playlist("12");
        ASSERT_TRUE(loaded());
        EXPECT_EQ(view.unreachable.size(), fault == PathFault::Drop ? 1u : 0u);
        EXPECT_FALSE(detail.has_header());
        EXPECT_EQ(detail.header(), PlaylistHeader{});
        EXPECT_EQ(detail.count_line(), "");
        EXPECT_FALSE(detail.paging_shown());
        EXPECT_EQ(detail.list_height(), 352);
        // The tracks are still asked for and shown.
        ASSERT_EQ(detail.rows().size(), 2u);
        EXPECT_EQ(detail.rows()[0].name, "曲12 1");
    }
}

TEST_F(PlaylistDetailTest, AFailedHeaderWhilePagingTheSamePlaylistKeepsItsHeader) {
    add_playlist("14", 120);
    detail.open_playlist("14");
    ASSERT_TRUE(loaded());
    const PlaylistHeader shown = detail.header();

    // Each paging button, with the header answer failing in each way: the title, the count
    // line and the paging stay, and the page's tracks come.
    struct Case {
        PathFault fault;
        bool next;  // 下一页, else 首页
        std::string numbers;
        bool next_shown;
    };
    const Case cases[] = {
        {PathFault::Drop, true, "51-100", true},
        {PathFault::NotJson, true, "101-120", false},
        {PathFault::ServerError, false, "1-50", true},
    };
    for (const Case& c : cases) {
        service.set_fault("/playlist/detail", c.fault);
        c.next ? detail.show_next_page() : detail.show_first_page();
        ASSERT_TRUE(loaded());
        EXPECT_TRUE(detail.has_header()) << c.numbers;
        EXPECT_EQ(detail.header(), shown) << c.numbers;
        EXPECT_EQ(detail.count_line(), "创建人：创建者14       歌曲数量：120") << c.numbers;
        EXPECT_TRUE(detail.paging_shown()) << c.numbers;
        EXPECT_EQ(detail.next_shown(), c.next_shown) << c.numbers;
        EXPECT_EQ(detail.list_height(), 312) << c.numbers;
        EXPECT_EQ(numbers(), c.numbers);
    }
}

TEST_F(PlaylistDetailTest, AFailedTrackRequestLeavesTheListEmpty) {
    add_playlist("13", 5);
    service.set_fault("/playlist/track/all", PathFault::ServerError);
    detail.open_playlist("13");
    ASSERT_TRUE(loaded());
    EXPECT_EQ(detail.header().name, "歌单13");
    EXPECT_TRUE(detail.rows().empty());
}

TEST_F(PlaylistDetailTest, AGridItemOpensItsPlaylistFromPageZero) {
    add_playlist("21", 70);
    add_playlist("22", 70);
    PlaylistSquare square{view, workers, service.base_url()};
    square.show_first_page();
    ASSERT_TRUE(settle([&] { return !square.loading(); }));
    ASSERT_EQ(square.shown_count(), 2);

    ASSERT_TRUE(detail.open_playlist(square, 0));
    ASSERT_TRUE(loaded());
    detail.show_next_page();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(detail.page(), 1);

    // Back to the grid and another playlist: page 0 again.
    ASSERT_TRUE(detail.open_playlist(square, 1));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(detail.page(), 0);
    EXPECT_EQ(detail.current_playlist_id(), "22");
    EXPECT_EQ(numbers(), "1-50");
    EXPECT_FALSE(detail.open_playlist(square, 2));
    EXPECT_FALSE(detail.open_playlist(square, -1));
}

TEST(PlaylistIds, AnIdThatIsNotANumberStaysInsideItsQueryValue) {
    EXPECT_EQ(playlist_detail_url("http://h", "1&limit=9"),
              "http://h/playlist/detail?id=1%26limit%3D9");
    EXPECT_EQ(playlist_tracks_url("http://h", "5", 50, 2),
              "http://h/playlist/track/all?id=5&limit=50&offset=2");
}

TEST(TrackCount, LeadingDigitsOrZero) {
    EXPECT_EQ(track_count_value("120"), 120);
    EXPECT_EQ(track_count_value("12abc"), 12);
    EXPECT_EQ(track_count_value(""), 0);
    EXPECT_EQ(track_count_value("-5"), 0);
    EXPECT_EQ(track_count_value("99999999999999999999999"), 999999999999999999LL);
}

}  // namespace
}  // namespace quarvel

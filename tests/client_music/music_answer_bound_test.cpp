// Every answer the client takes from the music service is bounded in size: one beyond the
// bound is refused while it arrives, and the call fails as when no answer came.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/core/music/playlist_detail.h"
#include "client/core/music/playlist_square.h"
#include "client/core/music/song_search.h"
#include "tests/client_music/music_test_support.h"
#include "toolkit/music/music_answer.h"
#include "toolkit/music/music_calls.h"

namespace quarvel {
namespace {

using fakes::FakePlaylist;
using music_test::MusicFixture;

class MusicAnswerBoundTest : public ::testing::Test, public MusicFixture {
  protected:
    MusicAnswerBoundTest() {
        service.set_search_results("晴天", service.add_numbered_songs(1, 3, "晴天"));
        FakePlaylist playlist{.id = "7", .name = "歌单", .categories = {"全部"}};
        playlist.track_ids = service.add_numbered_songs(7000, 3, "曲");
        service.add_playlist(std::move(playlist));
        service.set_top_lists({"7"});
    }
    bool idle(const std::function<bool()>& busy) {
        return settle([&] { return !busy(); });
    }
};

TEST_F(MusicAnswerBoundTest, EveryCallTakesAnAnswerUpToTheBoundAndNothingBeyond) {
    const std::string base = service.base_url();
    struct Case {
        const char* path;
        std::function<bool()> answered;
    };
    const Case cases[] = {
        {"/search",
         [&] {
             SongSearch search{view, workers, base};
             search.search_first_page("晴天");
             return idle([&] { return search.searching(); }) && !search.rows().empty();
         }},
        {"/search/default", [&] { return !fetch_default_search_word(base).empty(); }},
        {"/check/music", [&] { return check_song_copyright(base, "1") == "true"; }},
        {"/song/url", [&] { return !get_song_url(base, "1", "320000").empty(); }},
        {"/top/playlist",
         [&] {
             PlaylistSquare square{view, workers, base};
             square.load_playlist_square("全部", 0);
             return idle([&] { return square.loading(); }) && !square.items().empty();
         }},
        {"/toplist",
         [&] {
             PlaylistSquare square{view, workers, base};
             square.load_top_lists();
             return idle([&] { return square.loading(); }) && !square.items().empty();
         }},
        {"/playlist/detail",
         [&] {
             PlaylistDetail detail{view, workers, base};
             detail.open_playlist("7");
             return idle([&] { return detail.loading(); }) && detail.has_header();
         }},
        {"/playlist/track/all",
         [&] {
             PlaylistDetail detail{view, workers, base};
             detail.open_playlist("7");
             return idle([&] { return detail.loading(); }) && !detail.rows().empty();
         }},
    };
    for (const Case& c : cases) {
        service.pad(c.path, kMaxMusicAnswerBytes);
        EXPECT_TRUE(c.answered()) << c.path << " at the bound";
        service.pad(c.path, kMaxMusicAnswerBytes + 1);
        EXPECT_FALSE(c.answered()) << c.path << " beyond the bound";
        service.pad(c.path, 0);
    }
}

}  // namespace
}  // namespace quarvel

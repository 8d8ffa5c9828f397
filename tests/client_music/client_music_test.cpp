// The music features together as the client holds them: song downloads, however many and
// however slow, never hold up what the listener waits for (a search, the default word, a
// request's checks, a playlist).
#include "client/core/music/client_music.h"

#include <gtest/gtest.h>

#include "client/core/music/song_rows.h"
#include "tests/client_music/music_test_support.h"
#include "tests/fakes/temp_dir.h"

namespace quarvel {
namespace {

using music_test::MusicFixture;

class ClientMusicTest : public ::testing::Test, public MusicFixture {
  protected:
    void SetUp() override {
        service.add_song({.id = "1", .name = "慢歌", .artists = {"歌手"}, .mp3 = "ID3-slow"});
        service.add_numbered_songs(100, 3, "歌");
        service.set_search_results("晴天", {"100", "101", "102"});
        service.set_default_word("默认词");
        service.add_playlist({.id = "77", .name = "歌单", .track_ids = {"100", "101"}});
    }
    void TearDown() override { service.release(kSlowAudio); }

    static constexpr const char* kSlowAudio = "/audio/1.mp3";
    testing::TempDir desktop;
    ClientMusic music{
        view, link.room(), link.sender(), window.poster(), service.base_url(), desktop.path()};
};

TEST_F(ClientMusicTest, SlowDownloadsQueueApartAndHoldUpNothingTheListenerWaitsFor) {
    service.hold(kSlowAudio);
    SongRow slow;
    slow.id = "1";
    slow.name = "慢歌";
    slow.artists = "歌手";
    // More downloads than the music pool has workers, all stuck on a stalled stream.
    constexpr int kDownloads = kMusicWorkers + 2;
    for (int i = 0; i < kDownloads; ++i) music.downloader.download_song(slow);
    ASSERT_TRUE(service.wait_held(kSlowAudio, kDownloadWorkers));
    // Downloads queue behind their own few workers, in the order asked.
    EXPECT_EQ(music.download_workers.busy(), kDownloads);

    music.search.search_first_page("晴天");
    music.search.fetch_default_word();
    music.requester.request_song("100", "小明");
    music.detail.open_playlist("77");
    EXPECT_TRUE(settle([&] {
        return !music.search.searching() && !music.search.default_word().empty() &&
               !view.decisions.empty() && !music.detail.loading();
    }));
    EXPECT_EQ(music.search.rows().size(), 3u);
    EXPECT_EQ(music.search.default_word(), "默认词");
    EXPECT_EQ(view.decisions.front().outcome, GateOutcome::Send);
    EXPECT_EQ(music.detail.rows().size(), 2u);
    // Meanwhile no download ended, and no more than the download workers reached the stream.
    EXPECT_TRUE(view.downloads.empty());
    EXPECT_EQ(music.downloader.downloads_out(), kDownloads);
    EXPECT_EQ(service.held_requests(kSlowAudio), kDownloadWorkers);

    service.release(kSlowAudio);
    EXPECT_TRUE(settle([&] { return static_cast<int>(view.downloads.size()) == kDownloads; }));
    for (const DownloadOutcome& outcome : view.downloads)
        EXPECT_EQ(outcome.status, DownloadStatus::Done);
}

}  // namespace
}  // namespace quarvel

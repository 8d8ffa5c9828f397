// Playback without any window: the request clock's decisions, a song's start with every
// message it sends, random play from the radio list, the progress clock, the operator's
// pause, skip and seek, and a slow music service that holds nothing else up. A real
// LinkServer on 127.0.0.1, bare-socket clients, the fake music service, a scripted player and
// manual clocks.
#include "server/core/playback.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "server/core/play_progress.h"
#include "tests/server/playback_fixture.h"
#include "toolkit/link/link_catalogue.h"

namespace quarvel {
namespace {

namespace n = link_name;
using testing::RawClient;
using Names = std::vector<std::string>;

class PlaybackTest : public testing::PlaybackFixture {
  protected:
    // The names a client got, of those given, in order.
    static Names received(const RawClient& c, const std::set<std::string>& wanted) {
        Names out;
        for (const auto& m : c.messages) {
            if (wanted.count(m.name) != 0) out.push_back(m.name);
        }
        return out;
    }
    static Names fields(const Bytes& payload) { return link_payload_fields(payload); }
    static std::string text(const Bytes& payload) { return link_payload_text(payload); }

    // Ticks until the radio list has come back (or failed) after each tick.
    void tick_and_wait_for_radio_list() {
        // A fatal assertion here returns only from this helper and not from the calling test, so a
        // radio list that never settles shows up as a failure while the test goes on running.
        tick();
        ASSERT_TRUE(wait([this] { return !playback_->fetching_radio_list(); }));
    }
};

// ---- The request clock ---------------------------------------------------------------------

TEST_F(PlaybackTest, TheServiceRunsTheClocksAndItsStartCountsTheLastSongAsARequest) {
    // Before the service starts, both clocks are off and the request flag is 0.
    EXPECT_EQ(request_period(), 0);
    EXPECT_EQ(progress_period(), 0);
    EXPECT_EQ(playback_->request_flag(), 0);
    // Start runs both clocks at 500 ms and sets the flag to 1, so a request waiting in the queue
    // does not cut in over the song already playing.
    start();
    EXPECT_EQ(request_period(), 500);
    EXPECT_EQ(progress_period(), 500);
    EXPECT_EQ(playback_->request_flag(), 1);
    // Stopping the running service turns both clocks off and frees the player once.
    service_->toggle_server();
    EXPECT_EQ(request_period(), 0);
    EXPECT_EQ(progress_period(), 0);
    EXPECT_EQ(player_->frees, 1);

    // A sound output that cannot be had stops them again at once.
    player_->init_ok = false;
    // With the sound output failing to start, this toggle leaves the service stopped, so neither
    // clock is ever set running.
    service_->toggle_server();
    EXPECT_FALSE(service_->running());
    EXPECT_EQ(request_period(), 0);
    EXPECT_EQ(progress_period(), 0);
}

// Each row sets up the queue, the flag, the stream state and the random switch, then runs one
// request tick and checks which start, if any, followed.
TEST_F(PlaybackTest, TheRequestClockDecidesByQueueFlagStateAndRandomSwitch) {
    start();
    add_song("1");
    enum class Starts { Row0, Random, Nothing };
    using S = StreamState;
    struct Case {
        bool queued;
        int flag;
        S state;
        bool random_on;
        Starts starts;
        int flag_after;
    };
    // The rows give this rule. Row 0 starts when there is a queued request and either the flag is
    // 1 with the stream stopped, or the flag is 0 with the stream anything but paused. A random
    // start needs an empty queue, a stopped stream and the switch on, and it leaves the flag at 0.
    // For example, {true, 0, playing} starts row 0 over a playing song and raises the flag to 1.
    const Case cases[] = {
        {true, 1, S::stopped, false, Starts::Row0, 1},
        {true, 1, S::stopped, true, Starts::Row0, 1},
        {true, 1, S::playing, true, Starts::Nothing, 1},
        {true, 1, S::stalled, false, Starts::Nothing, 1},
        {true, 1, S::paused, true, Starts::Nothing, 1},
        {true, 0, S::stopped, false, Starts::Row0, 1},
        {true, 0, S::playing, true, Starts::Row0, 1},
        {true, 0, S::stalled, false, Starts::Row0, 1},
        {true, 0, S::paused, true, Starts::Nothing, 0},
        {false, 1, S::stopped, true, Starts::Random, 0},
        {false, 0, S::stopped, true, Starts::Random, 0},
        {false, 1, S::stopped, false, Starts::Nothing, 1},
        {false, 0, S::playing, true, Starts::Nothing, 0},
        {false, 1, S::stalled, true, Starts::Nothing, 1},
        {false, 0, S::paused, true, Starts::Nothing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(
            std::vector<int>{c.queued, c.flag, static_cast<int>(c.state), c.random_on}));
        // A playback just made has its flag at 0 and its clocks stopped; the service's start
        // runs them and sets the flag to 1.
        make_playback();
        // Empties the queue left by the row before, so each case begins with no rows beyond its
        // own.
        testing::LinkServicePeer::requests(*service_).clear();
        if (c.queued) queue_song("1");
        // A fresh playback has both clocks stopped, and the tick below fires only once the clock
        // has a period.
        playback_->set_clock_period(kMainClockPeriod);
        if (c.flag == 1) playback_->service_started();
        const Stream s = player_->create_stream("http://127.0.0.1/playing.mp3");
        player_->set_state(s, c.state);
        // Playback reads the state of the stream held in the shared now-playing record, so the
        // scripted state takes effect only once the stream is put here.
        globals_.now_playing.stream = s;
        playback_->on_random_switch(c.random_on ? 1 : 0);

        // The clock alone: a worker's answer run now (the song's address, the radio list) would
        // end the start this looks at before it is looked at, on a busy machine.
        runtime::test_hooks::advance_clocks(500);

        EXPECT_EQ(playback_->starting(), c.starts == Starts::Row0);
        // Row 0 leaves the queue when it starts. In every other queued case the single row stays.
        EXPECT_EQ(service_->requests().count(), c.queued && c.starts != Starts::Row0 ? 1 : 0);
        EXPECT_EQ(playback_->fetching_radio_list(), c.starts == Starts::Random);
        EXPECT_EQ(playback_->request_flag(), c.flag_after);
        // The empty-queue hint holds whenever no row is left: there was none to begin with, or row
        // 0 just left.
        EXPECT_EQ(service_->empty_queue_hint(), !c.queued || c.starts == Starts::Row0);
    }
}

TEST_F(PlaybackTest, OneSongStartsAtATimeWhileItsStreamAddressIsOnItsWay) {
    start();
    add_song("1");
    add_song("2");
    queue_song("1");
    queue_song("2");
    // Holding the stream-address request keeps the first start on its way for as long as the test
    // wants.
    music_.hold("/song/url");
    tick();
    ASSERT_TRUE(music_.wait_held("/song/url", 1));
    // Ten seconds of ticks: the player reads "stopped" all along, yet nothing else starts.
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_TRUE(playback_->starting());
    // Row 2 is still queued, and only one address request went out, so the ticks during the held
    // start began nothing new.
    EXPECT_EQ(service_->requests().count(), 1);
    EXPECT_EQ(music_.held_requests("/song/url"), 1);

    music_.release("/song/url");
    ASSERT_TRUE(started());
    EXPECT_EQ(globals_.now_playing.song_id, "1");
    EXPECT_EQ(player_->urls().size(), 1u);
    // With song 1 playing and the flag at 1, further ticks leave row 2 in the queue.
    for (int i = 0; i < 4; ++i) tick();
    // Row 2 waits for song 1 to end.
    EXPECT_EQ(service_->requests().count(), 1);
    end_song();
    tick();
    ASSERT_TRUE(started());
    EXPECT_EQ(globals_.now_playing.song_id, "2");
}

// ---- A request starts ----------------------------------------------------------------------

TEST_F(PlaybackTest, ARequestStartsWithEveryStepAndTheFloorComment600MsLater) {
    start();
    RawClient& alice = join("alice");
    // Song 7 carries one hot comment, with id 1001, and one floor comment under it.
    add_song("7", {{"ann", "http://a/1.jpg", "hot one", "1001"}},
             {{"bob", "http://a/2.jpg", "floor one", "2001"}});
    queue_song("7", "carol");
    tick();
    // The row leaves the queue at once; the song runs once its stream is there.
    EXPECT_EQ(service_->requests().count(), 0);
    EXPECT_EQ(playback_->strip().song_title, "Song 7 - Artist 7");
    EXPECT_EQ(playback_->strip().source_title, "正在播放点播歌曲");
    EXPECT_EQ(playback_->skip_notice(), "当前播放歌曲来自carol点播的：Song 7");
    ASSERT_TRUE(started());

    const NowPlaying& now = globals_.now_playing;
    EXPECT_EQ(now.song_id, "7");
    EXPECT_EQ(now.requester, "carol");
    EXPECT_NE(now.stream, 0u);
    EXPECT_EQ(player_->state(now.stream), StreamState::playing);
    ASSERT_FALSE(player_->played.empty());
    EXPECT_FALSE(player_->played.back().restart);
    EXPECT_TRUE(playback_->strip().pause_pressed);
    EXPECT_EQ(player_->urls(), Names{music_.audio_url("7")});
    // The address is asked for at a bit rate of 320000.
    EXPECT_EQ(music_.requests("/song/url").at(0).query_value("br"), "320000");
    // The picture and the lyrics come back through separate requests, so the test waits for them
    // instead of reading them at once.
    ASSERT_TRUE(wait([&] { return playback_->strip().picture == "picture of 7"; }));
    ASSERT_TRUE(wait([&] { return now.lyrics == "[00:01.00]line of 7\\n"; }));

    ASSERT_TRUE(wait([&] { return alice.count(n::kSongComment) == 1; }));
    EXPECT_EQ(fields(alice.last(n::kSongStarted)), (Names{"carol", "7"}));
    EXPECT_EQ(fields(alice.last(n::kSongComment)), (Names{"http://a/1.jpg", "ann", "hot one"}));
    // The floor comment is fetched under the hot comment's id.
    EXPECT_EQ(music_.requests("/comment/floor").at(0).query_value("parentCommentId"), "1001");
    // After 590 ms there is no floor comment yet. Ten more ms bring the total to 600, and it
    // arrives.
    runtime::test_hooks::advance_clocks(590);
    settle(alice);
    EXPECT_EQ(alice.count(n::kFloorComment), 0);
    runtime::test_hooks::advance_clocks(10);
    settle(alice);
    EXPECT_EQ(fields(alice.last(n::kFloorComment)), (Names{"http://a/2.jpg", "bob", "floor one"}));
    // The empty-queue message comes twice: once when the row leaves the queue at the tick, and
    // once more after the few-requests notice, so the queue is the last thing sent.
    EXPECT_EQ(received(alice, {std::string(n::kSongStarted), std::string(n::kSongComment),
                               std::string(n::kFloorComment), std::string(n::kFewRequestsLeft),
                               std::string(n::kRequestListEmpty)}),
              (Names{"已点歌曲为空", "歌曲播放", "歌曲评论", "楼层评论", "歌曲剩余不足",
                     "已点歌曲为空"}));
    // With no row left, the few-requests notice uses its zero-rows wording.
    EXPECT_EQ(text(alice.last(n::kFewRequestsLeft)), "没有点播歌曲，可以点歌啦！");
}

TEST_F(PlaybackTest, ASongWithoutHotCommentsSendsNoCommentAndAsksForNoReplies) {
    start();
    RawClient& alice = join("alice");
    add_song("7");
    queue_song("7");
    tick();
    ASSERT_TRUE(started());
    // The few-requests notice comes after a start's other messages, so once it has arrived the
    // comment counts below are final.
    ASSERT_TRUE(wait([&] { return alice.count(n::kFewRequestsLeft) == 1; }));
    EXPECT_EQ(alice.count(n::kSongComment), 0);
    EXPECT_EQ(alice.count(n::kFloorComment), 0);
    // Without a hot comment there is no parent id, so the floor comments are never asked for.
    EXPECT_EQ(music_.request_count("/comment/floor"), 0u);
}

TEST_F(PlaybackTest, FewRequestsLeftIsSentForNoneOneOrTwoRowsLeft) {
    start();
    RawClient& alice = join("alice");
    for (const char* id : {"1", "2", "3", "4"}) add_song(id);
    struct Case {
        int left;
        std::string notice;  // empty: none sent
    };
    // Each case gives the number of rows left after row 0 starts. Zero, one and two rows send a
    // notice, with one wording for zero and another for one or two. Three rows send none.
    const Case cases[] = {{0, "没有点播歌曲，可以点歌啦！"},
                          {1, "点播歌曲不足，可以点歌啦！"},
                          {2, "点播歌曲不足，可以点歌啦！"},
                          {3, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        // Each case clears the queue and then queues left+1 rows, reusing ids 1 to 4.
        testing::LinkServicePeer::requests(*service_).clear();
        for (int i = 0; i <= c.left; ++i) queue_song(std::to_string(i + 1));
        alice.messages.clear();
        // Plays row 0 directly, bypassing the request clock, so the only start in each case is
        // this one.
        playback_->play_request(0);
        ASSERT_TRUE(started());
        // The queue goes out last.
        ASSERT_TRUE(wait(
            [&] { return alice.count(n::kRequestList) + alice.count(n::kRequestListEmpty) == 1; }));
        EXPECT_EQ(service_->requests().count(), c.left);
        if (c.notice.empty()) {
            EXPECT_EQ(alice.count(n::kFewRequestsLeft), 0);
        } else {
            EXPECT_EQ(text(alice.last(n::kFewRequestsLeft)), c.notice);
        }
    }
}

TEST_F(PlaybackTest, AStreamThatCannotBeMadeIsSkippedWithALogLineAndNothingForTheListeners) {
    // A cookie set on the account lets the test check below that it goes out in the query but is
    // never written to the log.
    globals_.account.cookie = "MUSIC_U=topsecret";
    start();
    RawClient& alice = join("alice");
    // Song 8 loses its audio, and the fake service gets it again so it sees the change: the
    // address request returns nothing to play.
    add_song("8").mp3.clear();
    music_.add_song(songs_["8"]);
    add_song("9", {{"ann", "a", "c", "1"}});
    queue_song("8");
    queue_song("9");
    tick();
    // The failed start still finishes. It leaves the strip empty and logs the skip, and no
    // listener hears that song 8 started.
    ASSERT_TRUE(started());
    EXPECT_TRUE(view_.logged("【系统】歌曲无法播放，已跳过：Song 8"));
    EXPECT_EQ(playback_->strip().song_title, "当前暂无播放歌曲");
    settle(alice);
    EXPECT_EQ(alice.count(n::kSongStarted), 0);
    EXPECT_EQ(alice.count(n::kSongComment), 0);
    // The row is gone from the listeners' queue too.
    EXPECT_EQ(parse_request_list_payload(alice.last(n::kRequestList)),
              (std::vector<RequestListRow>{{"Song 9", "alice"}}));
    // After a failed start the song's comments are never asked for.
    EXPECT_EQ(music_.request_count("/comment/music"), 0u);

    // The next tick goes on with the next row.
    tick();
    ASSERT_TRUE(started());
    EXPECT_EQ(globals_.now_playing.song_id, "9");
    ASSERT_TRUE(wait([&] { return alice.count(n::kSongStarted) == 1; }));
    // The account's cookie went to the service but never into the log.
    EXPECT_NE(music_.requests("/song/url").at(0).query.find("topsecret"), std::string::npos);
    for (const std::string& line : view_.lines) {
        EXPECT_EQ(line.find("topsecret"), std::string::npos) << line;
    }
}

TEST_F(PlaybackTest, ALastRequestThatFailsIsFollowedByARandomSongOnTheNextTick) {
    start();
    add_song("8").mp3.clear();
    music_.add_song(songs_["8"]);
    add_song("5");
    // The radio list holds only song 5, so the random start after the failure has a known song.
    music_.set_radio_list({"5"});
    playback_->on_random_switch(1);
    queue_song("8");
    // The clock alone, so the song's address coming back cannot end the start before it is seen.
    runtime::test_hooks::advance_clocks(500);
    // The start is on its way: no random song beside it in the same tick.
    EXPECT_TRUE(playback_->starting());
    EXPECT_FALSE(playback_->fetching_radio_list());
    // Lets the failed start of song 8 finish.
    ASSERT_TRUE(started());
    // With the queue now empty, this tick only fetches the radio list. The tick after it plays
    // from the pool.
    tick_and_wait_for_radio_list();
    EXPECT_EQ(playback_->random_pool().count(), 1);
    tick();
    ASSERT_TRUE(started());
    EXPECT_EQ(globals_.now_playing.song_id, "5");
    EXPECT_EQ(globals_.now_playing.requester, "系统随机");
}

TEST_F(PlaybackTest, TheNextSongFreesTheStreamOfTheOneBefore) {
    start();
    add_song("1");
    add_song("2");
    queue_song("1");
    queue_song("2");
    // Each direct play of row 0 takes the row off, so the second call plays song 2.
    playback_->play_request(0);
    ASSERT_TRUE(started());
    const Stream first = now_stream();
    playback_->play_request(0);
    // The first stream is freed inside the second call, before its own start has finished.
    EXPECT_FALSE(player_->alive(first));
    ASSERT_TRUE(started());
    EXPECT_NE(now_stream(), first);
    // Only one stream is ever left alive.
    EXPECT_EQ(player_->live_streams(), 1);
}

TEST_F(PlaybackTest, ADoubleClickWhileAStartIsOnItsWayPlaysTheNewRowInstead) {
    start();
    RawClient& alice = join("alice");
    add_song("1");
    add_song("2");
    queue_song("1");
    queue_song("2");
    music_.hold("/song/url");
    // Both calls take row 0 while the first address request is still held, so the second takes
    // what was row 1.
    playback_->play_request(0);
    playback_->play_request(0);
    // The strip already shows the second song before any address has come back.
    EXPECT_EQ(playback_->strip().song_title, "Song 2 - Artist 2");
    music_.release("/song/url");
    // Both address requests return, but only the newer start makes a stream that stays alive.
    ASSERT_TRUE(wait([&] { return player_->urls().size() == 2 && !playback_->starting(); }));
    ASSERT_TRUE(wait([&] { return player_->live_streams() == 1; }));
    EXPECT_EQ(globals_.now_playing.song_id, "2");
    ASSERT_TRUE(wait([&] { return alice.count(n::kFewRequestsLeft) == 1; }));
    settle(alice);
    // Only the song that stayed is announced to listeners.
    EXPECT_EQ(alice.count(n::kSongStarted), 1);
    EXPECT_EQ(fields(alice.last(n::kSongStarted)), (Names{"alice", "2"}));
}

TEST_F(PlaybackTest, ASkipWhileAStartIsOnItsWayCancelsIt) {
    start();
    RawClient& alice = join("alice");
    add_song("1");
    queue_song("1");
    music_.hold("/song/url");
    tick();
    ASSERT_TRUE(music_.wait_held("/song/url", 1));
    // The skip ends the start at once. The address arriving afterwards plays nothing.
    playback_->skip_current_song();
    EXPECT_FALSE(playback_->starting());
    EXPECT_EQ(playback_->strip().song_title, "当前暂无播放歌曲");
    music_.release("/song/url");
    ASSERT_TRUE(wait([&] { return player_->urls().size() == 1; }));
    // The stream made from the late address is freed too.
    ASSERT_TRUE(wait([&] { return player_->live_streams() == 0; }));
    settle(alice);
    EXPECT_EQ(alice.count(n::kSongStarted), 0);
    EXPECT_EQ(text(alice.last(n::kSkipNotice)), "当前歌曲已被 系统管理员 切掉了");
    // The request has left the listeners' queue.
    EXPECT_EQ(alice.count(n::kRequestListEmpty), 2);
}

TEST_F(PlaybackTest, StoppingTheServiceDropsAStartStillOnItsWay) {
    start();
    RawClient& alice = join("alice");
    add_song("1");
    queue_song("1");
    music_.hold("/song/url");
    tick();
    ASSERT_TRUE(music_.wait_held("/song/url", 1));
    // Stopping the service while the address is held frees the player and drops the start.
    service_->toggle_server();
    EXPECT_FALSE(playback_->starting());
    EXPECT_EQ(player_->frees, 1);
    music_.release("/song/url");
    ASSERT_TRUE(wait([&] { return player_->urls().size() == 1; }));
    // Runs the pending answer from the released address so its result is handled. It leaves no
    // stream and plays nothing.
    step();
    EXPECT_EQ(now_stream(), 0u);
    EXPECT_TRUE(player_->played.empty());
    EXPECT_EQ(alice.count(n::kSongStarted), 0);
    // A double click while the service is stopped keeps the row: nothing could play it.
    queue_song("2");
    // With the service stopped, a direct play neither starts nor takes the row off.
    playback_->play_request(0);
    EXPECT_FALSE(playback_->starting());
    EXPECT_EQ(service_->requests().count(), 1);
}

// An announcer that keeps what it was asked to say. What was to follow runs at once when the
// announcement is heard at once; otherwise it waits in `go` for the test.
class KeptAnnouncer final : public SongAnnouncer {
  public:
    // heard_at_once chooses whether announce runs its continuation before returning or keeps it in
    // go for the test.
    explicit KeptAnnouncer(bool heard_at_once = false) : heard_at_once_(heard_at_once) {}
    // Records the text every time. The continuation is the rest of the start, so until it runs the
    // song does not play.
    void announce(const std::string& text_to_say, std::function<void()> then) override {
        said = text_to_say;
        if (heard_at_once_)
            then();
        else
            go = std::move(then);
    }
    // Neither method does anything here. The announcement is ended only by calling or dropping go.
    void cancel_announcement() override {}
    void stop_announcement() override {}

    std::string said;
    std::function<void()> go;

  private:
    bool heard_at_once_;
};

TEST_F(PlaybackTest, TheAnnouncementComesBetweenTheStreamAndThePlay) {
    KeptAnnouncer announcer;
    std::string& said = announcer.said;
    std::function<void()>& go = announcer.go;
    // Builds the playback again with this announcer, so the fixture's own announcer is not used.
    make_playback(&announcer);
    start();
    add_song("1");
    add_song("2");
    queue_song("1", "carol");
    tick();
    // The stream is ready when announce is called, yet nothing plays until go is run.
    ASSERT_TRUE(wait([&] { return bool(go); }));
    EXPECT_EQ(said, "即将播放的歌曲来自carol点播的 Song 1");
    EXPECT_TRUE(playback_->starting());
    EXPECT_TRUE(player_->played.empty());
    go();
    EXPECT_FALSE(playback_->starting());
    EXPECT_EQ(player_->played.size(), 1u);

    // A skip while the announcement is heard: the song never plays.
    go = nullptr;
    queue_song("2");
    playback_->play_request(0);
    ASSERT_TRUE(wait([&] { return bool(go); }));
    playback_->skip_current_song();
    // Running the continuation after a skip plays nothing and leaves no stream alive.
    go();
    EXPECT_EQ(player_->played.size(), 1u);
    EXPECT_EQ(player_->live_streams(), 0);
}

// ---- Random play ---------------------------------------------------------------------------

TEST_F(PlaybackTest, TheRadioListIsFetchedPickedEmptiedAndFetchedAgain) {
    start();
    RawClient& alice = join("alice");
    // Song 1 has two artists, so its title shows how several artist names are joined.
    music_.add_song({.id = "1", .name = "One", .artists = {"Ann", "Bob"}, .mp3 = "x"});
    music_.add_song({.id = "2", .name = "Two", .artists = {"Cat"}, .mp3 = "x"});
    music_.add_song({.id = "3", .name = "Three", .artists = {"Dan"}, .mp3 = "x"});
    music_.set_radio_list({"1", "2", "3"});
    KeptAnnouncer announcer(/*heard_at_once=*/true);
    const std::string& said = announcer.said;
    // Sends the fixture's announcements to this announcer, which runs the rest of each start at
    // once.
    announcer_.to = &announcer;
    playback_->on_random_switch(1);
    EXPECT_TRUE(view_.logged("【系统】随机播放功能已打开"));

    // The first tick only fetches the list.
    tick_and_wait_for_radio_list();
    // The fetching tick starts nothing and sets the flag to 0.
    EXPECT_FALSE(playback_->starting());
    EXPECT_EQ(playback_->request_flag(), 0);
    EXPECT_EQ(playback_->random_pool().count(), 3);

    std::set<std::string> titles;
    for (int i = 0; i < 3; ++i) {
        tick();
        // The source title changes during the tick, before the start has finished.
        EXPECT_EQ(playback_->strip().source_title, "正在播放随机歌曲");
        titles.insert(playback_->strip().song_title);
        ASSERT_TRUE(started());
        EXPECT_EQ(globals_.now_playing.requester, "系统随机");
        EXPECT_EQ(playback_->skip_notice().rfind("当前播放歌曲来自系统随机播放的：", 0), 0u);
        // The announced text and the skip notice name the same song. The prefix length is counted
        // in UTF-8 bytes, which is what std::string::substr counts.
        EXPECT_EQ(said, "即将播放的歌曲来自系统随机播放的" +
                            playback_->skip_notice().substr(
                                std::string_view("当前播放歌曲来自系统随机播放的：").size()));
        // Each start takes one song from the pool, so three starts leave 2, 1 and 0.
        EXPECT_EQ(playback_->random_pool().count(), 2 - i);
        end_song();
    }
    // Two artists come out each followed by two spaces. A single artist has none after it.
    EXPECT_EQ(titles, (std::set<std::string>{"One - Ann  Bob  ", "Two - Cat", "Three - Dan"}));
    // An empty pool makes the next tick fetch the list again, which is the second request to the
    // service.
    tick_and_wait_for_radio_list();
    EXPECT_EQ(music_.request_count("/personal_fm"), 2u);

    settle(alice);
    EXPECT_EQ(alice.count(n::kSystemRandom), 3);
    std::set<std::string> ids;
    for (const auto& m : alice.messages) {
        if (m.name != n::kSystemRandom) continue;
        const Names f = fields(m.payload);
        ASSERT_EQ(f.size(), 2u);
        // Each random start sends the random requester and the song id. Across the three starts,
        // every pool id appears once.
        EXPECT_EQ(f[0], "系统随机");
        ids.insert(f[1]);
    }
    EXPECT_EQ(ids, (std::set<std::string>{"1", "2", "3"}));
    // Random songs touch no queue.
    EXPECT_EQ(alice.count(n::kFewRequestsLeft), 0);
    EXPECT_EQ(alice.count(n::kRequestListEmpty), 1);
}

TEST_F(PlaybackTest, ARadioListThatCannotBeHadIsAskedForAgainLessAndLessOften) {
    start();
    music_.fail("/personal_fm");
    playback_->on_random_switch(1);
    tick_and_wait_for_radio_list();
    EXPECT_EQ(music_.request_count("/personal_fm"), 1u);
    EXPECT_TRUE(view_.logged("【系统】获取随机播放列表失败，稍后重试"));
    // Twenty seconds of ticks ask a few times, not forty.
    for (int i = 0; i < 40; ++i) tick_and_wait_for_radio_list();
    const std::size_t asked = music_.request_count("/personal_fm");
    EXPECT_GE(asked, 3u);
    EXPECT_LE(asked, 5u);

    // Once the service answers again, the list comes with the next retry.
    add_song("5");
    music_.set_radio_list({"5"});
    // From here the service returns a one-song list for the radio request.
    music_.route("/personal_fm", [](const fakes::FakeRequest&) {
        return fakes::FakeResponse::text(
            R"({"data":[{"id":5,"name":"Song 5","artists":[{"name":"A"}]}],"code":200})");
    });
    // Up to 130 ticks, about 65 seconds, leaves room for the longest wait between retries. The
    // loop ends as soon as the pool fills.
    for (int i = 0; i < 130 && playback_->random_pool().empty(); ++i) {
        tick_and_wait_for_radio_list();
    }
    EXPECT_EQ(playback_->random_pool().song_ids, Names{"5"});
}

// ---- The progress clock --------------------------------------------------------------------

class ProgressTest : public PlaybackTest {
  protected:
    // Song 7 plays: 125 seconds long, with these lyrics.
    RawClient& play_song_with_lyrics(const std::string& lyrics) {
        // Each call joins a new client, so a test may call this more than once.
        RawClient& alice = join("alice");
        fakes::FakeSong& song = add_song("7");
        song.lyric = lyrics;
        // Gives the changed lyrics back to the fake service, which otherwise keeps the old song.
        music_.add_song(song);
        queue_song("7");
        tick();
        EXPECT_TRUE(started());
        // An empty lyric text never arrives as anything to wait for, so the wait passes at once in
        // that case.
        EXPECT_TRUE(wait([&] { return !globals_.now_playing.lyrics.empty() || lyrics.empty(); }));
        // Sets the length after the start, so the progress below uses 125 seconds whatever the
        // song reported.
        player_->set_length(now_stream(), 125 * testing::FakeSongPlayer::kBytesPerSecond);
        settle(alice);
        alice.messages.clear();
        return alice;
    }
    // Moves the current stream to the given second through the player's bytes-per-second rate.
    void at(double seconds) { player_->set_position_seconds(now_stream(), seconds); }
};

TEST_F(ProgressTest, TimeProgressAndSliderFollowThePosition) {
    start();
    RawClient& alice = play_song_with_lyrics("");
    at(65);
    tick();
    settle(alice);
    const std::int64_t length = 125 * testing::FakeSongPlayer::kBytesPerSecond;
    const std::int64_t position = 65 * testing::FakeSongPlayer::kBytesPerSecond;
    EXPECT_EQ(playback_->strip().time_text, "01:05 | 02:05");
    // 65 of 125 seconds, scaled to 1000, is 520 after truncation.
    EXPECT_EQ(playback_->strip().slider_position, 520);
    EXPECT_EQ(text(alice.last(n::kSongTime)), "01:05 | 02:05");
    EXPECT_EQ(text(alice.last(n::kSongProgress)), progress_text(position, length));
    // Time is sent first and progress second on each tick.
    EXPECT_EQ(received(alice, {std::string(n::kSongTime), std::string(n::kSongProgress)}),
              (Names{"歌曲时间", "歌曲进度"}));
    EXPECT_EQ(playback_->strip().lyric_line, "当前暂无歌词");

    // At its end the strip starts over while the listeners get the full time.
    at(125);
    tick();
    settle(alice);
    // At the end the strip shows zeros and slider 0, while the listeners are sent the full 02:05.
    EXPECT_EQ(playback_->strip().time_text, "00:00 | 00:00");
    EXPECT_EQ(playback_->strip().slider_position, 0);
    EXPECT_EQ(text(alice.last(n::kSongTime)), "02:05 | 02:05");
}

TEST_F(ProgressTest, AnUnknownLengthNeverDividesAndShowsNoTotal) {
    start();
    RawClient& alice = play_song_with_lyrics("");
    at(50);
    tick();
    // 50 of 125 seconds puts the slider at 400. An unknown length must leave it there.
    const int slider = playback_->strip().slider_position;
    for (std::int64_t unknown : {std::int64_t{0}, std::int64_t{-1}}) {
        // Both 0 and -1 count as unknown. The time shows no total and no progress is sent.
        player_->set_length(now_stream(), unknown);
        at(61);
        settle(alice);
        alice.messages.clear();
        tick();
        settle(alice);
        EXPECT_EQ(playback_->strip().slider_position, slider);
        EXPECT_EQ(playback_->strip().time_text, "01:01 | 00:00");
        EXPECT_EQ(text(alice.last(n::kSongTime)), "01:01 | 00:00");
        EXPECT_EQ(alice.count(n::kSongProgress), 0);
    }
}

TEST_F(ProgressTest, NothingMovesUnlessTheSongPlays) {
    start();
    RawClient& alice = play_song_with_lyrics("");
    // Stopped, stalled and paused each leave the position unread. The strip keeps its first text
    // and nothing is sent.
    for (StreamState state : {StreamState::stopped, StreamState::stalled, StreamState::paused}) {
        player_->set_state(now_stream(), state);
        at(30);
        tick();
    }
    settle(alice);
    EXPECT_EQ(alice.count(n::kSongTime), 0);
    EXPECT_EQ(alice.count(n::kSongProgress), 0);
    EXPECT_EQ(playback_->strip().time_text, "00:00/00:00");
}

TEST_F(ProgressTest, TheLyricLineIsShownAndSentOnceWhenItChanges) {
    start();
    RawClient& alice =
        play_song_with_lyrics("[00:01.00]first line\n[00:03.00]third second\n[01:05.00]later\n");
    struct Step {
        double at;
        std::string shown;
    };
    // Each stamp is shown from its own second until the next stamp. Seven ticks change the line
    // only three times.
    const Step steps[] = {{1.0, "first line"},   {1.5, "first line"},   {2.0, "first line"},
                          {3.1, "third second"}, {3.6, "third second"}, {65.2, "later"},
                          {65.7, "later"}};
    for (const Step& s : steps) {
        at(s.at);
        tick();
        EXPECT_EQ(playback_->strip().lyric_line, s.shown) << s.at;
    }
    settle(alice);
    Names sent;
    for (const auto& m : alice.messages) {
        if (m.name == n::kLyricLine) sent.push_back(text(m.payload));
    }
    // A line goes to listeners only when it differs from the one before.
    EXPECT_EQ(sent, (Names{"first line", "third second", "later"}));
}

TEST_F(ProgressTest, LyricsWithoutStampsOrWithoutTextShowTheirNotice) {
    struct Case {
        std::string lyrics;
        std::string shown;
    };
    start();
    // Lyrics without time stamps get one notice, and no lyrics at all get another. Neither sends a
    // lyric line.
    const Case cases[] = {{"plain words\n", "当前歌词不支持滚动."}, {"", "当前暂无歌词"}};
    for (const Case& c : cases) {
        RawClient& alice = play_song_with_lyrics(c.lyrics);
        at(1);
        tick();
        settle(alice);
        EXPECT_EQ(playback_->strip().lyric_line, c.shown);
        EXPECT_EQ(alice.count(n::kLyricLine), 0);
        // Ends each case's song so the next case's tick can start its own.
        end_song();
    }
}

// ---- The operator --------------------------------------------------------------------------

TEST_F(PlaybackTest, PauseAndResumeAlternateAndTellEveryUser) {
    start();
    RawClient& alice = join("alice");
    add_song("1");
    queue_song("1");
    tick();
    ASSERT_TRUE(started());
    player_->set_position_seconds(now_stream(), 40);

    // The first toggle pauses and releases the pause button. The second resumes and presses it
    // again.
    playback_->toggle_pause();
    EXPECT_FALSE(playback_->strip().pause_pressed);
    EXPECT_EQ(player_->state(now_stream()), StreamState::paused);
    playback_->toggle_pause();
    EXPECT_TRUE(playback_->strip().pause_pressed);
    EXPECT_EQ(player_->state(now_stream()), StreamState::playing);
    // Resumed where it stood.
    EXPECT_FALSE(player_->played.back().restart);
    EXPECT_EQ(player_->position(now_stream()), 40 * testing::FakeSongPlayer::kBytesPerSecond);
    settle(alice);
    EXPECT_EQ(text(alice.last(n::kPauseSong)), "当前歌曲已暂停播放");
    EXPECT_EQ(text(alice.last(n::kResumeSong)), "当前歌曲已继续播放");
}

TEST_F(PlaybackTest, SkippingStopsTheSongAndALocalSongTellsEveryUserAndTheNextTickGoesOn) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    // Turning on the client skip switch lets a listener skip through the link.
    service_->on_client_skip_switch(1);
    add_song("1");
    add_song("2");
    add_song("3");
    queue_song("1");
    queue_song("2");
    queue_song("3");
    // The operator's skip, and a listener's through the link.
    const std::vector<std::pair<std::function<void()>, std::string>> skips = {
        {[&] { playback_->skip_current_song(); }, "当前歌曲已被 系统管理员 切掉了"},
        {[&] {
             bob.send(n::kClientSkip, link_text_payload("bob"));
             settle(bob);
         },
         "当前歌曲已被 bob 切掉了"},
    };
    tick();
    for (const auto& [skip, notice] : skips) {
        SCOPED_TRACE(notice);
        ASSERT_TRUE(started());
        const std::string playing = globals_.now_playing.song_id;
        // Marks a local song as playing, so the test can see that a skip stops it.
        local_song_playing_ = true;
        // Puts the clocks back on the main period, so the drop to 100 ms after each skip is seen
        // fresh.
        playback_->set_clock_period(kMainClockPeriod);
        skip();
        // The local song's own clock stops with it: LocalSongTest.
        EXPECT_FALSE(local_song_playing_);
        // After a skip both clocks run every 100 ms, so the next start comes sooner.
        EXPECT_EQ(request_period(), 100);
        EXPECT_EQ(progress_period(), 100);
        EXPECT_EQ(player_->state(now_stream()), StreamState::stopped);
        EXPECT_EQ(playback_->skip_notice(), notice);
        // The same skip notice goes to the strip, to the window and to every client.
        EXPECT_EQ(view_.skip_notices.back(), notice);
        settle(alice);
        EXPECT_EQ(text(alice.last(n::kSkipNotice)), notice);
        EXPECT_EQ(text(bob.last(n::kSkipNotice)), notice);
        // One 100 ms tick starts the next row. Ids go up by one, so 1 is followed by 2 and 2 by 3.
        tick(100);
        ASSERT_TRUE(started());
        EXPECT_EQ(globals_.now_playing.song_id, std::to_string(std::stoi(playing) + 1));
    }
}

TEST_F(PlaybackTest, SeekingMovesTheSongAndTellsEveryUserWhateverItsState) {
    start();
    RawClient& alice = join("alice");
    // Nothing to seek yet: nothing happens, nothing is sent.
    playback_->seek_current_song(300);
    settle(alice);
    EXPECT_EQ(alice.count(n::kPlayPositionMoved), 0);

    add_song("1");
    queue_song("1");
    tick();
    ASSERT_TRUE(started());
    const std::int64_t length = player_->length(now_stream());
    struct Case {
        StreamState state;
        int slider;
        bool sent;
    };
    // Paused or waiting for its bytes, the song resumes at the new place in the room: so do
    // the listeners.
    const Case cases[] = {{StreamState::playing, 500, true},
                          {StreamState::paused, 250, true},
                          {StreamState::stalled, 600, true},
                          {StreamState::stopped, 750, true},
                          {StreamState::playing, 1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        player_->set_state(now_stream(), c.state);
        alice.messages.clear();
        playback_->seek_current_song(c.slider);
        const std::int64_t target = static_cast<std::int64_t>(double(c.slider) * length / 1000);
        EXPECT_EQ(player_->position(now_stream()), target);
        settle(alice);
        EXPECT_EQ(alice.count(n::kPlayPositionMoved), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(text(alice.last(n::kPlayPositionMoved)), std::to_string(target));
        }
    }
}

// Setting the slider to follow progress must not feed back as a seek.
TEST_F(PlaybackTest, TheProgressClockSettingTheSliderNeverSeeks) {
    start();
    add_song("1");
    queue_song("1");
    tick();
    ASSERT_TRUE(started());
    for (int i = 1; i <= 10; ++i) {
        player_->set_position_seconds(now_stream(), i * 3.0);
        tick();
    }
    EXPECT_GT(playback_->strip().slider_position, 0);
    EXPECT_TRUE(player_->seeks.empty());
}

TEST_F(PlaybackTest, JoiningWhileASongPlaysCarriesTheRealSongAndPosition) {
    start();
    RawClient& alice = join("alice");
    add_song("7");
    queue_song("7", "carol");
    tick();
    ASSERT_TRUE(started());
    player_->set_position_seconds(now_stream(), 12.5);
    alice.messages.clear();
    RawClient& bob = join("bob");
    settle(bob);
    for (RawClient* c : {&alice, &bob}) {
        // When bob joins, both he and alice get the song and its position, 12.5 seconds of bytes.
        EXPECT_EQ(fields(c->last(n::kFirstFetch)), (Names{"carol", "7"}));
        EXPECT_EQ(text(c->last(n::kPlayPosition)),
                  std::to_string(int64_t(12.5 * testing::FakeSongPlayer::kBytesPerSecond)));
    }
    // While the song is paused nobody gets them.
    playback_->toggle_pause();
    alice.messages.clear();
    RawClient& cat = join("cat");
    settle(cat);
    // While the song is paused, a new listener sends neither client the current song.
    EXPECT_EQ(alice.count(n::kFirstFetch), 0);
    EXPECT_EQ(cat.count(n::kFirstFetch), 0);
}

// ---- The time a song may play --------------------------------------------------------------

// The scripted player plays until told otherwise, as a stream whose bytes never end would.
TEST_F(PlaybackTest, ASongThatNeverEndsStopsAtItsLengthAndTheMarginAndTheNextRequestStarts) {
    start();
    RawClient& alice = join("alice");
    add_song("1");
    add_song("2");
    // The song is said to be 20 seconds long. Its limit is that length plus a 10-second margin, or
    // 30 seconds.
    queue_song("1", "alice", 20'000);
    queue_song("2");
    tick();
    ASSERT_TRUE(started());
    const Stream first = now_stream();
    EXPECT_EQ(playback_->song_limit(), std::chrono::seconds(30));
    // 29.5 seconds, some of them waiting for bytes: they count as well.
    for (int i = 0; i < 59; ++i) {
        player_->set_state(first, i % 10 == 3 ? StreamState::stalled : StreamState::playing);
        tick();
    }
    EXPECT_EQ(player_->state(first), StreamState::playing);
    EXPECT_EQ(globals_.now_playing.song_id, "1");
    // The sixtieth tick reaches 30 seconds. It stops the song and starts row 2 in the same tick.
    tick();
    EXPECT_EQ(player_->state(first), StreamState::stopped);
    EXPECT_TRUE(view_.logged("【系统】歌曲播放超出时长，已结束：Song 1"));
    // The same tick goes on as after the song's end: the next request starts.
    EXPECT_TRUE(playback_->starting());
    ASSERT_TRUE(started());
    EXPECT_EQ(globals_.now_playing.song_id, "2");
    settle(alice);
    EXPECT_EQ(alice.count(n::kSongStarted), 2);
}

TEST_F(PlaybackTest, APauseDoesNotCountAndASeekOrARestartCountsFromWhereTheSongStands) {
    start();
    add_song("1");
    // A length of 100 seconds gives a limit of 110.
    queue_song("1", "alice", 100'000);
    tick();
    ASSERT_TRUE(started());
    const Stream s = now_stream();
    const auto played = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(playback_->time_played());
    };
    tick(10'000);
    EXPECT_EQ(played(), std::chrono::seconds(10));

    // Paused for ten minutes: the song has still played ten seconds.
    playback_->toggle_pause();
    tick(600'000);
    EXPECT_EQ(played(), std::chrono::seconds(10));
    playback_->toggle_pause();
    tick(5'000);
    EXPECT_EQ(played(), std::chrono::seconds(15));

    // The operator moves to the middle of the 200 seconds the player says it has: the song
    // stands at 100 seconds, its 110 end there 10 seconds later.
    playback_->seek_current_song(500);
    // Half of the player's 200 seconds is 100, and played time jumps there. 9.5 seconds later the
    // song still plays. At 10 seconds it reaches 110 and stops.
    EXPECT_EQ(played(), std::chrono::seconds(100));
    tick(9'500);
    EXPECT_EQ(player_->state(s), StreamState::playing);
    tick(500);
    EXPECT_EQ(player_->state(s), StreamState::stopped);

    // Started again from its beginning (a timed task): it has played nothing.
    playback_->play_stream(true);
    EXPECT_EQ(played(), std::chrono::seconds(0));
    tick(109'500);
    EXPECT_EQ(player_->state(s), StreamState::playing);
}

TEST_F(PlaybackTest, ASongOfUnknownLengthPlaysUpToTheCapAndARandomSongAsksItsDetail) {
    start();
    add_song("1");
    queue_song("1");
    tick();
    ASSERT_TRUE(started());
    const Stream s = now_stream();
    // With no length known, the limit is a cap of two hours.
    EXPECT_EQ(playback_->song_limit(), std::chrono::hours(2));
    // 7,199,500 ms is half a second short of two hours. The next 500 ms tick reaches the cap and
    // stops the song.
    tick(7'199'500);
    EXPECT_EQ(player_->state(s), StreamState::playing);
    tick();
    EXPECT_EQ(player_->state(s), StreamState::stopped);

    // The radio list gives no length: the song's detail does.
    testing::LinkServicePeer::requests(*service_).clear();
    music_.add_song({.id = "5", .name = "Five", .artists = {"E"}, .mp3 = "x", .length_ms = 42'000});
    music_.set_radio_list({"5"});
    playback_->on_random_switch(1);
    tick_and_wait_for_radio_list();
    tick();
    ASSERT_TRUE(started());
    EXPECT_EQ(globals_.now_playing.song_id, "5");
    // 42 seconds from the song's detail plus the 10-second margin gives 52.
    EXPECT_EQ(playback_->song_limit(), std::chrono::seconds(52));
}

// ---- A slow music service ------------------------------------------------------------------

TEST_F(PlaybackTest, ASlowMusicServiceHoldsNeitherTheProgressNorTheWindowThread) {
    start();
    RawClient& alice = join("alice");
    add_song("1", {{"ann", "a", "c", "1"}});
    add_song("2");
    // The song's comments and the next request's details take their time.
    music_.hold("/comment/music");
    queue_song("1");
    tick();
    ASSERT_TRUE(started());
    ASSERT_TRUE(music_.wait_held("/comment/music", 1));
    music_.hold("/song/detail");
    // A listener's request waits on a held detail lookup, so it is counted as waiting and not yet
    // queued.
    alice.send(n::kRequestSong, link_fields_payload({"alice", "2"}));
    ASSERT_TRUE(wait([&] { return music_.held_requests("/song/detail") == 1; }));
    ASSERT_TRUE(wait([&] { return service_->requests_waiting() == 1; }));

    // Ten seconds pass: a time and a progress every 500 ms all along.
    alice.messages.clear();
    // Twenty ticks, each half a second further on. The last puts the song at 10 seconds of 200, or
    // 00:10 | 03:20.
    for (int i = 1; i <= 20; ++i) {
        player_->set_position_seconds(now_stream(), i * 0.5);
        tick();
    }
    // A time and a progress message went out on every tick while both service calls were still
    // held.
    ASSERT_TRUE(wait([&] { return alice.count(n::kSongProgress) == 20; }));
    EXPECT_EQ(alice.count(n::kSongTime), 20);
    EXPECT_EQ(text(alice.last(n::kSongTime)), "00:10 | 03:20");
    EXPECT_EQ(service_->requests_waiting(), 1);

    music_.release("/song/detail");
    music_.release("/comment/music");
    // Once released, the detail queues the request and the comment reaches the listener.
    ASSERT_TRUE(wait([&] { return service_->requests().count() == 1; }));
    ASSERT_TRUE(wait([&] { return alice.count(n::kSongComment) == 1; }));
}

}  // namespace
}  // namespace quarvel

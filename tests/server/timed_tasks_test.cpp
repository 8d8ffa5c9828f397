// Timed tasks without a window: when tasks fire over an injected time of day, whatever the
// clock's period; what each kind does to playback; the panel's refusals; and local songs, which
// hold the main clocks while they play and give them back at their end, also when the file
// cannot be played.
#include "server/core/timed_tasks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "tests/server/timed_tasks_fixture.h"

namespace quarvel {
namespace {

namespace n = link_name;
using Outcome = TimedTasks::AddOutcome;
using testing::RawClient;

class TimedTasksTest : public testing::TimedTasksFixture {
  protected:
    TimedTasksTest() { make_tasks(); }

    std::vector<std::string> row_texts() const {
        std::vector<std::string> out;
        for (const TimedTask& t : tasks_->rows()) {
            out.push_back(t.time_text() + " " + std::string(task_repeat_text(t.repeat)) + " " +
                          std::string(task_kind_text(t.kind)) + " " +
                          std::string(task_state_text(t.fired)));
        }
        return out;
    }
};

// ---- When a task fires ------------------------------------------------------------------------

struct FiringCase {
    const char* what;
    int hour;
    int minute;
    TaskKind kind;
    TaskRepeat repeat;
    int period_ms;
    // The first tick of each day's run, as a time of day; the task is added one period before
    // it on day 0. Each run lasts two minutes of ticks.
    int run_hour;
    int run_minute;
    double run_second;
    int fires_day0;
    int fires_day1;
};

// Names the case in test listings; without it they show the struct's bytes, pointer and all,
// which differ from build to build.
void PrintTo(const FiringCase& c, std::ostream* os) {
    *os << c.what;
}

constexpr TaskKind kPlay = TaskKind::Play;
constexpr TaskKind kPause = TaskKind::Pause;
constexpr TaskKind kLocal = TaskKind::LocalSong;
constexpr TaskRepeat kOnce = TaskRepeat::Once;
constexpr TaskRepeat kDaily = TaskRepeat::Daily;

const FiringCase kFiringCases[] = {
    {"pause once, 100 ms: one time, then gone", 8, 5, kPause, kOnce, 100, 8, 4, 58, 1, 0},
    {"pause daily, 100 ms: once a day", 8, 5, kPause, kDaily, 100, 8, 4, 58, 1, 1},
    {"pause daily, 1000 ms on whole seconds", 8, 5, kPause, kDaily, 1000, 8, 4, 58, 1, 1},
    {"pause daily, 1000 ms ticks straddling second 0", 8, 5, kPause, kDaily, 1000, 8, 4, 58.6, 1,
     1},
    {"pause daily, 1000 ms ticks just past second 0", 8, 5, kPause, kDaily, 1000, 8, 4, 59.05, 1,
     1},
    {"play once, 100 ms", 8, 5, kPlay, kOnce, 100, 8, 4, 58, 1, 0},
    {"play daily, 1000 ms straddling", 8, 5, kPlay, kDaily, 1000, 8, 4, 58.6, 1, 1},
    {"local once, 1000 ms straddling", 8, 5, kLocal, kOnce, 1000, 8, 4, 58.6, 1, 0},
    {"local daily, 100 ms", 8, 5, kLocal, kDaily, 100, 8, 4, 58, 1, 1},
    {"8:5 is not 8:50", 8, 5, kPause, kDaily, 100, 8, 49, 58, 0, 0},
    {"added during its minute: the next day", 8, 5, kPause, kDaily, 100, 8, 5, 1.1, 0, 1},
    {"0:0 across midnight", 0, 0, kPause, kDaily, 1000, 23, 59, 58.5, 1, 1},
};

class TaskFiring : public TimedTasksTest, public ::testing::WithParamInterface<FiringCase> {
  protected:
    // Sets the scene so that one firing of the kind can be seen, and counts it after a tick.
    void prepare(TaskKind kind) {
        switch (kind) {
            case TaskKind::Pause:
                stand_song(StreamState::playing);
                break;
            case TaskKind::Play:
                stand_song(StreamState::paused);
                break;
            case TaskKind::LocalSong:
                break;
        }
    }
    int fired(TaskKind kind) {
        switch (kind) {
            case TaskKind::Pause:
                return song_state() == StreamState::paused ? 1 : 0;
            case TaskKind::Play:
                if (song_state() != StreamState::playing) return 0;
                EXPECT_TRUE(player_->played.back().restart) << "a play task starts over";
                return 1;
            case TaskKind::LocalSong:
                if (media_->state() != MediaPlayer::Playing) return 0;
                media_->stop();  // the local-song clock ends it on its next tick
                return 1;
        }
        return 0;
    }
    int run(int day, const FiringCase& c) {
        int fires = 0;
        const auto start = at(day, c.run_hour, c.run_minute, c.run_second);
        const int ticks = 120000 / c.period_ms;
        for (int i = 0; i < ticks; ++i) {
            prepare(c.kind);
            tick_at(start + std::chrono::milliseconds(i * c.period_ms));
            fires += fired(c.kind);
        }
        return fires;
    }
};

TEST_P(TaskFiring, FiresOnceWithinItsMinute) {
    const FiringCase& c = GetParam();
    if (c.kind == kLocal) {
        const std::string song = tone_file("local.mp3", 30);
        if (song.empty()) GTEST_SKIP() << "lame is needed for fixtures";
        ASSERT_TRUE(tasks_->choose_local_song(song));
    }
    now_ = at(0, c.run_hour, c.run_minute, c.run_second) - std::chrono::milliseconds(c.period_ms);
    ASSERT_EQ(tasks_->add_timed_task(c.kind, c.hour, c.minute, c.repeat), Outcome::Added);
    testing::TimedTasksPeer::task_clock(*tasks_).set_period(c.period_ms);

    EXPECT_EQ(run(0, c), c.fires_day0);
    EXPECT_EQ(run(1, c), c.fires_day1);

    const bool stays = c.repeat == kDaily || c.fires_day0 + c.fires_day1 == 0;
    ASSERT_EQ(tasks_->rows().size(), stays ? 1u : 0u);
    EXPECT_EQ(tasks_->no_task_hint(), !stays) << "an emptied list shows its hint";
    if (stays) {
        EXPECT_EQ(tasks_->rows()[0].fired, c.fires_day0 + c.fires_day1 > 0);
    }
    if (c.kind == kLocal && c.repeat == kOnce) {
        EXPECT_EQ(tasks_->local_song_file(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TaskFiring, ::testing::ValuesIn(kFiringCases),
                         [](const ::testing::TestParamInfo<FiringCase>& param) {
                             return "Case" + std::to_string(param.index);
                         });

TEST_F(TimedTasksTest, AClockSetBackFiresNothingAgain) {
    stand_song(StreamState::playing);
    now_ = at(0, 8, 4, 59.5);
    ASSERT_EQ(tasks_->add_timed_task(kPause, 8, 5, kDaily), Outcome::Added);
    tick_at(at(0, 8, 5, 0.1));
    EXPECT_EQ(song_state(), StreamState::paused);
    stand_song(StreamState::playing);
    // The system's clock is put back a few seconds: the minute does not begin again.
    tick_at(at(0, 8, 4, 58));
    tick_at(at(0, 8, 5, 0.2));
    tick_at(at(0, 8, 5, 0.3));
    EXPECT_EQ(song_state(), StreamState::playing);
}

// ---- What each kind does ------------------------------------------------------------------------

struct PlayTaskCase {
    const char* what;
    bool timed_random;
    bool random_on;
    std::optional<StreamState> state;  // of the current song; none: no song at all
    bool random_after;
    StreamState state_after;
};

TEST_F(TimedTasksTest, APlayTaskSwitchesRandomPlayOnOrStartsAPausedSongOver) {
    const PlayTaskCase cases[] = {
        {"nothing plays, timed random on", true, false, std::nullopt, true, StreamState::stopped},
        {"nothing plays, timed random off", false, false, std::nullopt, false,
         StreamState::stopped},
        {"random play already on", true, true, std::nullopt, true, StreamState::stopped},
        {"a song plays: random play stays off", true, false, StreamState::playing, false,
         StreamState::playing},
        {"a paused song starts over", false, false, StreamState::paused, false,
         StreamState::playing},
    };
    int day = 0;
    for (const PlayTaskCase& c : cases) {
        SCOPED_TRACE(c.what);
        playback_->set_random_on(c.random_on);
        tasks_->set_timed_random(c.timed_random);
        globals_.now_playing.stream = 0;
        if (c.state) stand_song(*c.state);
        const std::size_t plays = player_->played.size();
        now_ = at(day, 12, 0, 58);
        ASSERT_EQ(tasks_->add_timed_task(kPlay, 12, 1, kOnce), Outcome::Added);
        tick_at(at(day, 12, 0, 59.95));
        tick_at(at(day, 12, 1, 0.05));
        EXPECT_TRUE(tasks_->rows().empty());
        EXPECT_EQ(playback_->random_on(), c.random_after);
        EXPECT_EQ(song_state(), c.state_after);
        if (c.state == StreamState::paused) {
            ASSERT_EQ(player_->played.size(), plays + 1);
            EXPECT_TRUE(player_->played.back().restart);
        }
        ++day;
    }
    EXPECT_FALSE(view_.logged("【系统】随机播放功能已打开")) << "no operator line for a task";
}

TEST_F(TimedTasksTest, APauseTaskPausesOnlyASongThatPlays) {
    int day = 0;
    for (StreamState state : {StreamState::playing, StreamState::paused, StreamState::stalled}) {
        SCOPED_TRACE(static_cast<int>(state));
        stand_song(state);
        const int pauses = player_->pauses;
        now_ = at(day, 7, 59, 59);
        ASSERT_EQ(tasks_->add_timed_task(kPause, 8, 0, kOnce), Outcome::Added);
        tick_at(at(day++, 8, 0, 0.1));
        EXPECT_TRUE(tasks_->rows().empty());
        EXPECT_EQ(player_->pauses, pauses + (state == StreamState::playing ? 1 : 0));
    }
}

// What a task does to the song, the listeners hear of as they hear of the operator's buttons,
// and the pause button shows it.
TEST_F(TimedTasksTest, ListenersHearOfATimedPauseAndATimedStartOver) {
    start();
    RawClient& alice = join("alice");
    stand_song(StreamState::playing);
    player_->set_position_seconds(now_stream(), 42);
    const auto messages_now = [&] {
        settle(alice);
        std::vector<std::string> names;
        for (const auto& m : alice.messages) {
            if (m.name == n::kPauseSong || m.name == n::kResumeSong ||
                m.name == n::kPlayPositionMoved) {
                names.push_back(m.name + " " + link_payload_text(m.payload));
            }
        }
        alice.messages.clear();
        return names;
    };
    using Texts = std::vector<std::string>;

    now_ = at(0, 7, 59, 59);
    ASSERT_EQ(tasks_->add_timed_task(kPause, 8, 0, kOnce), Outcome::Added);
    tick_at(at(0, 8, 0, 0.1));
    EXPECT_EQ(song_state(), StreamState::paused);
    EXPECT_EQ(messages_now(), (Texts{"暂停歌曲 当前歌曲已暂停播放"}));
    EXPECT_FALSE(playback_->strip().pause_pressed);

    // A pause task that finds the song paused already has nothing to say.
    ASSERT_EQ(tasks_->add_timed_task(kPause, 8, 1, kOnce), Outcome::Added);
    tick_at(at(0, 8, 1, 0.1));
    EXPECT_EQ(messages_now(), Texts{});

    // Started over: the listeners resume and go back to the beginning with the room.
    ASSERT_EQ(tasks_->add_timed_task(kPlay, 8, 2, kOnce), Outcome::Added);
    tick_at(at(0, 8, 2, 0.1));
    EXPECT_EQ(song_state(), StreamState::playing);
    EXPECT_EQ(messages_now(), (Texts{"播放歌曲 当前歌曲已继续播放", "播放位置变动 0"}));
    EXPECT_TRUE(playback_->strip().pause_pressed);

    // A play task while the song plays changes nothing, for the room or the listeners.
    ASSERT_EQ(tasks_->add_timed_task(kPlay, 8, 3, kOnce), Outcome::Added);
    tick_at(at(0, 8, 3, 0.1));
    EXPECT_EQ(messages_now(), Texts{});
}

// ---- The panel ---------------------------------------------------------------------------------

TEST_F(TimedTasksTest, AddingRefusesDuplicateTimesAndLocalSongsWithoutAFile) {
    const std::string song = tone_file("a.mp3", 1);
    if (song.empty()) GTEST_SKIP() << "lame is needed for fixtures";
    struct Step {
        const char* what;
        bool choose_first;
        std::optional<TaskKind> kind;
        int hour;
        int minute;
        Outcome outcome;
        std::size_t rows;
        int period;  // of the task clock after the step
        bool hint;
    };
    const Step steps[] = {
        {"nothing chosen", false, std::nullopt, 8, 5, Outcome::NotAdded, 0, 0, false},
        {"play task", false, kPlay, 8, 5, Outcome::Added, 1, 100, false},
        {"pause at the same time", false, kPause, 8, 5, Outcome::SameTime, 1, 100, false},
        {"local song without a file", false, kLocal, 9, 0, Outcome::NoLocalSong, 1, 100, false},
        {"local song at a taken time", true, kLocal, 8, 5, Outcome::SameTime, 1, 100, false},
        {"the edit asks for a file again", false, kLocal, 9, 0, Outcome::NoLocalSong, 1, 100,
         false},
        {"local song", true, kLocal, 0, 0, Outcome::Added, 2, 1000, false},
        {"play at the local song's time", false, kPlay, 0, 0, Outcome::SameTime, 2, 1000, false},
        {"pause", false, kPause, 23, 59, Outcome::Added, 3, 100, false},
        {"no such hour", false, kPause, 24, 0, Outcome::NotAdded, 3, 100, false},
    };
    bool chosen = false;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.choose_first) {
            ASSERT_TRUE(tasks_->choose_local_song(song));
            chosen = true;
        }
        EXPECT_EQ(tasks_->add_timed_task(s.kind, s.hour, s.minute, kOnce), s.outcome);
        EXPECT_EQ(tasks_->rows().size(), s.rows);
        EXPECT_EQ(tasks_->task_clock().period(), s.period);
        EXPECT_EQ(tasks_->no_task_hint(), s.hint);
        if (s.kind == kLocal) {
            EXPECT_EQ(tasks_->local_song_edit(), kLocalSongPlaceholder);
            EXPECT_EQ(tasks_->local_song_file(), chosen ? song : "") << "the file stays chosen";
        }
    }
    EXPECT_EQ(row_texts(),
              (std::vector<std::string>{"8:5 仅一次 播放歌曲 待执行", "0:0 仅一次 本地歌曲 待执行",
                                        "23:59 仅一次 暂停歌曲 待执行"}));
    EXPECT_EQ(tasks_->note(), kTaskAddedNote);
}

TEST_F(TimedTasksTest, TheHintComesBackWhenTheLastRowIsDeleted) {
    EXPECT_TRUE(tasks_->no_task_hint());
    EXPECT_EQ(tasks_->add_timed_task(kPause, 1, 2, kDaily), Outcome::Added);
    EXPECT_EQ(tasks_->add_timed_task(kPlay, 3, 4, kOnce), Outcome::Added);
    EXPECT_FALSE(tasks_->delete_task(2));
    EXPECT_FALSE(tasks_->delete_task(-1));
    EXPECT_TRUE(tasks_->delete_task(0));
    EXPECT_EQ(row_texts(), std::vector<std::string>{"3:4 仅一次 播放歌曲 待执行"});
    EXPECT_FALSE(tasks_->no_task_hint());
    EXPECT_TRUE(tasks_->delete_task(0));
    EXPECT_TRUE(tasks_->no_task_hint());
    EXPECT_EQ(tasks_->task_clock().period(), 100) << "the clock keeps running";
}

TEST_F(TimedTasksTest, OnlyAReadableRegularFileIsChosen) {
    const std::string song = folder_.file("song.mp3");
    ASSERT_TRUE(audio_testing::write_whole_file(song, "not checked here"));
    const std::string link = folder_.file("link.mp3");
    std::filesystem::create_symlink(song, link);
    std::filesystem::create_directory(folder_.file("folder.mp3"));
    const std::string fifo = folder_.file("fifo.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    for (const std::string& refused :
         {std::string(), folder_.file("absent.mp3"), folder_.file("folder.mp3"), fifo}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(tasks_->choose_local_song(refused));
        EXPECT_EQ(tasks_->local_song_file(), "");
        EXPECT_EQ(tasks_->local_song_edit(), kLocalSongPlaceholder);
    }
    if (::geteuid() != 0) {
        const std::string locked = folder_.file("locked.mp3");
        ASSERT_TRUE(audio_testing::write_whole_file(locked, "x"));
        std::filesystem::permissions(locked, std::filesystem::perms::none);
        EXPECT_FALSE(tasks_->choose_local_song(locked));
    }
    EXPECT_TRUE(tasks_->choose_local_song(link));
    EXPECT_TRUE(tasks_->choose_local_song(song));
    EXPECT_EQ(tasks_->local_song_file(), song);
    EXPECT_EQ(tasks_->local_song_edit(), song);
}

// ---- Local songs -------------------------------------------------------------------------------

class LocalSongTest : public TimedTasksTest {
  protected:
    void SetUp() override {
        song_ = tone_file("local.mp3", 1.0);
        if (song_.empty()) GTEST_SKIP() << "lame is needed for fixtures";
    }

    // A local-song task at 10:0 is added and fires.
    void fire_local_task(TaskRepeat repeat = kOnce, int day = 0) {
        now_ = at(day, 9, 59, 59);
        ASSERT_EQ(tasks_->add_timed_task(kLocal, 10, 0, repeat), Outcome::Added);
        tick_at(at(day, 10, 0, 0.5));
    }

    std::string song_;
};

TEST_F(LocalSongTest, HoldsTheMainClocksWhilePlayingAndGivesThemBackAtItsEnd) {
    start();
    stand_song(StreamState::playing);
    ASSERT_TRUE(tasks_->choose_local_song(song_));
    fire_local_task();

    EXPECT_EQ(media_->state(), MediaPlayer::Playing);
    EXPECT_TRUE(tasks_->local_song_playing());
    EXPECT_EQ(request_period(), 0);
    EXPECT_EQ(progress_period(), 0);
    EXPECT_EQ(period(tasks_->local_song_clock()), kLocalSongClockPeriod);
    EXPECT_EQ(song_state(), StreamState::paused) << "the song playing waits";
    EXPECT_EQ(tasks_->local_song_file(), "") << "a once task uses the file up";

    runtime::test_hooks::advance_clocks(500);
    EXPECT_EQ(song_state(), StreamState::paused);
    play_media(1100);
    ASSERT_TRUE(media_in(MediaPlayer::Stopped));
    runtime::test_hooks::advance_clocks(100);

    EXPECT_FALSE(tasks_->local_song_active());
    EXPECT_EQ(period(tasks_->local_song_clock()), 0);
    EXPECT_EQ(request_period(), kFastClockPeriod);
    EXPECT_EQ(progress_period(), kFastClockPeriod);
    EXPECT_EQ(song_state(), StreamState::playing) << "the song goes on where it stood";
    EXPECT_FALSE(player_->played.back().restart);
}

TEST_F(LocalSongTest, TheListenersHearTheSongWaitAndComeBack) {
    start();
    RawClient& alice = join("alice");
    stand_song(StreamState::playing);
    ASSERT_TRUE(tasks_->choose_local_song(song_));
    fire_local_task();
    settle(alice);
    EXPECT_EQ(alice.count(n::kPauseSong), 1) << "the requested song waits for everyone";
    EXPECT_EQ(alice.count(n::kResumeSong), 0);

    play_media(1100);
    ASSERT_TRUE(media_in(MediaPlayer::Stopped));
    runtime::test_hooks::advance_clocks(100);
    settle(alice);
    EXPECT_EQ(song_state(), StreamState::playing);
    EXPECT_EQ(alice.count(n::kResumeSong), 1) << "and goes on for everyone";
    EXPECT_EQ(alice.count(n::kPlayPositionMoved), 0) << "where it stood";

    // A local song while nothing plays holds nothing and hands nothing back.
    alice.messages.clear();
    player_->set_state(now_stream(), StreamState::stopped);
    ASSERT_TRUE(tasks_->choose_local_song(song_));
    fire_local_task(kOnce, 1);
    play_media(1100);
    ASSERT_TRUE(media_in(MediaPlayer::Stopped));
    runtime::test_hooks::advance_clocks(100);
    settle(alice);
    EXPECT_EQ(alice.count(n::kPauseSong), 0);
    EXPECT_EQ(alice.count(n::kResumeSong), 0);
}

TEST_F(LocalSongTest, AFileThatCannotBePlayedBringsPlaybackBackAtOnce) {
    struct Case {
        const char* what;
        bool running;
        std::function<void(const std::string&)> spoil;
    };
    const Case cases[] = {
        {"removed after it was chosen", true,
         [](const std::string& path) { std::filesystem::remove(path); }},
        {"no MP3 inside", true,
         [](const std::string& path) {
             audio_testing::write_whole_file(path, R"({"status":40000001})");
         }},
        {"removed, service stopped", false,
         [](const std::string& path) { std::filesystem::remove(path); }},
    };
    int day = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.running != service_->running()) service_->toggle_server();
        globals_.now_playing.stream = 0;
        stand_song(StreamState::playing);
        const std::string file = tone_file("spoiled.mp3", 1.0);
        ASSERT_TRUE(tasks_->choose_local_song(file));
        c.spoil(file);
        view_.lines.clear();
        fire_local_task(kOnce, day++);

        EXPECT_TRUE(view_.logged("【系统】本地歌曲无法播放：" + file));
        EXPECT_FALSE(tasks_->local_song_active());
        EXPECT_EQ(period(tasks_->local_song_clock()), 0);
        const int main_period = c.running ? kFastClockPeriod : 0;
        EXPECT_EQ(request_period(), main_period);
        EXPECT_EQ(progress_period(), main_period);
        if (c.running) {
            EXPECT_EQ(song_state(), StreamState::playing);
        }
    }
}

TEST_F(LocalSongTest, PlaysWhileTheServiceIsStoppedAndLeavesTheMainClocksStopped) {
    ASSERT_FALSE(service_->running());
    ASSERT_TRUE(tasks_->choose_local_song(song_));
    fire_local_task(kDaily);
    EXPECT_EQ(media_->state(), MediaPlayer::Playing);
    play_media(1100);
    ASSERT_TRUE(media_in(MediaPlayer::Stopped));
    runtime::test_hooks::advance_clocks(100);
    EXPECT_FALSE(tasks_->local_song_active());
    EXPECT_EQ(period(tasks_->local_song_clock()), 0);
    EXPECT_EQ(request_period(), 0);
    EXPECT_EQ(progress_period(), 0);
    EXPECT_EQ(tasks_->local_song_file(), song_) << "a daily task keeps the file";
}

TEST_F(LocalSongTest, TheOperatorsSkipStopsItAndThePlayerPicksUpQuickly) {
    start();
    stand_song(StreamState::playing);
    ASSERT_TRUE(tasks_->choose_local_song(song_));
    fire_local_task();
    ASSERT_TRUE(tasks_->local_song_playing());
    playback_->skip_current_song();
    EXPECT_EQ(media_->state(), MediaPlayer::Stopped);
    EXPECT_FALSE(tasks_->local_song_active());
    EXPECT_EQ(period(tasks_->local_song_clock()), 0);
    EXPECT_EQ(request_period(), kFastClockPeriod);
    EXPECT_EQ(progress_period(), kFastClockPeriod);
}

TEST_F(LocalSongTest, AListenersSkipStopsItAndThePlayerPicksUpQuickly) {
    start();
    RawClient& alice = join("alice");
    service_->on_client_skip_switch(1);
    stand_song(StreamState::playing);
    ASSERT_TRUE(tasks_->choose_local_song(song_));
    fire_local_task();
    ASSERT_TRUE(tasks_->local_song_playing());
    alice.send(n::kClientSkip, link_text_payload("alice"));
    ASSERT_TRUE(wait([&] { return alice.count(n::kSkipNotice) == 1; }));
    EXPECT_EQ(media_->state(), MediaPlayer::Stopped);
    EXPECT_FALSE(tasks_->local_song_active());
    EXPECT_EQ(period(tasks_->local_song_clock()), 0);
    EXPECT_EQ(request_period(), kFastClockPeriod);
    EXPECT_EQ(progress_period(), kFastClockPeriod);
    EXPECT_EQ(song_state(), StreamState::stopped) << "the song that waited is skipped too";
}

TEST_F(LocalSongTest, AClosedMediaPlayerEndsTheLocalSong) {
    start();
    ASSERT_TRUE(tasks_->choose_local_song(song_));
    fire_local_task();
    ASSERT_TRUE(tasks_->local_song_playing());
    // Another file opened in the media player, which failed, closed the local song.
    EXPECT_FALSE(media_->open(folder_.file("absent.mp3")));
    runtime::test_hooks::advance_clocks(100);
    EXPECT_FALSE(tasks_->local_song_active());
    EXPECT_EQ(request_period(), kFastClockPeriod);
}

TEST_F(LocalSongTest, EveryLocalTaskPlaysTheFileChosenLastUntilAOnceTaskUsesItUp) {
    start();
    const std::string longer = tone_file("longer.mp3", 2.5);
    ASSERT_TRUE(tasks_->choose_local_song(song_));
    now_ = at(0, 9, 0, 30);
    ASSERT_EQ(tasks_->add_timed_task(kLocal, 10, 0, kOnce), Outcome::Added);
    ASSERT_TRUE(tasks_->choose_local_song(longer));
    ASSERT_EQ(tasks_->add_timed_task(kLocal, 10, 1, kOnce), Outcome::Added);

    tick_at(at(0, 10, 0, 0.5));
    ASSERT_EQ(media_->state(), MediaPlayer::Playing);
    EXPECT_EQ(media_->length_ms(), 2500) << "the first task plays the file chosen last";
    media_->stop();
    runtime::test_hooks::advance_clocks(100);
    ASSERT_FALSE(tasks_->local_song_active());

    // The second finds the file used up: it is done, plays nothing and leaves the clocks.
    playback_->set_clock_period(kMainClockPeriod);
    tick_at(at(0, 10, 1, 0.5));
    EXPECT_TRUE(tasks_->rows().empty());
    EXPECT_FALSE(tasks_->local_song_active());
    EXPECT_EQ(media_->state(), MediaPlayer::Stopped);
    EXPECT_EQ(request_period(), kMainClockPeriod);
    EXPECT_EQ(period(tasks_->local_song_clock()), 0);
}

}  // namespace
}  // namespace quarvel

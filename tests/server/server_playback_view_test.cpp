// The main window as the view of playback: what the player strip shows while a requested song
// plays, and what the pause and skip buttons, the slider and the random switch do. A real
// LinkServer on 127.0.0.1 with bare-socket clients, the fake music service and a scripted
// player, as in the core's tests.
#include "server/forms/server_playback_view.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/ui/test_hooks.h"
#include "server/forms/server_link_view.h"
#include "server/forms/server_main_names.h"
#include "server/forms/server_pictures.h"
#include "tests/fakes/png_bytes.h"
#include "tests/fakes/temp_dir.h"
#include "tests/server/playback_fixture.h"
#include "tests/server/server_window_fixture.h"

namespace quarvel {
namespace {

namespace n = link_name;
namespace sm = server_names;
using testing::RawClient;
using ui::EventKind;

// Opens the main window over the playback fixture, with the tray off as in the login tests. The
// helpers raise Click and Changed events and search the log box line by line.
class PlaybackViewTest : public testing::ServerWindowFixture<testing::PlaybackFixture> {
  protected:
    PlaybackViewTest() {
        ui::test_hooks::set_system_tray_available(false);
        open_window();
    }
    ~PlaybackViewTest() override {
        close_program();
        ui::test_hooks::set_system_tray_available(std::nullopt);
    }

    ui::FormWindow& form() { return window_->form(); }
    std::string label(std::string_view name) { return form().label(name).text(); }
    void click(std::string_view control) {
        form().raise(ui::UiEvent{.kind = EventKind::Click, .control = std::string(control)});
    }
    void change(std::string_view control, int value) {
        form().raise(ui::UiEvent{
            .kind = EventKind::Changed, .control = std::string(control), .argument = value});
    }
    // Splits the log on newlines and drops any trailing carriage return, so a line matches with
    // either ending. Only whole lines count as a match.
    bool logged(std::string_view line) {
        std::istringstream in(form().edit(sm::kLogBox).text());
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            if (l == line) return true;
        }
        return false;
    }

    // Song 7 by carol plays, its picture a real PNG and its lyric line "<b>not bold</b>" at
    // 00:01.
    RawClient& play_song_7() {
        click(sm::kStartButton);
        EXPECT_TRUE(service_->running());
        // The server picks its port when it starts, so port_ is read only after the start button
        // has run.
        port_ = service_->server().port();
        RawClient& alice = join("alice");
        fakes::FakeSong& song = add_song("7");
        song.picture = testing::png_bytes(8, 8, QColor::fromRgba(0xff3d7eff));
        // Two stamped lines, at 1 s and 3 s. The first holds text that looks like markup, to check
        // that it is shown literally.
        song.lyric = "[00:01.00]<b>not bold</b>\n[00:03.00]next\n";
        music_.add_song(song);
        queue_song("7", "carol");
        tick();
        EXPECT_TRUE(started());
        // The picture and the lyrics arrive after playback starts, so both are waited for before
        // any test reads the strip.
        EXPECT_TRUE(wait([&] { return form().picture(sm::kSongPicture).has_image(); }));
        EXPECT_TRUE(wait([&] { return !globals_.now_playing.lyrics.empty(); }));
        return alice;
    }
};

TEST_F(PlaybackViewTest, ThePlayerStripShowsTheSongItsPictureLyricAndAMovingSlider) {
    play_song_7();
    EXPECT_EQ(label(sm::kSongName), "Song 7 - Artist 7");
    EXPECT_EQ(label(sm::kPlayerTitle), "正在播放点播歌曲");
    EXPECT_EQ(label(sm::kSkipNoticeLabel), "当前播放歌曲来自carol点播的：Song 7");
    // Selection 1 with the pause picture is the playing state; the pause test shows 0 with the
    // play picture.
    EXPECT_EQ(form().button(sm::kPauseButton).selection(), 1);
    EXPECT_EQ(form().button(sm::kPauseButton).picture(), server_pictures::kPause);

    int last = -1;
    // Positions of 1, 40 and 100 s must each move the slider forward. In a 200 s song (03:20), 100
    // s gives 500, half the span; in the seek test, 250 gives a quarter of the length.
    for (double at : {1.0, 40.0, 100.0}) {
        player_->set_position_seconds(now_stream(), at);
        tick();
        const int position = form().slider(sm::kProgressSlider).position();
        EXPECT_GT(position, last) << at;
        last = position;
    }
    EXPECT_EQ(label(sm::kSongTime), "01:40 | 03:20");
    EXPECT_EQ(form().slider(sm::kProgressSlider).position(), 500);
    // The lyric line of 00:01 stayed: no other stamp matched since. It is shown as the text
    // it is, never read as markup.
    EXPECT_EQ(label(sm::kLyricLabel), "<b>not bold</b>");
}

TEST_F(PlaybackViewTest, OnlyTheOperatorsMoveOfTheSliderSeeks) {
    RawClient& alice = play_song_7();
    for (int i = 1; i <= 6; ++i) {
        player_->set_position_seconds(now_stream(), i * 5.0);
        tick();
    }
    settle(alice);
    // Slider moves made by ticks as playback advances trigger no seek and send no position-moved
    // message.
    EXPECT_TRUE(player_->seeks.empty());
    EXPECT_EQ(alice.count(n::kPlayPositionMoved), 0);

    // An operator's Changed of 250 seeks to a quarter of the length, and listeners get that same
    // value.
    change(sm::kProgressSlider, 250);
    settle(alice);
    ASSERT_EQ(player_->seeks.size(), 1u);
    EXPECT_EQ(player_->seeks[0], player_->length(now_stream()) / 4);
    EXPECT_EQ(link_payload_text(alice.last(n::kPlayPositionMoved)),
              std::to_string(player_->length(now_stream()) / 4));
}

TEST_F(PlaybackViewTest, ThePauseSkipAndRandomControlsDrivePlayback) {
    RawClient& alice = play_song_7();
    click(sm::kPauseButton);
    EXPECT_EQ(form().button(sm::kPauseButton).selection(), 0);
    EXPECT_EQ(form().button(sm::kPauseButton).picture(), server_pictures::kPlay);
    EXPECT_EQ(window_->control_tip_text(sm::kPauseButton), "播放");
    click(sm::kPauseButton);
    EXPECT_EQ(form().button(sm::kPauseButton).selection(), 1);
    EXPECT_EQ(window_->control_tip_text(sm::kPauseButton), "暂停");

    click(sm::kSkipButton);
    // A skip from the window names 系统管理员 in the notice. Listeners hear one pause, one resume and
    // one skip notice.
    EXPECT_EQ(label(sm::kSkipNoticeLabel), "当前歌曲已被 系统管理员 切掉了");
    settle(alice);
    EXPECT_EQ(alice.count(n::kPauseSong), 1);
    EXPECT_EQ(alice.count(n::kResumeSong), 1);
    EXPECT_EQ(alice.count(n::kSkipNotice), 1);

    // An argument of 1 turns random play on and 0 turns it off. Each change writes its own 【系统】
    // log line.
    change(sm::kRandomSwitch, 1);
    EXPECT_TRUE(playback_->random_on());
    EXPECT_TRUE(logged("【系统】随机播放功能已打开"));
    change(sm::kRandomSwitch, 0);
    EXPECT_TRUE(logged("【系统】随机播放功能已关闭"));
    // A timed task switches random play on: the switch follows.
    playback_->set_random_on(true);
    EXPECT_TRUE(form().slide_switch(sm::kRandomSwitch).on());
}

TEST_F(PlaybackViewTest, StoppingTheServiceEmptiesTheStrip) {
    play_song_7();
    player_->set_position_seconds(now_stream(), 30);
    tick();
    // The start button toggles, so a second click stops the service.
    click(sm::kStartButton);
    EXPECT_FALSE(service_->running());
    EXPECT_EQ(label(sm::kSongName), "当前暂无播放歌曲");
    EXPECT_EQ(label(sm::kLyricLabel), "当前暂无歌词");
    EXPECT_EQ(label(sm::kSongTime), "00:00/00:00");
    EXPECT_EQ(form().slider(sm::kProgressSlider).position(), 0);
    EXPECT_FALSE(form().picture(sm::kSongPicture).has_image());
    // Stopping frees the player's stream exactly once.
    EXPECT_EQ(player_->frees, 1);
}

}  // namespace
}  // namespace quarvel

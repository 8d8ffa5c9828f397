// In-step playback in the main window: the sound switch's clicks and state, its failure box,
// the player bar the server drives and the song title handed to the desktop lyrics.
#include <gtest/gtest.h>

#include "client/forms/client_link_view.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_playback_view.h"
#include "platform/ui/message_box.h"
#include "tests/client/client_window_support.h"
#include "tests/fakes/fake_music_service.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_message.h"

namespace quarvel {
namespace {

namespace n = main_names;
namespace ln = link_name;

class ClientPlaybackWindowTest : public testing::ClientWindowTest {
  protected:
    void TearDown() override {
        // The window's hooks hold the parts too; they go with the window, before the globals.
        playback_parts_.reset();
        link_parts_.reset();
        testing::ClientWindowTest::TearDown();
    }

    ClientMainWindow& open_with_playback() {
        ClientHooks hooks;
        link_parts_ = add_client_link_hooks(hooks, globals());
        playback_parts_ = add_in_step_playback_hooks(hooks, globals(), link_parts_,
                                                     runtime::make_window_poster());
        hooks.lyrics.set_text = [this](ClientMainWindow&, const std::string& text) {
            lyric_texts_.push_back(text);
        };
        return open(std::move(hooks));
    }
    void click(std::string_view control) {
        form().raise(ui::UiEvent{.kind = ui::EventKind::Click, .control = std::string(control)});
    }
    void receive(std::string_view name, std::string_view payload) {
        link_parts_->link()->client_link_callback(
            LinkClientEvent{LinkClientEventKind::data, build_link_message(name, payload)});
    }
    int sound_switch() { return form().button(n::kSoundSwitch).selection(); }

    std::shared_ptr<ClientLinkParts> link_parts_;
    std::shared_ptr<ClientPlaybackParts> playback_parts_;
    std::vector<std::string> lyric_texts_;
};

TEST_F(ClientPlaybackWindowTest, TheSoundSwitchTurnsTheSoundOnAndOffAndShowsIt) {
    open_with_playback();
    ASSERT_NE(playback_parts_->playback(), nullptr);
    EXPECT_EQ(sound_switch(), 0);
    click(n::kSoundSwitch);
    EXPECT_EQ(sound_switch(), 1);
    EXPECT_TRUE(playback_parts_->playback()->sound_on());
    EXPECT_TRUE(boxes.empty());
    click(n::kSoundSwitch);
    EXPECT_EQ(sound_switch(), 0);
    EXPECT_FALSE(playback_parts_->playback()->sound_on());
}

TEST_F(ClientPlaybackWindowTest, NoSoundCardShowsTheWarningBoxAndTheSwitchGoesBackOff) {
    AudioOutputOptions unreachable;
    unreachable.choice = AudioOutputChoice::SoundServer;
    unreachable.server = "unix:/nonexistent/quarvel-insync-window-socket";
    globals().audio_player = std::make_unique<AudioPlayer>(unreachable);
    open_with_playback();
    click(n::kSoundSwitch);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kSoundFailureText);
    EXPECT_EQ(boxes[0].title, kSoundFailureTitle);
    EXPECT_EQ(boxes[0].icon, ui::kIconWarning);
    EXPECT_EQ(sound_switch(), 0);
}

TEST_F(ClientPlaybackWindowTest, TheServerDrivesThePlayerBarAndTheLyricsShowTheSongTitle) {
    fakes::FakeMusicService music;
    music.add_song({.id = "7", .name = "晚风", .artists = {"小林"}});
    open_with_playback();
    // After start-up, which takes the service's address from the settings.
    globals().services.music = MusicHost{"127.0.0.1", music.port()};
    ASSERT_FALSE(lyric_texts_.empty());

    receive(ln::kSongProgress, link_text_payload("123.75"));
    EXPECT_EQ(form().progress_bar(n::kProgress).position(), 123);
    receive(ln::kSongTime, link_text_payload("00:05 | 03:00"));
    EXPECT_EQ(form().label(n::kSongTime).text(), "00:05 | 03:00");

    receive(ln::kSongStarted, link_fields_payload({"小明", "7"}));
    // The window shows its welcome in the lyrics at start; the song's title follows it.
    ASSERT_TRUE(testing::pump_until([&] { return lyric_texts_.back() == "晚风 - 小林"; }));
    const auto& rows = link_parts_->chat().room().rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().kind, ChatRowKind::kCard);
    EXPECT_EQ(rows.back().song_name, "晚风");
}

}  // namespace
}  // namespace quarvel

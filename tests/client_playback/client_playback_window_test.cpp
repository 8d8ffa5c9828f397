// In-step playback in the main window: the sound switch's clicks and state, its failure box,
// the player bar the server drives and the song title handed to the desktop lyrics.
#include <gtest/gtest.h>

#include "client/forms/client_main_names.h"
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
    // The program, with a lyrics window that notes the texts it is given.
    ClientApplication& open_with_playback() {
        ClientAppOptions options;
        options.lyrics = std::make_unique<testing::RecordingLyrics>(lyrics_calls_);
        return open(std::move(options));
    }
    std::vector<std::string> lyric_texts() const {
        std::vector<std::string> texts;
        for (const std::string& call : lyrics_calls_)
            if (call.rfind("text ", 0) == 0) texts.push_back(call.substr(5));
        return texts;
    }
    void click(std::string_view control) {
        form().raise(ui::UiEvent{.kind = ui::EventKind::Click, .control = std::string(control)});
    }
    void receive(std::string_view name, std::string_view payload) {
        app().link().client_link_callback(
            LinkClientEvent{LinkClientEventKind::data, build_link_message(name, payload)});
    }
    int sound_switch() { return form().button(n::kSoundSwitch).selection(); }

    std::vector<std::string> lyrics_calls_;
};

TEST_F(ClientPlaybackWindowTest, TheSoundSwitchTurnsTheSoundOnAndOffAndShowsIt) {
    open_with_playback();
    EXPECT_EQ(sound_switch(), 0);
    click(n::kSoundSwitch);
    EXPECT_EQ(sound_switch(), 1);
    EXPECT_TRUE(app().playback().sound_on());
    EXPECT_TRUE(boxes.empty());
    click(n::kSoundSwitch);
    EXPECT_EQ(sound_switch(), 0);
    EXPECT_FALSE(app().playback().sound_on());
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
    ASSERT_FALSE(lyric_texts().empty());

    receive(ln::kSongProgress, link_text_payload("123.75"));
    EXPECT_EQ(form().progress_bar(n::kProgress).position(), 123);
    receive(ln::kSongTime, link_text_payload("00:05 | 03:00"));
    EXPECT_EQ(form().label(n::kSongTime).text(), "00:05 | 03:00");

    receive(ln::kSongStarted, link_fields_payload({"小明", "7"}));
    // The window shows its welcome in the lyrics at start; the song's title follows it.
    ASSERT_TRUE(testing::pump_until([&] { return lyric_texts().back() == "晚风 - 小林"; }));
    const auto& rows = app().chat().room().rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().kind, ChatRowKind::kCard);
    EXPECT_EQ(rows.back().song_name, "晚风");
}

}  // namespace
}  // namespace quarvel

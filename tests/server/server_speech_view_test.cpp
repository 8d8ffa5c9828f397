// The main window as the view of spoken announcements: the voice panel's decisions (saving the
// keys, the voice list, the preview), the announcement switch, the token at start-up and on
// saving, and an announcement through the window before the next song, also when the window
// closes in the middle. The fake speech and music services on 127.0.0.1, the announcer on the
// null sink with manual clocks and a scripted song player.
#include "server/forms/server_speech_view.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/media_player.h"
#include "platform/ini/ini_file.h"
#include "platform/ui/test_hooks.h"
#include "server/core/secret_box.h"
#include "server/core/voices.h"
#include "server/forms/server_link_view.h"
#include "server/forms/server_main_names.h"
#include "server/forms/server_playback_view.h"
#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/fake_speech_service.h"
#include "tests/fakes/temp_dir.h"
#include "tests/server/playback_fixture.h"
#include "tests/server/server_window_fixture.h"

namespace quarvel {
namespace {

namespace sm = server_names;
using ui::EventKind;
using Phase = SpeechAnnouncer::Phase;
using std::chrono::milliseconds;

constexpr const char* kToken = "5a4b3c2d1e0f5a4b3c2d1e0f5a4b3c2d";

class SpeechViewTest : public testing::ServerWindowFixture<testing::PlaybackFixture> {
  protected:
    void SetUp() override {
        if (!audio_testing::lame_available()) GTEST_SKIP() << "lame is needed for fixtures";
        audio_testing::ToneSpec spec;
        spec.rate = 16000;
        spec.channels = 1;
        spec.seconds = 1.5;
        mp3_ = audio_testing::read_whole_file(audio_testing::cached_tone_mp3(spec));
        ASSERT_FALSE(mp3_.empty());
        ASSERT_TRUE(speech_service_.ok());
        speech_service_.set_appkey("AK");
        speech_service_.add_key("ID", "SECRET");
        speech_service_.set_next_token(kToken);
        speech_service_.set_audio(mp3_);
        // Never the real service: also a window that reads no sys.ini speaks to the fake one.
        globals_.speech_hosts.token_base = speech_service_.base_url();
        globals_.speech_hosts.tts_base = speech_service_.base_url();
        ui::test_hooks::set_system_tray_available(false);
    }
    void TearDown() override {
        close_program();
        speech_ = nullptr;
        media_.reset();
        ui::test_hooks::set_system_tray_available(std::nullopt);
    }

    std::filesystem::path settings_file() const { return dir_.path() / "sys.ini"; }
    void write_settings(const std::string& utf8_body) {
        testing::write_bytes(settings_file(), IniFile::parse(utf8_body).serialize());
    }
    // The speech hosts of the fake service, as sys.ini names them.
    std::string host_lines() const {
        return "speech_token_host=" + speech_service_.base_url() +
               "\nspeech_tts_host=" + speech_service_.base_url() + "\n";
    }

    // The program, with the announcements' media player on a silent output of its own.
    void open() {
        // What an earlier open made goes first, in the program's order: the window closes, then
        // what it used.
        close_program();
        speech_ = nullptr;
        media_.reset();
        AudioOutputOptions output;
        output.choice = AudioOutputChoice::Null;
        output.clock = playback_clock_;
        media_ = std::make_unique<MediaPlayer>(queue_.poster(), output);
        open_window(media_.get());
        speech_ = &app_->speech();
    }

    ui::FormWindow& form() { return window_->form(); }
    void click(std::string_view control) {
        form().raise(ui::UiEvent{.kind = EventKind::Click, .control = std::string(control)});
    }
    void change(std::string_view control, int value) {
        form().raise(ui::UiEvent{
            .kind = EventKind::Changed, .control = std::string(control), .argument = value});
    }
    void flip_switch(int state) {
        form().slide_switch(sm::kAnnounceSwitch).set_on(state == 1);
        change(sm::kAnnounceSwitch, state);
    }
    void type_keys(const std::string& appkey, const std::string& id, const std::string& secret) {
        form().edit(sm::kAppkeyEdit).set_text(appkey);
        form().edit(sm::kKeyIdEdit).set_text(id);
        form().edit(sm::kKeySecretEdit).set_text(secret);
    }
    std::vector<std::string> log_lines() {
        std::vector<std::string> lines;
        std::istringstream in(form().edit(sm::kLogBox).text());
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            if (!l.empty()) lines.push_back(l);
        }
        return lines;
    }
    bool token_in() {
        return wait([this] { return !speech_->fetching_token(); });
    }
    bool hearing() {
        return wait([this] { return speech_->announcer().phase() == Phase::kPlaying; });
    }
    bool announcement_ends() {
        playback_clock_->advance(milliseconds(2000));
        return wait([this] { return !speech_->speaking(); });
    }

    fakes::FakeSpeechService speech_service_;
    std::shared_ptr<ManualClock> playback_clock_ = std::make_shared<ManualClock>();
    std::unique_ptr<MediaPlayer> media_;
    ServerSpeech* speech_ = nullptr;
    std::string mp3_;
};

// ---- The token -----------------------------------------------------------------------------

TEST_F(SpeechViewTest, TheSavedKeysFetchATokenAtStartUpWithoutHoldingTheWindow) {
    write_settings("[Wind]\n应用appkey=AK\naccessKeyId=ID\naccessKeySecret=SECRET\n" +
                   host_lines());
    open();
    EXPECT_TRUE(speech_->fetching_token());
    EXPECT_EQ(log_lines().back(), "【系统】读取配置文件完成");
    ASSERT_TRUE(token_in());
    EXPECT_EQ(log_lines().back(), "【系统】获取token成功");
    EXPECT_EQ(globals_.speech.token, kToken);
    EXPECT_EQ(speech_service_.tokens_issued(), 1);

    // Keys the service refuses: the line says so.
    close_program();
    write_settings("[Wind]\n应用appkey=AK\naccessKeyId=ID\naccessKeySecret=WRONG\n" + host_lines());
    open();
    ASSERT_TRUE(token_in());
    EXPECT_EQ(log_lines().back(), "【系统】获取token失败,请更换accessKeyId 或 accessKeySecret");
    EXPECT_EQ(globals_.speech.token, "");

    // Without an appkey nothing is asked.
    close_program();
    write_settings("[Wind]\naccessKeyId=ID\naccessKeySecret=SECRET\n" + host_lines());
    open();
    EXPECT_FALSE(speech_->fetching_token());
    EXPECT_EQ(speech_service_.tokens_issued(), 1);
}

// ---- The voice panel -----------------------------------------------------------------------

TEST_F(SpeechViewTest, SavingWantsAllThreeKeysThenWritesTheFileFetchesATokenAndClosesThePanel) {
    write_settings("[Wind]\n" + host_lines());
    open();
    form().edit(sm::kIntervalEdit).set_text("20");
    form().edit(sm::kGroupNameEdit).set_text("三楼");
    form().edit(sm::kPortEdit).set_text("9000");
    change(sm::kVoiceCombo, 13);
    window_->toggle_panel(sm::kVoicePanel);
    const std::string before = testing::read_bytes(settings_file());
    const std::size_t lines_before = log_lines().size();

    const std::tuple<std::string, std::string, std::string> incomplete[] = {
        {"", "ID", "SECRET"}, {"AK", "", "SECRET"}, {"AK", "ID", ""}, {"", "", ""}};
    for (const auto& [appkey, id, secret] : incomplete) {
        type_keys(appkey, id, secret);
        click(sm::kSaveVoiceButton);
    }
    EXPECT_EQ(testing::read_bytes(settings_file()), before) << "nothing is written";
    EXPECT_EQ(log_lines().size(), lines_before) << "and nothing is said";
    EXPECT_TRUE(form().control(sm::kVoicePanel).visible());
    EXPECT_FALSE(speech_->fetching_token());

    type_keys("AK", "ID", "SECRET");
    click(sm::kSaveVoiceButton);
    EXPECT_FALSE(form().control(sm::kVoicePanel).visible());
    EXPECT_FALSE(form().control(sm::kShade).visible());
    EXPECT_EQ(globals_.speech.appkey, "AK");
    EXPECT_EQ(globals_.speech.access_key_id, "ID");
    EXPECT_EQ(globals_.speech.access_key_secret, "SECRET");
    const std::string bytes = testing::read_bytes(settings_file());
    EXPECT_EQ(bytes.find("SECRET"), std::string::npos) << "the secret is stored protected";
    const IniFile ini = IniFile::parse(bytes);
    EXPECT_EQ(ini.value("Wind", "时间间隔"), "20");
    EXPECT_EQ(ini.value("Wind", "群名称"), "三楼");
    EXPECT_EQ(ini.value("Wind", "端口"), "9000");
    EXPECT_EQ(ini.value("Wind", "应用appkey"), "AK");
    EXPECT_EQ(ini.value("Wind", "accessKeyId"), "ID");
    EXPECT_EQ(ini.value("Wind", "声音"), "maoxiaomei");
    EXPECT_EQ(ini.value("Wind", "speech_token_host"), speech_service_.base_url());
    EXPECT_EQ(SecretBox(dir_.path() / "keys").reveal(ini.value("Wind", "accessKeySecret")).text,
              "SECRET");
    ASSERT_TRUE(token_in());
    EXPECT_EQ(globals_.speech.token, kToken);
    EXPECT_EQ(log_lines().back(), "【系统】获取token成功");
}

TEST_F(SpeechViewTest, ASettingsFileThatCouldNotBeReadIsNotReplacedBySaving) {
    // Beyond what the reader takes: unreadable at start-up.
    write_settings("[Wind]\n端口=9000\n" + host_lines());
    const std::uintmax_t small_size = std::filesystem::file_size(settings_file());
    std::filesystem::resize_file(settings_file(), kMaxIniFileBytes + 1);
    open();
    type_keys("AK", "ID", "SECRET");
    click(sm::kSaveVoiceButton);
    EXPECT_EQ(std::filesystem::file_size(settings_file()), kMaxIniFileBytes + 1);
    EXPECT_EQ(IniFile::parse(testing::file_head(settings_file(), small_size)).value("Wind", "端口"),
              "9000");
    EXPECT_EQ(log_lines().back(),
              "【系统】sys.ini 启动时无法读取，语音配置仅在本次运行中生效，未写入文件");
    EXPECT_EQ(globals_.speech.appkey, "AK") << "the keys still count for this run";
    EXPECT_TRUE(speech_->fetching_token());
    EXPECT_FALSE(form().control(sm::kVoicePanel).visible());
}

TEST_F(SpeechViewTest, EachVoiceNameSelectsItsVoiceId) {
    open();
    ui::Combo voices = form().combo(sm::kVoiceCombo);
    ASSERT_EQ(voices.item_count(), 16);
    for (int i = 0; i < voices.item_count(); ++i) {
        change(sm::kVoiceCombo, i);
        EXPECT_EQ(globals_.voice_id, kServerVoices[static_cast<std::size_t>(i)].id) << i;
    }
    EXPECT_EQ(globals_.voice_id, "xiaoxian");
    change(sm::kVoiceCombo, 13);
    EXPECT_EQ(globals_.voice_id, "maoxiaomei");
}

TEST_F(SpeechViewTest, TheAnnouncementSwitchLogsOrOpensThePanel) {
    struct Case {
        const char* name;
        int state;
        std::string saved_appkey;
        bool shade_before;
        std::string line;  // "" for none
        bool panel_after;
    };
    const Case cases[] = {
        {"on with keys", 1, "AK", false, "【系统】语音播报功能已打开", false},
        {"on without keys", 1, "", false, "", true},
        {"on without keys, a panel open", 1, "", true, "", false},
        {"off with keys", 0, "AK", false, "【系统】语音播报功能已关闭", false},
        {"off without keys", 0, "", false, "【系统】语音播报功能已关闭", false},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        globals_.speech.appkey = c.saved_appkey;
        form().control(sm::kVoicePanel).set_visible(false);
        form().control(sm::kShade).set_visible(c.shade_before);
        const std::size_t before = log_lines().size();
        flip_switch(c.state);
        const std::vector<std::string> lines = log_lines();
        if (c.line.empty()) {
            EXPECT_EQ(lines.size(), before);
        } else {
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_EQ(lines.back(), c.line);
        }
        EXPECT_EQ(form().control(sm::kVoicePanel).visible(), c.panel_after);
        if (c.panel_after) {
            EXPECT_TRUE(form().control(sm::kShade).visible());
        }
        EXPECT_EQ(form().slide_switch(sm::kAnnounceSwitch).on(), c.state == 1);
        EXPECT_EQ(speech_->announcements_on(), c.state == 1);
    }
}

TEST_F(SpeechViewTest, ThePreviewWantsTheEditsSpeaksWithTheSavedKeysAndWaitsItsTurn) {
    open();
    globals_.speech.appkey = "AK";
    globals_.speech.token = kToken;
    speech_service_.accept_token(kToken);
    change(sm::kVoiceCombo, 8);

    type_keys("AK", "", "SECRET");
    click(sm::kPreviewVoiceButton);
    EXPECT_FALSE(speech_->speaking());

    // New keys typed but not saved: the saved appkey and the current token speak.
    type_keys("NEWAPPKEY", "NEWID", "NEWSECRET");
    click(sm::kPreviewVoiceButton);
    ASSERT_TRUE(hearing());
    const fakes::FakeRequest sent = speech_service_.server().last_request();
    EXPECT_EQ(sent.query_value("appkey"), "AK");
    EXPECT_EQ(sent.query_value("token"), kToken);
    EXPECT_EQ(sent.query_value("voice"), "siqi");
    EXPECT_EQ(speech_service_.spoken_texts(), std::vector<std::string>{"这是我的声音"});
    EXPECT_FALSE(form().button(sm::kPreviewVoiceButton).enabled()) << "one at a time";

    ASSERT_TRUE(announcement_ends());
    EXPECT_TRUE(form().button(sm::kPreviewVoiceButton).enabled());
}

// ---- Announcements before songs ------------------------------------------------------------

TEST_F(SpeechViewTest, WithTheSwitchOnTheNextSongIsAnnouncedFirst) {
    write_settings("[Wind]\n应用appkey=AK\naccessKeyId=ID\naccessKeySecret=SECRET\n" +
                   host_lines());
    open();
    ASSERT_TRUE(token_in());
    click(sm::kStartButton);
    ASSERT_TRUE(service_->running());
    flip_switch(1);
    add_song("7");
    queue_song("7", "carol");
    tick();
    ASSERT_TRUE(hearing());
    EXPECT_EQ(speech_service_.spoken_texts(),
              std::vector<std::string>{"即将播放的歌曲来自carol点播的 Song 7"});
    EXPECT_TRUE(player_->played.empty());
    EXPECT_FALSE(form().button(sm::kPreviewVoiceButton).enabled());
    ASSERT_TRUE(announcement_ends());
    EXPECT_EQ(player_->played.size(), 1u);
    EXPECT_EQ(request_period(), 500);
    EXPECT_TRUE(form().button(sm::kPreviewVoiceButton).enabled());

    // Switched off, the next song starts at once.
    flip_switch(0);
    add_song("8");
    queue_song("8");
    end_song();
    tick();
    ASSERT_TRUE(started());
    EXPECT_EQ(player_->played.size(), 2u);
    EXPECT_EQ(speech_service_.spoken_texts().size(), 1u);
}

TEST_F(SpeechViewTest, StoppingTheServiceOrClosingTheWindowInTheMiddleEndsTheAnnouncement) {
    write_settings("[Wind]\n应用appkey=AK\naccessKeyId=ID\naccessKeySecret=SECRET\n" +
                   host_lines());
    for (bool close_window : {false, true}) {
        SCOPED_TRACE(close_window ? "window closed" : "service stopped");
        open();
        ASSERT_TRUE(token_in());
        click(sm::kStartButton);
        flip_switch(1);
        add_song("7");
        queue_song("7");
        tick();
        ASSERT_TRUE(hearing());
        if (close_window) {
            window_->close_main_window();
        } else {
            click(sm::kStartButton);
            ASSERT_FALSE(service_->running());
        }
        EXPECT_FALSE(speech_->speaking());
        EXPECT_NE(media_->state(), MediaPlayer::Playing);
        playback_clock_->advance(milliseconds(5000));
        tick(10000);
        EXPECT_TRUE(player_->played.empty());
        EXPECT_EQ(request_period(), 0);
        EXPECT_EQ(progress_period(), 0);
        close_program();
        speech_ = nullptr;
    }
}

}  // namespace
}  // namespace quarvel

// Start-up and close of the main window: pz.ini, the defaults, the lyrics window and the
// connection in their places, the avatars, the administrator's notice, and one client per user.
#include <gtest/gtest.h>

#include "client/forms/client_main_names.h"
#include "tests/client/client_window_support.h"
#include "tests/fakes/fake_http_server.h"
#include "tests/fakes/png_bytes.h"
#include "tests/fakes/raw_socket.h"
#include "toolkit/link/link_server.h"

namespace quarvel {
namespace {

namespace n = main_names;
using fakes::FakeHttpServer;
using fakes::FakeResponse;

// The calls the lyrics window receives, in order.
struct Recorder {
    // Filled by the RecordingLyrics the options hand to the window, in call order.
    std::vector<std::string> calls;
    ClientAppOptions options() {
        ClientAppOptions o;
        // Each call builds a new RecordingLyrics on this Recorder's calls, so a test reads r.calls
        // after opening with these options.
        o.lyrics = std::make_unique<testing::RecordingLyrics>(calls);
        return o;
    }
};

using ClientStartupTest = testing::ClientWindowTest;

// No pz.ini exists, so start-up shows the defaults and the settings panel, and the close creates
// the file.
TEST_F(ClientStartupTest, AFirstStartUsesTheDefaultsAndACloseWritesAllNineKeys) {
    Recorder r;
    open(r.options());
    EXPECT_FALSE(window().refused());
    EXPECT_EQ(form().edit(n::kServerAddress).text(), "127.0.0.1");
    EXPECT_EQ(form().edit(n::kServerPort).text(), "800");
    EXPECT_EQ(form().edit(n::kNickname).text(), "你的名字");
    EXPECT_EQ(globals().own_avatar_url, kDefaultAvatarUrl);
    EXPECT_TRUE(form().control(n::kSettingsPanel).visible());
    EXPECT_EQ(form().button(n::kAutoConnect).selection(), 0);
    EXPECT_EQ(form().combo(n::kPresetCombo).selected(), 0);
    EXPECT_EQ(form().combo(n::kFontCombo).selected(), 0);
    EXPECT_EQ(form().combo(n::kSizeCombo).selected(), 10);
    // Bold item 1 stands for lyrics_bold true; choosing item 0 below writes 假.
    EXPECT_EQ(form().combo(n::kBoldCombo).selected(), 1);
    // Size index 10 gives a 30-point font and preset 0 is applied; compare the odd-values test,
    // where index 0 gives 20 and preset 11 adds no preset call.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"create", "font 微软雅黑 30 bold", "preset 0",
                                                 "text 欢迎进入点歌客户端", "hide"}));
    EXPECT_EQ(globals().client_version, "5.1");
    EXPECT_EQ(globals().ui_font_20.size(), 84u);
    EXPECT_EQ(app().chat().row_counter(), 1);
    EXPECT_EQ(app().music().square.category(), "全部");
    EXPECT_EQ(app().music().search.page(), 0);
    // Opening alone does not create pz.ini; only the close writes it.
    EXPECT_FALSE(std::filesystem::exists(settings_file()));

    form().edit(n::kNickname).set_text("小明");
    form().button(n::kAutoConnect).set_selection(1);
    form().combo(n::kSizeCombo).set_selected(12);
    form().combo(n::kBoldCombo).set_selected(0);
    // IP and port are written unchanged, the typed nickname, selection 1 as 真, size 12 as "12",
    // and bold item 0 as 假.
    window().close_client_main_window();
    IniFile ini = IniFile::load(settings_file());
    EXPECT_EQ(ini.value("Wind", "IP"), "127.0.0.1");
    EXPECT_EQ(ini.value("Wind", "端口"), "800");
    EXPECT_EQ(ini.value("Wind", "用户名"), "小明");
    EXPECT_EQ(ini.value("Wind", "头像"), kDefaultAvatarUrl);
    EXPECT_EQ(ini.value("Wind", "开机启动"), "真");
    EXPECT_EQ(ini.value("Wind", "预设方案"), "0");
    EXPECT_EQ(ini.value("Wind", "字体选择索引"), "0");
    EXPECT_EQ(ini.value("Wind", "字体大小索引"), "12");
    EXPECT_EQ(ini.value("Wind", "字体字形"), "假");
    EXPECT_TRUE(log_lines.empty());
}

TEST_F(ClientStartupTest, AutoConnectOnConnectsDuringStartUpWithTheSavedAddress) {
    // Port 0 lets the system pick a free port, which is then written into pz.ini.
    LinkServer server(runtime::make_window_poster(), testing::loopback_link_options());
    int connections = 0;
    ASSERT_TRUE(server.start(0, [&](const LinkServerEvent& e) {
        if (e.kind == LinkServerEventKind::connected) ++connections;
    }));
    write_settings("[Wind]\r\nIP=127.0.0.1\r\n端口=" + std::to_string(server.port()) +
                   "\r\n开机启动=真\r\n");
    open();
    // The connection decides about the panel; start-up leaves it hidden.
    EXPECT_FALSE(form().control(n::kSettingsPanel).visible());
    // Runs the event loop until both the server and the client see the connection.
    ASSERT_TRUE(testing::pump_until([&] { return connections == 1 && app().link().connected(); }));
    EXPECT_FALSE(form().control(n::kSettingsPanel).visible());
    // Destroys the client while the local server still exists, rather than after it at fixture
    // teardown.
    app_.reset();
}

TEST_F(ClientStartupTest, AutoConnectThatFindsNoServerShowsThePanelAsAFailureDoes) {
    // closed_port gives a port nothing listens on, so the auto-connect attempt ends in
    // NotConnected.
    write_settings("[Wind]\r\nIP=127.0.0.1\r\n端口=" + std::to_string(testing::closed_port()) +
                   "\r\n开机启动=真\r\n");
    open();
    ASSERT_TRUE(testing::pump_until(
        [&] { return app().link().connection() == ConnectionState::NotConnected; }));
    EXPECT_TRUE(form().control(n::kSettingsPanel).visible());
}

TEST_F(ClientStartupTest, OddOrMissingValuesAreReadAsTheirRulesSay) {
    // A 1 is not true; no size index means item 0 (20), not 10; preset 11 applies nothing.
    write_settings(
        "[Wind]\r\nIP=10.0.0.1\r\n开机启动=1\r\n预设方案=11\r\n字体选择索引=1\r\n"
        "字体字形=真\r\n");
    Recorder r;
    open(r.options());
    // The 1 does not count as true, so there is no auto-connect and the panel shows.
    EXPECT_TRUE(form().control(n::kSettingsPanel).visible());
    EXPECT_EQ(form().edit(n::kNickname).text(), "");
    EXPECT_EQ(form().edit(n::kServerPort).text(), "");
    EXPECT_EQ(globals().own_avatar_url, "");
    EXPECT_EQ(r.calls, (std::vector<std::string>{"create", "font 黑体 20 bold",
                                                 "text 欢迎进入点歌客户端", "hide"}));
    EXPECT_EQ(form().combo(n::kSizeCombo).selected(), 0);
    // Preset 11 has no item, so the combo selects nothing.
    EXPECT_EQ(form().combo(n::kPresetCombo).selected(), -1);
    EXPECT_EQ(form().combo(n::kFontCombo).selected(), 1);
    window().close_client_main_window();
    // The close writes the 1 back as 假.
    EXPECT_EQ(IniFile::load(settings_file()).value("Wind", "开机启动"), "假");
}

TEST_F(ClientStartupTest, TheServiceAddressesComeFromTheSettingsAndStayInTheFile) {
    // Two usable service values and one unusable update_url, which falls back and accounts for the
    // single log line.
    write_settings(
        "[Wind]\r\nmusic_host=music.lan:3001\r\navatar_service=http://127.0.0.1:9/\r\n"
        "update_url=nonsense\r\n");
    open();
    EXPECT_EQ(globals().services.music.base_url(), "http://music.lan:3001");
    EXPECT_EQ(globals().services.avatar_service, "http://127.0.0.1:9");
    EXPECT_EQ(globals().services.update_url, kDefaultClientUpdateUrl);
    EXPECT_EQ(log_lines.size(), 1u);
    window().close_client_main_window();
    // The close keeps music_host even though the window does not write it.
    EXPECT_EQ(IniFile::load(settings_file()).value("Wind", "music_host"), "music.lan:3001");
}

TEST_F(ClientStartupTest, TheOwnAvatarIsFetchedWithoutHoldingTheWindow) {
    FakeHttpServer server;
    FakeResponse slow = FakeResponse::bytes(testing::png_bytes(60, 60, Qt::darkCyan), "image/png");
    // A 300 ms delay keeps the answer from arriving before the window is checked.
    slow.delay = std::chrono::milliseconds(300);
    server.serve("/me.png", slow);
    write_settings("[Wind]\r\n头像=" + server.url("/me.png") + "\r\n");
    open();
    ui::Picture avatar = form().picture(n::kAvatar);
    EXPECT_FALSE(avatar.has_image());  // the window is there before the answer
    ASSERT_TRUE(testing::pump_until([&] { return avatar.has_image(); }));
    // The avatar is fetched exactly once.
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(ClientStartupTest, AnAvatarThatCannotBeReadLeavesThePlaceholder) {
    FakeHttpServer server;
    server.serve("/me.png", FakeResponse::text("not a picture"));
    write_settings("[Wind]\r\n头像=" + server.url("/me.png") + "\r\n");
    open();
    ASSERT_TRUE(testing::pump_until([&] { return server.request_count() == 1; }));
    // A predicate that never holds pumps a further 100 ms, giving a late decode time to land
    // before the check.
    testing::pump_until([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(form().picture(n::kAvatar).has_image());
    // The placeholder stays: no image was set, yet the picture is not empty.
    EXPECT_FALSE(form().picture(n::kAvatar).picture().empty());
}

TEST_F(ClientStartupTest, TheAdministratorsNoticeBecomesABubbleWithItsAvatar) {
    FakeHttpServer server;
    const std::string picture = testing::png_bytes(34, 34, Qt::darkCyan);
    server.serve("/admin.png", FakeResponse::bytes(picture, "image/png"));
    // The version this client is: no update window, only the administrator's values.
    server.serve("/update.txt",
                 FakeResponse::bytes(testing::update_file({.version = "5.1",
                                                           .admin_avatar = server.url("/admin.png"),
                                                           .admin_notice = "欢迎大家"}),
                                     "text/plain"));
    write_settings("[Wind]\r\nupdate_url=" + server.url("/update.txt") + "\r\n");
    ClientAppOptions options;
    options.update = testing::update_options(dir_.path());
    open(std::move(options));
    // bubbles(picture) finds the bubbles that carry these picture bytes.
    ASSERT_TRUE(testing::pump_until([&] { return !bubbles(picture).empty(); }));
    EXPECT_EQ(bubbles(picture), (std::vector<std::string>{"管理员小王|欢迎大家|avatar"}));
}

TEST_F(ClientStartupTest, AFailedWriteOfTheSettingsIsLogged) {
    std::filesystem::create_directory(dir_.path() / "run");
    ClientAppOptions options;
    options.window.settings_file = dir_.path() / "run" / "pz.ini";
    options.window.lock_file = lock_file();
    options.window.log = [this](const std::string& line) { log_lines.push_back(line); };
    // Built by hand instead of open() so the settings path can point into the run folder; lock
    // file and log must then be set here too.
    app_ = std::make_unique<ClientApplication>(*globals_, std::move(options));
    app_->start();
    // The folder turns into a file before the close: the write cannot succeed.
    std::filesystem::remove_all(dir_.path() / "run");
    testing::write_bytes(dir_.path() / "run", "x");
    window().close_client_main_window();
    // The close logs exactly one line, naming pz.ini.
    ASSERT_EQ(log_lines.size(), 1u);
    EXPECT_NE(log_lines[0].find("pz.ini"), std::string::npos);
}

TEST_F(ClientStartupTest, ASettingsFileTooLargeToReadIsSaidAndLeftAsItWas) {
    // A valid [Wind] and then junk, 50 MB in all.
    write_settings("[Wind]\r\nIP=192.168.0.8\r\n用户名=小明\r\nmusic_host=m.lan\r\n");
    // 50 << 20 bytes, past the size the reader accepts; the first 64 bytes are kept to compare
    // after the close.
    std::filesystem::resize_file(settings_file(), std::size_t{50} << 20);
    const std::string head = testing::file_head(settings_file(), 64);
    open();
    ASSERT_EQ(log_lines.size(), 1u);
    EXPECT_NE(log_lines[0].find(settings_file().string()), std::string::npos) << log_lines[0];
    EXPECT_NE(log_lines[0].find("超过上限"), std::string::npos) << log_lines[0];
    // The window holds a first start's values, and shows the panel.
    EXPECT_EQ(form().edit(n::kServerAddress).text(), "127.0.0.1");
    EXPECT_TRUE(form().control(n::kSettingsPanel).visible());
    // A value typed while the file is unreadable must not reach the file at close.
    form().edit(n::kNickname).set_text("typed meanwhile");
    window().close_client_main_window();
    EXPECT_EQ(std::filesystem::file_size(settings_file()), std::size_t{50} << 20);
    EXPECT_EQ(testing::file_head(settings_file(), 64), head);
}

TEST_F(ClientStartupTest, AStartRemovesWhatAStoppedWriteOfItsSettingsLeft) {
    write_settings("[Wind]\r\n用户名=小明\r\n");
    // A leftover from a stopped write of pz.ini: removed at start and logged once.
    testing::write_bytes(dir_.path() / ".pz.ini.k3J9aQ", "[Wind]\r\nIP=");
    // A longer name with the same start is kept.
    testing::write_bytes(dir_.path() / ".pz.ini.k3J9aQ.mine", "kept");
    open();
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / ".pz.ini.k3J9aQ"));
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / ".pz.ini.k3J9aQ.mine"));
    ASSERT_EQ(log_lines.size(), 1u);
    EXPECT_NE(log_lines[0].find(".pz.ini.k3J9aQ"), std::string::npos);
    // The real pz.ini is still read after the cleanup.
    EXPECT_EQ(form().edit(n::kNickname).text(), "小明");
}

TEST_F(ClientStartupTest, ASecondClientShowsTheBoxEndsAndLeavesTheSettingsAlone) {
    write_settings("[Wind]\r\n用户名=第一个\r\n");
    // The first client may be writing its settings right now.
    testing::write_bytes(dir_.path() / ".pz.ini.k3J9aQ", "[Wind]\r\n");
    std::string before = testing::read_bytes(settings_file());
    InstanceLock first;
    // Holding the lock here makes the client opened next the second one.
    ASSERT_EQ(first.acquire(lock_file()), InstanceLock::Result::kAcquired);
    Recorder r;
    open(r.options());
    EXPECT_TRUE(window().refused());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "客户端已打开！请勿重复打开！");
    EXPECT_EQ(boxes[0].title, "信息：");
    // The refusal comes before any other start-up step, so the lyrics window is never created.
    EXPECT_TRUE(r.calls.empty());  // nothing else of the start-up ran
    EXPECT_FALSE(form().visible());
    // Tearing the client down before the checks makes any write at destruction show in the
    // comparison below.
    app_.reset();
    EXPECT_EQ(testing::read_bytes(settings_file()), before);
    // The refused start also skips the cleanup of temporaries, which may belong to the first
    // client's write.
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / ".pz.ini.k3J9aQ"));
}

}  // namespace
}  // namespace quarvel

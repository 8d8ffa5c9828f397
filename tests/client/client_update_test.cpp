// The client's update check at start-up against a local update host named in pz.ini: which files
// open the update window, the administrator's values and bubble, the window's progress over the
// manual clocks, and the client's end after a download through its normal close.
#include "client/forms/client_update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text/text_encoding.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_pictures.h"
#include "platform/runtime/window_poster.h"
#include "platform/ui/stop_request.h"
#include "tests/client/client_window_support.h"
#include "tests/fakes/fake_http_server.h"
#include "tests/fakes/modal_loop.h"
#include "tests/fakes/png_bytes.h"
#include "toolkit/link/link_server.h"
#include "toolkit/update/update_window_form.h"

namespace quarvel {
namespace {

namespace n = main_names;
namespace c = update_controls;
using fakes::FakeHttpServer;
using fakes::FakeResponse;
using ui::EventKind;
using ui::test_hooks::advance_clocks;

// The update file's path on the fake host: pz.ini's update_url points here, and file_reads()
// counts only requests for it.
constexpr const char* kFilePath = "/gengxin/khdgx.txt";
// The path the new program is served at; tests put its URL in the file's address so the download
// also goes to the fake host.
constexpr const char* kProgramPath = "/QuarvelClient.exe";

// Each test's start() runs the client with a run_window that stands in for the update window's
// modal loop: it counts the window, runs the test's in_window_, then closes the form if the test
// left it open, so start() can return and start-up go on.
class ClientUpdateTest : public testing::ClientWindowTest {
  protected:
    // The avatar is served before any test runs so a bubble's avatar read can succeed, and the
    // default pz.ini already points at the update file; tests that need other settings write
    // pz.ini again.
    void SetUp() override {
        ClientWindowTest::SetUp();
        host_.serve("/admin.png", FakeResponse::bytes(avatar_, "image/png"));
        write_update_url(host_.url(kFilePath));
    }
    // The app and the room are released before the base class's TearDown runs.
    void TearDown() override {
        app_.reset();
        room_.reset();
        ClientWindowTest::TearDown();
    }

    // Writes pz.ini in CRLF lines under [Wind] with auto-start 假, so no connection is tried;
    // `more` is appended after update_url as is and must carry its own CRLF.
    void write_update_url(const std::string& url, const std::string& more = "") {
        write_settings("[Wind]\r\n用户名=小明\r\n开机启动=假\r\nupdate_url=" + url + "\r\n" + more);
    }
    // Builds the update file from the given values and serves it at kFilePath, replacing any
    // earlier answer there.
    void serve_file(const testing::UpdateFileValues& values) {
        host_.serve(kFilePath, FakeResponse::bytes(testing::update_file(values), "text/plain"));
    }
    // The address of the avatar served in SetUp, which the globals are compared against.
    std::string admin_avatar_url() const { return host_.url("/admin.png"); }
    // The name the download should be written under in the test directory, e.g. version 5.2 gives
    // QuarvelClientV5.2.exe, which target_file() is checked against.
    std::filesystem::path new_program(const std::string& version = "5.2") const {
        return dir_.path() / ("QuarvelClientV" + version + ".exe");
    }

    // Starts the program with its update check, as client_main does.
    ClientMainWindow& start(int timeout_ms = kClientUpdateCheckTimeoutMs) {
        // The update options point at the test directory; only the check's timeout can be changed
        // per start.
        ClientUpdateOptions update = testing::update_options(dir_.path());
        update.check_timeout_ms = timeout_ms;
        update.run_window = [this](ClientUpdateWindow& w) {
            ++windows_;
            if (in_window_) in_window_(w);
            if (!w.form().closed()) w.form().close();
        };
        ClientAppOptions options;
        options.update = std::move(update);
        return open(std::move(options)).window();
    }
    // Dereferences app().update() with no check, so it is only used after start().
    ClientUpdate& update() { return *app().update(); }
    // A later start of the program: fresh globals, nothing of the last run left.
    void restart_program() {
        // The app goes before the globals are freed and made again; the counters, boxes and the
        // host's request log are cleared so each case of a loop counts only its own run.
        app_.reset();
        free_client_globals(globals_);
        globals_ = create_client_globals(runtime::make_window_poster());
        windows_ = 0;
        boxes.clear();
        host_.clear_requests();
    }
    // The chat's bubbles: the administrator's notice, with its avatar or none.
    std::vector<std::string> bubbles() { return ClientWindowTest::bubbles(avatar_); }
    // pz.ini of a start with auto-connect on, its server a room of the test's that counts the
    // listeners who connect.
    void write_auto_connect_settings() {
        // Port 0 lets the room take any free port; room_->port() is then written into pz.ini.
        room_ = std::make_unique<LinkServer>(runtime::make_window_poster(),
                                             testing::loopback_link_options());
        // ASSERT_TRUE in a void helper only returns from the helper, so a failed start fails the
        // test but does not stop it.
        ASSERT_TRUE(room_->start(0, [this](const LinkServerEvent& e) {
            if (e.kind == LinkServerEventKind::connected) ++connections_;
        }));
        write_settings(
            "[Wind]\r\n用户名=小明\r\nIP=127.0.0.1\r\n端口=" + std::to_string(room_->port()) +
            "\r\n开机启动=真\r\nupdate_url=" + host_.url(kFilePath) + "\r\n");
    }

    // E.g. a start that reads the update file and then the avatar gives 1, not 2.
    std::size_t file_reads() const {
        std::size_t count = 0;
        for (const auto& r : host_.requests()) count += r.path == kFilePath ? 1 : 0;
        return count;
    }
    // Returns what pump_until returns, so false means the phase was still kRunning when the wait
    // gave up.
    bool run_download() {
        return testing::pump_until(
            [this] { return update().state().phase() != UpdatePhase::kRunning; });
    }
    // Gives fetches that might still come the time to arrive.
    static void settle() {
        // The predicate is never true, so this always waits the full 150 ms and its result is
        // dropped.
        testing::pump_until([] { return false; }, std::chrono::milliseconds(150));
    }
    // Raises a Click event naming the control, the same event a user's click gives.
    static void click(ui::FormWindow& f, std::string_view control) {
        f.raise({.kind = EventKind::Click, .control = std::string(control)});
    }

    FakeHttpServer host_;
    // A 40×40 PNG served as the administrator's avatar; bubbles() is given it to tell a bubble
    // with this avatar ("avatar") from one without ("none").
    std::string avatar_ = testing::png_bytes(40, 40, Qt::darkMagenta);
    // Set per test; runs inside run_window while start-up is held by the window.
    std::function<void(ClientUpdateWindow&)> in_window_;
    int windows_ = 0;
    std::unique_ptr<LinkServer> room_;
    // Counted by the room's event callback on each connected event.
    int connections_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The check

TEST_F(ClientUpdateTest, TheVersionDecidesTheWindowAndWhetherTheAdministratorIsTaken) {
    // window: whether the update window is expected; admin: whether the file's administrator
    // values are taken into the globals.
    struct Case {
        const char* name;
        std::string version;
        bool window;
        bool admin;
    };
    // The "same" case shows the running version is 5.1; "5.10" counts as the same number, "beta"
    // reads as 0, an older file drops the administrator values while an empty version keeps them,
    // and "9/../x" is newer, so the window opens even though it cannot name a file.
    const Case cases[] = {
        {"newer", "5.2", true, true},
        {"same", "5.1", false, true},
        {"same number written longer", "5.10", false, true},
        {"older", "5.0", false, false},
        {"no version", "", false, true},
        {"no number: reads as 0, older", "beta", false, false},
        {"newer but no file name", "9/../x", true, true},
    };
    for (const Case& cc : cases) {
        SCOPED_TRACE(cc.name);
        // Each case starts from fresh globals and zeroed counters, so windows_ and file_reads()
        // are per case.
        restart_program();
        serve_file({.version = cc.version, .admin_avatar = admin_avatar_url()});
        start();
        EXPECT_EQ(windows_, cc.window ? 1 : 0);
        // The window shows the file the check read: it is read once, window or not.
        EXPECT_EQ(file_reads(), 1u);
        EXPECT_EQ(globals().admin_name, cc.admin ? "管理员小王" : "");
        EXPECT_EQ(globals().admin_avatar_url, cc.admin ? admin_avatar_url() : "");
        EXPECT_EQ(globals().admin_notice, cc.admin ? "周五晚八点开歌会" : "");
        // With an administrator, wait for the bubble; without one, wait a fixed time so a bubble
        // posted in error has the chance to show.
        if (cc.admin) {
            ASSERT_TRUE(testing::pump_until([this] { return !bubbles().empty(); }));
        } else {
            settle();
        }
        settle();  // one bubble, never a second
        EXPECT_EQ(bubbles(), cc.admin
                                 ? std::vector<std::string>{"管理员小王|周五晚八点开歌会|avatar"}
                                 : std::vector<std::string>{});
        // Start-up went on as usual either way.
        EXPECT_FALSE(form().closed());
        EXPECT_EQ(form().edit(n::kNickname).text(), "小明");
        // No message box came up during start-up in any case.
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(ClientUpdateTest, AFileWithoutAnAdministratorNameAddsNoBubble) {
    // An empty administrator name with the avatar address still given.
    serve_file({.version = "5.1", .admin_avatar = admin_avatar_url(), .admin_name = ""});
    start();
    settle();
    EXPECT_EQ(globals().admin_name, "");
    // The avatar address is still kept: the now-playing cards use it.
    EXPECT_EQ(globals().admin_avatar_url, admin_avatar_url());
    EXPECT_TRUE(bubbles().empty());
    EXPECT_EQ(host_.request_count(), 1u);  // no avatar read for a bubble that is not there
}

TEST_F(ClientUpdateTest, AnAdministratorAvatarThatCannotBeReadStillGivesTheBubble) {
    // An address the host serves nothing at, so the avatar read fails.
    serve_file({.version = "5.1", .admin_avatar = host_.url("/missing.png")});
    start();
    ASSERT_TRUE(testing::pump_until([this] { return !bubbles().empty(); }));
    // "none" marks a bubble shown without an image.
    EXPECT_EQ(bubbles(), (std::vector<std::string>{"管理员小王|周五晚八点开歌会|none"}));
}

TEST_F(ClientUpdateTest, AFileWithoutItsMarkersGivesNothing) {
    // GBK text with version and administrator pairs split by </P> but without the markers
    // update_file writes: neither the window nor the administrator values follow.
    host_.serve(kFilePath, FakeResponse::bytes(utf8_to_gbk("最新版本=5.2</P>管理员=小王</P>")));
    start();
    settle();
    EXPECT_EQ(windows_, 0);
    EXPECT_EQ(globals().admin_name, "");
    EXPECT_TRUE(bubbles().empty());
}

TEST_F(ClientUpdateTest, AnUnreachableUpdateHostShowsNothingAndStartUpGoesOn) {
    // The address is taken while this server listens and then stopped, so connecting to it fails
    // at once.
    FakeHttpServer gone;
    std::string url = gone.url(kFilePath);
    gone.stop();  // nothing listens there now
    write_update_url(url);
    start();
    settle();
    EXPECT_EQ(windows_, 0);
    EXPECT_EQ(globals().admin_name, "");
    EXPECT_EQ(globals().admin_avatar_url, "");
    EXPECT_TRUE(bubbles().empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(form().closed());
    // The settings panel shows, as after any start-up.
    EXPECT_TRUE(form().control(n::kSettingsPanel).visible());
}

TEST_F(ClientUpdateTest, AnUpdateHostThatDoesNotAnswerHoldsStartUpOnlyForTheTimeOut) {
    // Its answer would come only after 60 s.
    FakeResponse silent = FakeResponse::bytes(testing::update_file({.version = "5.2"}));
    silent.delay = std::chrono::seconds(60);
    host_.serve(kFilePath, silent);
    const auto before = std::chrono::steady_clock::now();
    // The check's timeout is cut to 300 ms for this start.
    start(/*timeout_ms=*/300);
    const auto waited = std::chrono::steady_clock::now() - before;
    // The answer would have come after a minute: start-up went on without it.
    EXPECT_LT(waited, std::chrono::seconds(30));
    EXPECT_EQ(windows_, 0);
    EXPECT_EQ(globals().admin_name, "");
    EXPECT_FALSE(form().closed());
}

// ---------------------------------------------------------------------------------------------
// The window

TEST_F(ClientUpdateTest, TheWindowShowsTheNewVersionItsNotesAndTheClientsPicture) {
    // The spaces around the address are kept: state().update_address is compared with them below.
    serve_file({.version = "5.2", .address = " http://127.0.0.1:1/new.exe "});
    in_window_ = [this](ClientUpdateWindow& w) {
        ui::FormWindow& f = w.form();
        EXPECT_EQ(f.geometry().width, 318);
        EXPECT_EQ(f.geometry().height, 378);
        // In the client's own dark look, its texts light on it.
        EXPECT_EQ(f.theme(), ui::Theme::Dark);
        EXPECT_EQ(f.label(c::kTitle).text_colour(), 0xffd2d3d3u);
        EXPECT_EQ(f.label(c::kProgressText).text_colour(), 0xff878787u);
        EXPECT_EQ(f.label(c::kVersion).text(), "V5.2");
        // The notes keep their CRLF line ends.
        EXPECT_EQ(f.edit(c::kNotes).text(), "新增聊天表情\r\n修复歌词闪烁\r\n更快连接\r\n");
        EXPECT_EQ(f.label(c::kProgressText).text(), "准备下载最新版本");
        EXPECT_EQ(update().state().latest_version, "5.2");
        EXPECT_EQ(update().state().update_address, " http://127.0.0.1:1/new.exe ");
        EXPECT_EQ(update().state().target_file(), new_program());
        // state().window() points at the window while it is shown.
        EXPECT_EQ(update().state().window(), &w);
        // Start-up is held: the settings are not read yet.
        EXPECT_EQ(form().edit(n::kNickname).text(), "");
        // Postpone closes the window; after it the phase is kIdle and start-up goes on.
        click(f, c::kPostpone);
        EXPECT_TRUE(f.closed());
    };
    start();
    EXPECT_EQ(windows_, 1);
    EXPECT_EQ(update().state().phase(), UpdatePhase::kIdle);
    EXPECT_FALSE(form().closed());
    EXPECT_EQ(form().edit(n::kNickname).text(), "小明");
}

TEST_F(ClientUpdateTest, TheClockCountsTheDownloadUpAndTheClientEndsOnceItIsComplete) {
    // 3000 bytes in 500-byte pieces 250 ms apart: six pieces over about 1.5 s, long enough to
    // catch the bar part way.
    const std::string program(3000, 'C');
    FakeResponse slow = FakeResponse::bytes(program);
    slow.piece_size = 500;
    slow.piece_pause = std::chrono::milliseconds(250);
    serve_file({.version = "5.2", .address = host_.url(kProgramPath)});
    host_.serve(kProgramPath, slow);
    std::string text_at_box;
    int bar_at_box = -1;
    in_window_ = [&](ClientUpdateWindow& w) {
        ui::FormWindow& f = w.form();
        // Advancing the clocks before Start leaves the text and the bar as they were.
        advance_clocks(1000);
        EXPECT_EQ(f.label(c::kProgressText).text(), "准备下载最新版本");
        EXPECT_EQ(f.progress_bar(c::kProgressBar).position(), 0);

        // Start swaps both buttons for the bar and the hint.
        click(f, c::kStart);
        EXPECT_TRUE(f.progress_bar(c::kProgressBar).visible());
        EXPECT_TRUE(f.label(c::kHint).visible());
        EXPECT_FALSE(f.button(c::kStart).visible());
        EXPECT_FALSE(f.button(c::kPostpone).visible());
        // Waits for the first bytes; the ASSERT_LT then checks the download is still partial
        // before the bar is read.
        ASSERT_TRUE(testing::pump_until([this] {
            return update().state().total_length() > 0 && update().state().done_length() > 0;
        }));
        ASSERT_LT(update().state().done_length(), 3000);
        // The bar is read only after the manual clocks advance; the text follows it, e.g. a bar of
        // 33 gives "已完成：33%".
        advance_clocks(1000);
        const int bar = f.progress_bar(c::kProgressBar).position();
        EXPECT_GT(bar, 0);
        EXPECT_LT(bar, 100);
        EXPECT_EQ(f.label(c::kProgressText).text(), "已完成：" + std::to_string(bar) + "%");

        // This hook records the completion box and keeps the text and bar at that moment, to prove
        // 100% was shown before the box; returning 1 confirms the box.
        ui::test_hooks::set_message_box_hook([&](const ui::test_hooks::MessageBoxCall& call) {
            boxes.push_back(call);
            EXPECT_EQ(call.owner, &f);
            text_at_box = f.label(c::kProgressText).text();
            bar_at_box = f.progress_bar(c::kProgressBar).position();
            return 1;
        });
        const bool ended = run_download();
        // The recording-only hook goes back in, so no later box is checked against this window's
        // form.
        ui::test_hooks::set_message_box_hook([this](const ui::test_hooks::MessageBoxCall& call) {
            boxes.push_back(call);
            return 1;
        });
        ASSERT_TRUE(ended);
        EXPECT_TRUE(f.closed());  // the box was confirmed: the window went
        // The end waits: start-up is still held by this window.
        EXPECT_TRUE(update().end_pending());
    };
    ClientMainWindow& w = start();
    // Exactly one box, the completion notice, came in the whole run.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "更新完成");
    EXPECT_EQ(text_at_box, "已完成：100%");
    EXPECT_EQ(bar_at_box, 100);

    // The file is there under its name, whole, and not made executable.
    EXPECT_EQ(testing::read_bytes(new_program()), program);
    auto perms = std::filesystem::status(new_program()).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
    // No temporary name is left beside it.
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "pz.ini" || name == "lock" || name == "QuarvelClientV5.2.exe") << name;
    }

    // The normal close ran once the settings were read: they are written back, not emptied.
    EXPECT_TRUE(w.form().closed());
    // Once start-up went on, the waiting end ran and is no longer pending.
    EXPECT_FALSE(update().end_pending());
    IniFile ini = IniFile::load(settings_file());
    EXPECT_EQ(ini.value("Wind", "用户名"), "小明");
    EXPECT_EQ(ini.value("Wind", "update_url"), host_.url(kFilePath));
}

// ---------------------------------------------------------------------------------------------
// The program's end

TEST_F(ClientUpdateTest, ADownloadLeftRunningEndsTheClientThroughItsNormalClose) {
    // Three pieces of 1000 bytes, 100 ms apart, so the download outlasts the window.
    FakeResponse slow = FakeResponse::bytes(std::string(3000, 'C'));
    slow.piece_size = 1000;
    slow.piece_pause = std::chrono::milliseconds(100);
    serve_file({.version = "5.2", .address = host_.url(kProgramPath)});
    host_.serve(kProgramPath, slow);
    in_window_ = [](ClientUpdateWindow& w) {
        // Start, then close: the download is left to run with no window.
        click(w.form(), c::kStart);
        click(w.form(), c::kClose);  // the download goes on without the window
    };
    ClientMainWindow& w = start();
    // With no window left to hold it, start-up finished and the main window stays open.
    EXPECT_FALSE(w.form().closed());
    EXPECT_FALSE(update().end_pending());

    // The listener connects and renames himself while the download runs.
    LinkServer room(runtime::make_window_poster(), testing::loopback_link_options());
    ASSERT_TRUE(room.start(0, [](const LinkServerEvent&) {}));
    ASSERT_TRUE(
        globals().link_client->connect(room.port(), "127.0.0.1", [](const LinkClientEvent&) {}));
    // The nickname changes after start-up; the close writes this new one, not the one read at
    // start.
    form().edit(n::kNickname).set_text("小红");

    ASSERT_TRUE(run_download());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "更新完成");
    // The update window is gone, so the box is owned by the main window.
    EXPECT_EQ(boxes[0].owner, &w.form());  // over the main window, in its look
    EXPECT_TRUE(w.form().closed());
    EXPECT_FALSE(globals().link_client->is_connected());
    EXPECT_EQ(IniFile::load(settings_file()).value("Wind", "用户名"), "小红");
    EXPECT_EQ(testing::read_bytes(new_program()), std::string(3000, 'C'));
}

TEST_F(ClientUpdateTest, AnEndDuringStartUpSkipsTheAutomaticConnection) {
    // Auto-connect is on, and the room counts each listener who connects.
    write_auto_connect_settings();
    serve_file({.version = "5.2", .address = host_.url(kProgramPath)});
    // A three-byte body, so the download ends inside the window, before start-up reaches its
    // connection.
    host_.serve(kProgramPath, FakeResponse::bytes("new"));
    in_window_ = [this](ClientUpdateWindow& w) {
        click(w.form(), c::kStart);
        ASSERT_TRUE(run_download());
    };
    ClientMainWindow& w = start();
    // Gives a connection that should not come the time to show up in connections_.
    settle();
    EXPECT_EQ(connections_, 0);
    EXPECT_EQ(app().link().connection(), ConnectionState::NotConnected);
    EXPECT_TRUE(w.form().closed());
    // Only this run skipped the connection: the auto-start setting itself is kept and written
    // back.
    EXPECT_EQ(IniFile::load(settings_file()).value("Wind", "开机启动"), "真");

    // Without an update to end for, the same start connects.
    restart_program();
    // The same pz.ini, but version 5.1 opens no window, so the auto-connect runs.
    serve_file({.version = "5.1"});
    start();
    ASSERT_TRUE(testing::pump_until([this] { return connections_ == 1; }));
    settle();
    EXPECT_EQ(connections_, 1);
}

TEST_F(ClientUpdateTest, AStopWhileTheUpdateWindowDownloadsEndsTheClientThroughItsNormalClose) {
    write_auto_connect_settings();
    // 100 pieces of 1000 bytes 500 ms apart, about 50 s, so the download still runs when the stop
    // comes.
    FakeResponse slow = FakeResponse::bytes(std::string(100'000, 'C'));
    slow.piece_size = 1000;
    slow.piece_pause = std::chrono::milliseconds(500);
    serve_file({.version = "5.2", .address = host_.url(kProgramPath)});
    host_.serve(kProgramPath, slow);
    // The program's stop watch, as client_main has it.
    ui::StopWatch stop_watch([this] { app().end_program(); });
    bool stopped = false;
    in_window_ = [&](ClientUpdateWindow& w) {
        click(w.form(), c::kStart);
        ASSERT_TRUE(testing::pump_until([&] { return update().state().done_length() > 0; }));
        // One partial file exists while the download runs.
        EXPECT_EQ(testing::partial_files(dir_.path()), 1);
        // TERM once the window's loop runs.
        stopped = testing::stop_during([&] { w.show_modal(); }, [&] { w.form().close(); });
    };
    ClientMainWindow& w = start();
    EXPECT_TRUE(stopped);
    // Start-up went to its end and the window closed the usual way: no connection, pz.ini
    // written back with what it read.
    settle();
    EXPECT_EQ(connections_, 0);
    EXPECT_EQ(app().link().connection(), ConnectionState::NotConnected);
    EXPECT_TRUE(w.form().closed());
    const IniFile settings = IniFile::load(settings_file());
    EXPECT_EQ(settings.value("Wind", "用户名"), "小明");
    // This value is not in the pz.ini the test wrote, so finding it proves the close ran.
    EXPECT_EQ(settings.value("Wind", "字体大小索引"), "0");  // written by the close
    EXPECT_TRUE(boxes.empty());
    // The program's end stops the download, and its partial file goes with it.
    app_.reset();
    EXPECT_EQ(testing::partial_files(dir_.path()), 0);
    EXPECT_FALSE(std::filesystem::exists(new_program()));
}

// ---------------------------------------------------------------------------------------------
// Failures

TEST_F(ClientUpdateTest, AFailedDownloadIsShownAndNeverTakenForSuccess) {
    struct Case {
        const char* name;
        FakeResponse answer;
        std::string text;
    };
    // The raw answer promises 3000 bytes but carries only 1000.
    FakeResponse cut = FakeResponse::bytes(std::string(3000, 'C'));
    cut.raw = "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n" + std::string(1000, 'C');
    const Case cases[] = {
        {"not found", FakeResponse::status_only(404), "下载失败：服务器返回404"},
        {"cut short", cut, "下载失败：文件不完整"},
    };
    for (const Case& cc : cases) {
        SCOPED_TRACE(cc.name);
        restart_program();
        serve_file({.version = "5.2", .address = host_.url(kProgramPath)});
        host_.serve(kProgramPath, cc.answer);
        // cc is captured by reference; the lambda runs only within start() of this same iteration.
        in_window_ = [&](ClientUpdateWindow& w) {
            click(w.form(), c::kStart);
            ASSERT_TRUE(run_download());
            advance_clocks(1000);  // the clock leaves the failure on show
            EXPECT_EQ(w.form().label(c::kProgressText).text(), cc.text);
            // Start shows again, so a new download can be tried from the open window.
            EXPECT_TRUE(w.form().button(c::kStart).visible());
            EXPECT_FALSE(w.form().closed());
        };
        start();
        EXPECT_TRUE(boxes.empty());
        EXPECT_FALSE(form().closed());
        EXPECT_FALSE(update().end_pending());
        // A failed download leaves no program file under the target name.
        EXPECT_FALSE(std::filesystem::exists(new_program()));
    }
}

TEST_F(ClientUpdateTest, AFailureAfterTheWindowClosedBecomesANotice) {
    // The 500 comes after 50 ms, so Postpone has closed the window before the failure arrives.
    FakeResponse late = FakeResponse::status_only(500);
    late.delay = std::chrono::milliseconds(50);
    serve_file({.version = "5.2", .address = host_.url(kProgramPath)});
    host_.serve(kProgramPath, late);
    in_window_ = [](ClientUpdateWindow& w) {
        click(w.form(), c::kStart);
        click(w.form(), c::kPostpone);
    };
    start();
    ASSERT_TRUE(run_download());
    std::vector<std::string> notices;
    // Notices are controls whose names start with the notice template name and "#"; rfind at 0 is
    // a starts-with test.
    for (const std::string& name : form().control_names()) {
        if (name.rfind(std::string(n::kNoticeTemplate) + "#", 0) == 0)
            notices.push_back(form().control(name).text());
    }
    EXPECT_EQ(notices, std::vector<std::string>{"更新下载失败：服务器返回500"});
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(form().closed());
}

TEST_F(ClientUpdateTest, AVersionThatCannotNameAFileDownloadsNothing) {
    // A version holding path parts: the window shows it as given, but it cannot name the target
    // file.
    serve_file({.version = "5.2/../../x", .address = host_.url(kProgramPath)});
    host_.serve(kProgramPath, FakeResponse::bytes("x"));
    in_window_ = [this](ClientUpdateWindow& w) {
        EXPECT_EQ(w.form().label(c::kVersion).text(), "V5.2/../../x");
        click(w.form(), c::kStart);
        EXPECT_EQ(w.form().label(c::kProgressText).text(), "下载失败：版本号无效");
        EXPECT_EQ(update().state().phase(), UpdatePhase::kFailed);
    };
    start();
    settle();
    EXPECT_EQ(windows_, 1);
    // No request ever went to the program's path.
    for (const auto& r : host_.requests()) EXPECT_NE(r.path, kProgramPath);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace quarvel

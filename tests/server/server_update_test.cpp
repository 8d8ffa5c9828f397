// The server's update check at start-up, its update window and the program's end after a
// download, against a local update host named in sys.ini.
#include "server/forms/server_update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/text/text_encoding.h"
#include "platform/ini/ini_file.h"
#include "platform/ui/stop_request.h"
#include "platform/ui/test_hooks.h"
#include "server/forms/server_main_names.h"
#include "server/forms/server_main_window.h"
#include "tests/fakes/fake_http_server.h"
#include "tests/fakes/modal_loop.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/window_queue.h"
#include "toolkit/update/update_window_form.h"

namespace quarvel {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeResponse;
using ui::EventKind;
namespace c = update_controls;

constexpr const char* kFilePath = "/gengxin/fwdgx.txt";

// An update file as the update host serves it (GBK).
std::string update_file(const std::string& version, const std::string& address,
                        const std::string& notes = "修复播放|新增歌词|更快启动") {
    return utf8_to_gbk("////开始\r\n最新版本=" + version + "</P>\r\n更新说明=" + notes +
                       "</P>\r\n程序公告=欢迎使用</P>\r\n更新地址=" + address +
                       "</P>\r\n////结束\r\n");
}

class ServerUpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::test_hooks::set_system_tray_available(true);
        ui::test_hooks::set_message_box_hook([this](const ui::test_hooks::MessageBoxCall& call) {
            boxes_.push_back(call);
            return 1;
        });
        write_settings("[Wind]\n群名称=周五歌会\nupdate_url=" + host_.url(kFilePath) + "\n");
    }
    void TearDown() override {
        window_.reset();
        update_.reset();
        ui::test_hooks::set_message_box_hook([](const auto&) { return 1; });
        ui::test_hooks::set_menu_hook([](const auto&) { return -1; });
        ui::test_hooks::set_system_tray_available(std::nullopt);
    }

    std::filesystem::path settings_file() const { return dir_.path() / "sys.ini"; }
    std::filesystem::path new_program() const { return dir_.path() / "QuarvelServerV5.2.exe"; }
    void write_settings(const std::string& utf8_body) {
        testing::write_bytes(settings_file(), IniFile::parse(utf8_body).serialize());
    }

    // Starts the server's main window with its update check, as the application does.
    ServerMainWindow& start(int timeout_ms = kUpdateCheckTimeoutMs) {
        ServerUpdateOptions options;
        options.folder = dir_.path();
        options.poster = queue_.poster();
        options.check_timeout_ms = timeout_ms;
        options.run_window = [this](ServerUpdateWindow& w) {
            ++windows_;
            if (in_window_) in_window_(w);
            if (!w.form().closed()) w.form().close();
        };
        update_ = std::make_unique<ServerUpdate>(std::move(options));
        ServerWindowOptions window_options;
        window_options.settings_file = settings_file();
        window_options.key_folder = dir_.path() / "keys";
        window_options.local_address = "192.168.1.23";
        window_ =
            std::make_unique<ServerMainWindow>(globals_, window_options, nullptr, update_.get());
        update_->main_window_started(*window_);
        return *window_;
    }

    std::vector<std::string> log_lines() {
        std::string text = window_->form().edit(server_names::kLogBox).text();
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) lines.push_back(line);
        }
        return lines;
    }

    bool run_download() {
        return queue_.run_until(
            [this] { return update_->state().phase() != UpdatePhase::kRunning; });
    }

    testing::TempDir dir_;
    FakeHttpServer host_;
    testing::WindowQueue queue_;
    ServerGlobals globals_;
    std::unique_ptr<ServerUpdate> update_;
    std::unique_ptr<ServerMainWindow> window_;
    std::function<void(ServerUpdateWindow&)> in_window_;
    std::vector<ui::test_hooks::MessageBoxCall> boxes_;
    int windows_ = 0;
};

const std::vector<std::string> kStartLog = {
    "=======QuarvelServerV5.1========",
    "【系统】当前局域网IP为：192.168.1.23",
    "【系统】默认端口：800，可在其它设置修改",
    "【系统】sys.ini的端口为空，使用默认端口800",
    "【系统】阿里云语音系统配置不存在，请前往其它设置进行配置",
    "【系统】读取配置文件完成",
};

// ---------------------------------------------------------------------------------------------
// The check

struct CheckCase {
    const char* name;
    std::string file;
    bool window;
};

TEST_F(ServerUpdateTest, OnlyANewerVersionOpensTheWindowAndStartUpGoesOnEitherWay) {
    const std::string address = "http://127.0.0.1:1/new.exe";
    const CheckCase cases[] = {
        {"same version", update_file("5.1", address), false},
        {"same number written longer", update_file("5.10", address), false},
        {"older", update_file("5.0", address), false},
        {"newer", update_file("5.2", address), true},
        {"no start marker", utf8_to_gbk("最新版本=5.2</P>////结束"), false},
        {"no version", update_file("", address), false},
        {"not an update file", "<html>hello</html>", false},
    };
    for (const CheckCase& cc : cases) {
        SCOPED_TRACE(cc.name);
        host_.clear_requests();
        host_.serve(kFilePath, FakeResponse::bytes(cc.file, "text/plain"));
        windows_ = 0;
        start();
        EXPECT_EQ(windows_, cc.window ? 1 : 0);
        // The window shows the file the check read: it is read once, window or not.
        EXPECT_EQ(host_.request_count(), 1u);
        EXPECT_EQ(host_.last_request().path, kFilePath);
        EXPECT_EQ(log_lines(), kStartLog);
        EXPECT_EQ(window_->form().edit(server_names::kGroupNameEdit).text(), "周五歌会");
        EXPECT_FALSE(window_->form().closed());
        window_.reset();
    }
}

TEST_F(ServerUpdateTest, TheWindowShowsTheNewVersionAndItsNotes) {
    host_.serve(kFilePath, FakeResponse::bytes(update_file("5.2", " http://127.0.0.1:1/new.exe "),
                                               "text/plain"));
    in_window_ = [this](ServerUpdateWindow& w) {
        ui::FormWindow& f = w.form();
        EXPECT_EQ(f.label(c::kVersion).text(), "V5.2");
        EXPECT_EQ(f.edit(c::kNotes).text(), "修复播放\r\n新增歌词\r\n更快启动\r\n");
        EXPECT_EQ(f.label(c::kProgressText).text(), "准备下载最新版本");
        ui::test_hooks::advance_clocks(1000);
        EXPECT_EQ(f.label(c::kProgressText).text(), "准备下载最新版本");
        EXPECT_TRUE(f.button(c::kStart).visible());
        EXPECT_EQ(update_->state().latest_version, "5.2");
        EXPECT_EQ(update_->state().update_address, " http://127.0.0.1:1/new.exe ");
        EXPECT_EQ(update_->state().window(), &w);
        f.raise({.kind = EventKind::Click, .control = std::string(c::kPostpone)});
        EXPECT_TRUE(f.closed());
    };
    start();
    EXPECT_EQ(windows_, 1);
    EXPECT_EQ(update_->state().phase(), UpdatePhase::kIdle);
    EXPECT_EQ(log_lines(), kStartLog);
    EXPECT_FALSE(window_->form().closed());
}

TEST_F(ServerUpdateTest, AnUnreachableUpdateHostShowsAndLogsNothing) {
    FakeHttpServer gone;
    std::string url = gone.url(kFilePath);
    gone.stop();  // nothing listens there now
    write_settings("[Wind]\nupdate_url=" + url + "\n");
    start();
    EXPECT_EQ(windows_, 0);
    EXPECT_EQ(log_lines(), kStartLog);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ServerUpdateTest, AnUpdateHostThatDoesNotAnswerHoldsStartUpOnlyForTheTimeOut) {
    FakeResponse silent = FakeResponse::bytes(update_file("5.2", "http://127.0.0.1:1/x"));
    silent.delay = std::chrono::seconds(60);
    host_.serve(kFilePath, silent);
    const auto before = std::chrono::steady_clock::now();
    start(/*timeout_ms=*/300);
    const auto waited = std::chrono::steady_clock::now() - before;
    // The answer would have come after a minute: start-up went on without it.
    EXPECT_LT(waited, std::chrono::seconds(30));
    EXPECT_EQ(host_.request_count(), 1u);
    EXPECT_EQ(windows_, 0);
    EXPECT_EQ(log_lines(), kStartLog);
}

// ---------------------------------------------------------------------------------------------
// The download and the program's end

TEST_F(ServerUpdateTest, ADownloadFinishedDuringStartUpEndsTheServerOnceItsSettingsAreRead) {
    const std::string program(4096, 'S');
    host_.serve(kFilePath, FakeResponse::bytes(update_file("5.2", host_.url("/QuarvelServer.exe")),
                                               "text/plain"));
    host_.serve("/QuarvelServer.exe", FakeResponse::bytes(program));
    in_window_ = [this](ServerUpdateWindow& w) {
        w.form().raise({.kind = EventKind::Click, .control = std::string(c::kStart)});
        ASSERT_TRUE(run_download());
        EXPECT_TRUE(w.form().closed());  // the box was confirmed: the window went
        EXPECT_TRUE(update_->end_pending());
    };
    ServerMainWindow& w = start();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "更新完成");
    EXPECT_EQ(testing::read_bytes(new_program()), program);
    // The normal close ran after the settings were read: they are written back, not emptied.
    EXPECT_TRUE(w.form().closed());
    EXPECT_FALSE(update_->end_pending());
    IniFile ini = IniFile::load(settings_file());
    EXPECT_EQ(ini.value("Wind", "群名称"), "周五歌会");
    EXPECT_EQ(ini.value("Wind", "update_url"), host_.url(kFilePath));
}

TEST_F(ServerUpdateTest, ADownloadLeftRunningEndsTheServerWhenItFinishes) {
    FakeResponse slow = FakeResponse::bytes(std::string(3000, 'S'));
    slow.piece_size = 1000;
    slow.piece_pause = std::chrono::milliseconds(50);
    host_.serve(kFilePath, FakeResponse::bytes(update_file("5.2", host_.url("/QuarvelServer.exe")),
                                               "text/plain"));
    host_.serve("/QuarvelServer.exe", slow);
    in_window_ = [](ServerUpdateWindow& w) {
        w.form().raise({.kind = EventKind::Click, .control = std::string(c::kStart)});
        w.form().raise({.kind = EventKind::Click, .control = std::string(c::kClose)});
    };
    ServerMainWindow& w = start();
    EXPECT_FALSE(w.form().closed());
    ASSERT_TRUE(run_download());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "更新完成");
    EXPECT_TRUE(w.form().closed());
    EXPECT_EQ(testing::read_bytes(new_program()), std::string(3000, 'S'));
    EXPECT_EQ(IniFile::load(settings_file()).value("Wind", "群名称"), "周五歌会");
}

TEST_F(ServerUpdateTest, AStopWhileTheUpdateWindowDownloadsEndsTheServerThroughItsNormalClose) {
    FakeResponse slow = FakeResponse::bytes(std::string(100'000, 'S'));
    slow.piece_size = 1000;
    slow.piece_pause = std::chrono::milliseconds(500);
    host_.serve(kFilePath, FakeResponse::bytes(update_file("5.2", host_.url("/QuarvelServer.exe")),
                                               "text/plain"));
    host_.serve("/QuarvelServer.exe", slow);
    // The program's stop watch, as ServerApplication::stop_watch_ has it: the application's
    // end_program hands on to the update's.
    ui::StopWatch stop_watch([this] { update_->end_program(); });
    bool stopped = false;
    in_window_ = [&](ServerUpdateWindow& w) {
        w.form().raise({.kind = EventKind::Click, .control = std::string(c::kStart)});
        ASSERT_TRUE(queue_.run_until([&] { return update_->state().done_length() > 0; }));
        EXPECT_EQ(testing::partial_files(dir_.path()), 1);
        // TERM once the window's loop runs.
        stopped = testing::stop_during([&] { w.show_modal(); }, [&] { w.form().close(); });
    };
    ServerMainWindow& w = start();
    EXPECT_TRUE(stopped);
    // The normal close ran once start-up had read the settings: they are written back with
    // what the close writes.
    EXPECT_TRUE(w.form().closed());
    const IniFile ini = IniFile::load(settings_file());
    EXPECT_EQ(ini.value("Wind", "群名称"), "周五歌会");
    EXPECT_EQ(ini.value("Wind", "声音"), "aixia");
    EXPECT_TRUE(boxes_.empty());
    // The program's end stops the download; its partial file goes with it.
    window_.reset();
    update_.reset();
    EXPECT_EQ(testing::partial_files(dir_.path()), 0);
}

TEST_F(ServerUpdateTest, AFailedDownloadIsNeverTakenForSuccess) {
    host_.serve(kFilePath, FakeResponse::bytes(update_file("5.2", host_.url("/QuarvelServer.exe")),
                                               "text/plain"));
    host_.serve("/QuarvelServer.exe", FakeResponse::status_only(404));
    in_window_ = [this](ServerUpdateWindow& w) {
        w.form().raise({.kind = EventKind::Click, .control = std::string(c::kStart)});
        ASSERT_TRUE(run_download());
        EXPECT_EQ(w.form().label(c::kProgressText).text(), "下载失败：服务器返回404");
        EXPECT_FALSE(w.form().closed());
    };
    ServerMainWindow& w = start();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(w.form().closed());
    EXPECT_FALSE(std::filesystem::exists(new_program()));
}

TEST_F(ServerUpdateTest, AFailureAfterTheWindowClosedGoesToTheLog) {
    FakeResponse late = FakeResponse::status_only(404);
    late.delay = std::chrono::milliseconds(50);
    host_.serve(kFilePath, FakeResponse::bytes(update_file("5.2", host_.url("/QuarvelServer.exe")),
                                               "text/plain"));
    host_.serve("/QuarvelServer.exe", late);
    in_window_ = [](ServerUpdateWindow& w) {
        w.form().raise({.kind = EventKind::Click, .control = std::string(c::kStart)});
        w.form().raise({.kind = EventKind::Click, .control = std::string(c::kPostpone)});
    };
    ServerMainWindow& w = start();
    ASSERT_TRUE(run_download());
    EXPECT_EQ(log_lines().back(), "【系统】更新下载失败：服务器返回404");
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(w.form().closed());
}

TEST_F(ServerUpdateTest, AnUnsafeVersionOpensTheWindowButDownloadsNothing) {
    host_.serve(kFilePath,
                FakeResponse::bytes(update_file("9/../x", host_.url("/x.exe")), "text/plain"));
    host_.serve("/x.exe", FakeResponse::bytes("x"));
    in_window_ = [](ServerUpdateWindow& w) {
        EXPECT_EQ(w.form().label(c::kVersion).text(), "V9/../x");
        w.form().raise({.kind = EventKind::Click, .control = std::string(c::kStart)});
        EXPECT_EQ(w.form().label(c::kProgressText).text(), "下载失败：版本号无效");
    };
    start();
    EXPECT_EQ(windows_, 1);
    EXPECT_EQ(host_.request_count(), 1u);  // the update file once, never the program
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              1);  // sys.ini alone
}

}  // namespace
}  // namespace quarvel

// The update window both programs show, and the download behind its "启动更新": the form, the
// progress the clock shows, and how a download ends (the file, the box, the program's end).
#include "toolkit/update/update_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/message_box.h"
#include "platform/ui/test_hooks.h"
#include "tests/fakes/fake_http_server.h"
#include "tests/fakes/form_names.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/ui_test_environment.h"
#include "tests/fakes/window_queue.h"
#include "toolkit/update/update_window_form.h"

namespace quarvel {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeResponse;
using ui::ControlKind;
using ui::EventKind;
namespace c = update_controls;

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::UiTestEnvironment);

std::set<std::string> folder_entries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class UpdateWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::test_hooks::set_message_box_hook([this](const ui::test_hooks::MessageBoxCall& call) {
            boxes_.push_back(call);
            return 1;
        });
        program_.program_name = "QuarvelServer";
        program_.folder = dir_.path();
        program_.poster = queue_.poster();
        program_.end_program = [this] { ++ends_; };
        program_.report_failure = [this](const std::string& text) { reported_.push_back(text); };
        state_ = std::make_unique<UpdateState>(program_);
        window_ = std::make_unique<UpdateWindow>(*state_, update_window_form("test.app"));
    }
    void TearDown() override {
        window_.reset();
        state_.reset();
        ui::test_hooks::set_message_box_hook([](const auto&) { return 1; });
    }

    ui::FormWindow& form() { return window_->form(); }
    std::string progress_text() { return form().label(c::kProgressText).text(); }
    int bar() { return form().progress_bar(c::kProgressBar).position(); }
    void click(std::string_view control) {
        form().raise(ui::UiEvent{.kind = EventKind::Click, .control = std::string(control)});
    }
    // Runs the download's posted events until it has ended.
    bool run_download() {
        return queue_.run_until([this] { return state_->phase() != UpdatePhase::kRunning; });
    }
    void offer(const std::string& version, const std::string& address) {
        UpdateManifest m;
        m.latest_version = version;
        m.notes = {"修复播放", "新增歌词"};
        state_->update_address = address;
        window_->init_update_window(m);
    }
    std::filesystem::path target() const { return dir_.path() / "QuarvelServerV5.2.exe"; }

    testing::TempDir dir_;
    testing::WindowQueue queue_;
    UpdateProgram program_;
    std::unique_ptr<UpdateState> state_;
    std::unique_ptr<UpdateWindow> window_;
    std::vector<ui::test_hooks::MessageBoxCall> boxes_;
    std::vector<std::string> reported_;
    int ends_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The form

struct ExpectedControl {
    std::string_view name;
    ControlKind kind;
    ui::Rect rect;
    bool visible;
    std::string_view text;
};

TEST_F(UpdateWindowTest, FormHasTheSharedLayout) {
    const ExpectedControl expected[] = {
        {c::kTitle, ControlKind::Label, {120, 35, 80, 24}, true, "发现新版本"},
        {c::kProgressText, ControlKind::Label, {48, 60, 224, 24}, true, "准备下载最新版本"},
        {c::kNotesCaption, ControlKind::Label, {48, 160, 128, 24}, true, "更新内容："},
        {c::kVersion, ControlKind::Label, {152, 160, 128, 24}, true, ""},
        {c::kNotes, ControlKind::Edit, {48, 188, 224, 116}, true, ""},
        {c::kStart, ControlKind::SuperButton, {50, 310, 96, 32}, true, "启动更新"},
        {c::kPostpone, ControlKind::SuperButton, {173, 310, 96, 32}, true, "以后再说"},
        {c::kProgressBar, ControlKind::ProgressBar, {40, 314, 240, 24}, false, ""},
        {c::kHint, ControlKind::Label, {8, 335, 304, 24}, false, "下载完成后程序将自动退出"},
        {c::kClose, ControlKind::WindowButton, {281, 16, 16, 16}, true, ""},
    };
    std::vector<std::string> names;
    for (const ExpectedControl& e : expected) {
        SCOPED_TRACE(std::string(e.name));
        names.emplace_back(e.name);
        ui::Control control = form().control(e.name);
        ASSERT_TRUE(control.valid());
        EXPECT_EQ(control.kind(), e.kind);
        EXPECT_EQ(control.parent_name(), "");
        EXPECT_EQ(control.geometry(), e.rect);
        EXPECT_EQ(control.visible(), e.visible);
        if (e.kind != ControlKind::ProgressBar) {
            EXPECT_EQ(control.text(), e.text);
        }
    }
    names.emplace_back(c::kClock);
    EXPECT_EQ(form().control_names(), names);
    EXPECT_EQ(form().clock(c::kClock).period(), 1000);
    EXPECT_EQ(form().progress_bar(c::kProgressBar).maximum(), 100);
    EXPECT_EQ(form().geometry().width, 318);
    EXPECT_EQ(form().geometry().height, 378);

    const std::pair<std::string_view, EventKind> bound[] = {
        {c::kStart, EventKind::Click},
        {c::kPostpone, EventKind::Click},
        {c::kClose, EventKind::Click},
        {c::kClock, EventKind::Tick},
    };
    for (const auto& [control, event] : bound) EXPECT_EQ(form().binding_count(control, event), 1);
}

// The window binds its buttons and its clock while it is built: a form that lacks one of them
// is stopped there with the name, by the names the form declares and by the binding alike.
TEST_F(UpdateWindowTest, AFormLackingABoundControlFailsWhileTheWindowIsBuilt) {
    const ui::FormSpec full = update_window_form("test.app");
    for (std::string_view bound : {c::kStart, c::kPostpone, c::kClose, c::kClock}) {
        SCOPED_TRACE(std::string(bound));
        std::vector<ui::FormRow> rows;
        for (const ui::FormRow& row : full.rows)
            if (row.name != bound) rows.push_back(row);
        for (bool declared : {true, false}) {
            ui::FormSpec lacking = full;
            lacking.rows = rows;
            if (!declared) lacking.used_names = {};
            testing::ControlNameReports reports;
            UpdateState state(program_);
            UpdateWindow window(state, lacking);
            const std::string name = "\"" + std::string(bound) + "\"";
            const std::string binding = "unknown control name " + name + " in window \"软件更新\"";
            const std::string declaration =
                "control " + name + " used by window \"软件更新\" is not in its form";
            std::vector<std::string> expected = {binding};
            if (declared) expected.insert(expected.begin(), declaration);
            EXPECT_EQ(reports.messages, expected);
        }
    }
}

TEST_F(UpdateWindowTest, CreationFillsVersionAndNotes) {
    UpdateManifest m;
    m.latest_version = "5.2";
    m.notes = {"修复播放", "", "新增歌词"};
    window_->init_update_window(m);
    EXPECT_EQ(state_->latest_version, "5.2");
    EXPECT_EQ(form().label(c::kVersion).text(), "V5.2");
    EXPECT_EQ(form().edit(c::kNotes).text(), "修复播放\r\n\r\n新增歌词\r\n");
}

// ---------------------------------------------------------------------------------------------
// Progress and end states, driven by the download's events over manual clocks

TEST_F(UpdateWindowTest, ClockShowsPreparingUntilTheLengthIsKnownThenWholePercents) {
    offer("5.2", "http://127.0.0.1:1/unused");
    ui::test_hooks::advance_clocks(1000);
    EXPECT_EQ(progress_text(), "准备下载最新版本");
    EXPECT_EQ(bar(), 0);

    state_->on_update_download_event({.kind = UpdateDownloadEventKind::kProgress, .value = 1});
    ui::test_hooks::advance_clocks(1000);
    EXPECT_EQ(progress_text(), "准备下载最新版本");  // done bytes alone say nothing

    state_->on_update_download_event({.kind = UpdateDownloadEventKind::kTotalLength, .value = 3});
    EXPECT_EQ(progress_text(), "准备下载最新版本");  // shown at the next tick only
    ui::test_hooks::advance_clocks(1000);
    EXPECT_EQ(progress_text(), "已完成：33%");
    EXPECT_EQ(bar(), 33);

    state_->on_update_download_event({.kind = UpdateDownloadEventKind::kProgress, .value = 2});
    ui::test_hooks::advance_clocks(999);
    EXPECT_EQ(progress_text(), "已完成：33%");
    ui::test_hooks::advance_clocks(1);
    EXPECT_EQ(progress_text(), "已完成：67%");
    EXPECT_EQ(bar(), 67);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(ends_, 0);
}

TEST_F(UpdateWindowTest, PercentsAreWholeAndBounded) {
    EXPECT_EQ(update_percent(1, 3), 33);
    EXPECT_EQ(update_percent(1, 200), 1);  // 0.5 rounds up
    EXPECT_EQ(update_percent(0, 3), 0);
    EXPECT_EQ(update_percent(5, 0), 0);
    EXPECT_EQ(update_percent(7, 3), 100);
}

TEST_F(UpdateWindowTest, FinishedShowsTheBoxThenClosesTheWindowAndEndsTheProgram) {
    offer("5.2", "http://127.0.0.1:1/unused");
    state_->on_update_download_event({.kind = UpdateDownloadEventKind::kTotalLength, .value = 3});
    state_->on_update_download_event({.kind = UpdateDownloadEventKind::kFinished, .value = 3});
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "更新完成");
    EXPECT_EQ(boxes_[0].title, "信息：");
    EXPECT_EQ(boxes_[0].buttons, ui::kBoxOk);
    EXPECT_EQ(progress_text(), "已完成：100%");
    EXPECT_TRUE(form().closed());
    EXPECT_EQ(ends_, 1);
}

TEST_F(UpdateWindowTest, AFailureStaysOnShowAndGivesTheButtonsBack) {
    offer("5.2", "http://127.0.0.1:1/unused");
    state_->on_update_download_event(
        {.kind = UpdateDownloadEventKind::kFailed, .status = HttpDownloadStatus::kIncomplete});
    EXPECT_EQ(progress_text(), "下载失败：文件不完整");
    ui::test_hooks::advance_clocks(3000);
    EXPECT_EQ(progress_text(), "下载失败：文件不完整");
    EXPECT_TRUE(form().button(c::kStart).visible());
    EXPECT_TRUE(form().button(c::kPostpone).visible());
    EXPECT_FALSE(form().progress_bar(c::kProgressBar).visible());
    EXPECT_FALSE(form().label(c::kHint).visible());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(ends_, 0);
    EXPECT_FALSE(form().closed());
}

TEST_F(UpdateWindowTest, PostponeAndCloseOnlyCloseTheWindow) {
    for (std::string_view button : {c::kPostpone, c::kClose}) {
        SCOPED_TRACE(std::string(button));
        window_ = std::make_unique<UpdateWindow>(*state_, update_window_form("test.app"));
        offer("5.2", "http://127.0.0.1:1/unused");
        click(button);
        EXPECT_TRUE(form().closed());
        EXPECT_EQ(state_->window(), nullptr);
        EXPECT_EQ(state_->phase(), UpdatePhase::kIdle);
        EXPECT_EQ(ends_, 0);
        EXPECT_TRUE(boxes_.empty());
    }
}

// ---------------------------------------------------------------------------------------------
// The download against a local update host

struct DownloadCase {
    const char* name;
    FakeResponse response;
    bool finished;
    std::string text;  // progress text at the end
};

TEST_F(UpdateWindowTest, DownloadEndsInTheFileOrInAFailureOnShow) {
    const std::string body(3000, 'Q');
    FakeResponse short_body;
    short_body.raw = "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n" + body.substr(0, 100);
    FakeResponse cut;
    cut.drop = true;
    const DownloadCase cases[] = {
        {"whole", FakeResponse::bytes(body), true, "已完成：100%"},
        {"not found", FakeResponse::status_only(404), false, "下载失败：服务器返回404"},
        {"short body", short_body, false, "下载失败：文件不完整"},
        {"connection cut", cut, false, "下载失败：无法连接更新服务器"},
    };
    for (const DownloadCase& dc : cases) {
        SCOPED_TRACE(dc.name);
        FakeHttpServer host;
        host.serve("/QuarvelServer.exe", dc.response);
        boxes_.clear();
        ends_ = 0;
        std::filesystem::remove(target());
        window_ = std::make_unique<UpdateWindow>(*state_, update_window_form("test.app"));
        // Blanks around the address go; the address is asked for as it stands then.
        offer("5.2", "  " + host.url("/QuarvelServer.exe") + " \xE3\x80\x80");

        click(c::kStart);
        EXPECT_TRUE(form().progress_bar(c::kProgressBar).visible());
        EXPECT_TRUE(form().label(c::kHint).visible());
        EXPECT_FALSE(form().button(c::kStart).visible());
        EXPECT_FALSE(form().button(c::kPostpone).visible());
        ASSERT_TRUE(run_download());
        ui::test_hooks::advance_clocks(1000);

        ASSERT_EQ(host.request_count(), 1u);
        EXPECT_EQ(host.last_request().target, "/QuarvelServer.exe");
        EXPECT_EQ(progress_text(), dc.text);
        if (dc.finished) {
            EXPECT_EQ(folder_entries(dir_.path()), std::set<std::string>{"QuarvelServerV5.2.exe"});
            EXPECT_EQ(testing::read_bytes(target()), body);
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0].text, "更新完成");
            EXPECT_EQ(ends_, 1);
            EXPECT_TRUE(form().closed());
        } else {
            EXPECT_TRUE(folder_entries(dir_.path()).empty());
            EXPECT_TRUE(boxes_.empty());
            EXPECT_EQ(ends_, 0);
            EXPECT_FALSE(form().closed());
        }
    }
}

struct SlowHostCase {
    const char* name;
    FakeResponse response;
    std::int64_t low_speed_bytes;
    int stall_ms;
    int time_limit_ms;
};

FakeResponse paced(std::size_t bytes, std::size_t piece, std::chrono::milliseconds pause) {
    FakeResponse r = FakeResponse::bytes(std::string(bytes, 'Q'));
    r.piece_size = piece;
    r.piece_pause = pause;
    return r;
}

TEST_F(UpdateWindowTest, AHostTooSlowOrTooLongEndsInATimeOutOnShow) {
    using std::chrono::milliseconds;
    const SlowHostCase cases[] = {
        // 2 bytes a second: far below the low speed, it would take hours.
        {"trickle", paced(1'000'000, 2, milliseconds(1000)), kDownloadLowSpeedBytes, 1000, 60000},
        // Steady, but never done within the time limit.
        {"endless", paced(10'000'000, 200, milliseconds(50)), 1, 10000, 1500},
    };
    for (const SlowHostCase& sc : cases) {
        SCOPED_TRACE(sc.name);
        FakeHttpServer host;
        host.serve("/new.exe", sc.response);
        program_.stall_timeout_ms = sc.stall_ms;
        program_.low_speed_bytes = sc.low_speed_bytes;
        program_.time_limit_ms = sc.time_limit_ms;
        window_.reset();
        state_ = std::make_unique<UpdateState>(program_);
        window_ = std::make_unique<UpdateWindow>(*state_, update_window_form("test.app"));
        offer("5.2", host.url("/new.exe"));
        click(c::kStart);
        ASSERT_TRUE(run_download());
        EXPECT_EQ(state_->phase(), UpdatePhase::kFailed);
        EXPECT_EQ(progress_text(), "下载失败：下载超时");
        EXPECT_TRUE(form().button(c::kStart).visible());
        EXPECT_TRUE(folder_entries(dir_.path()).empty());
        EXPECT_TRUE(boxes_.empty());
        EXPECT_EQ(ends_, 0);
    }
}

TEST_F(UpdateWindowTest, AFailedDownloadCanBeStartedAgain) {
    FakeHttpServer host;
    host.serve("/new.exe", FakeResponse::status_only(503));
    offer("5.2", host.url("/new.exe"));
    click(c::kStart);
    ASSERT_TRUE(run_download());
    EXPECT_EQ(state_->phase(), UpdatePhase::kFailed);

    host.serve("/new.exe", FakeResponse::bytes("new program"));
    click(c::kStart);
    EXPECT_EQ(state_->total_length(), 0);  // the new attempt starts from nothing
    ASSERT_TRUE(run_download());
    EXPECT_EQ(state_->phase(), UpdatePhase::kFinished);
    EXPECT_EQ(testing::read_bytes(target()), "new program");
    EXPECT_EQ(ends_, 1);
}

TEST_F(UpdateWindowTest, AVersionThatIsNoSafeFileNameDownloadsNothing) {
    FakeHttpServer host;
    host.serve("/new.exe", FakeResponse::bytes("x"));
    for (const char* version : {"9/../x", "", "5.2;rm", "../5.2", "12345678901234567"}) {
        SCOPED_TRACE(version);
        offer(version, host.url("/new.exe"));
        click(c::kStart);
        EXPECT_EQ(progress_text(), "下载失败：版本号无效");
        EXPECT_TRUE(form().button(c::kStart).visible());
        EXPECT_FALSE(form().progress_bar(c::kProgressBar).visible());
        EXPECT_TRUE(state_->target_file().empty());
    }
    EXPECT_EQ(host.request_count(), 0u);
    EXPECT_TRUE(folder_entries(dir_.path()).empty());
}

TEST_F(UpdateWindowTest, AnAddressThatIsNoWebAddressDownloadsNothing) {
    for (const char* address : {"", "file:///etc/passwd", "ftp://127.0.0.1/x.exe"}) {
        SCOPED_TRACE(address);
        offer("5.2", address);
        click(c::kStart);
        EXPECT_EQ(progress_text(), "下载失败：更新地址无效");
        EXPECT_EQ(state_->phase(), UpdatePhase::kFailed);
    }
    EXPECT_TRUE(folder_entries(dir_.path()).empty());
}

TEST_F(UpdateWindowTest, AClosedWindowLetsTheDownloadFinishAndEndTheProgram) {
    FakeHttpServer host;
    host.serve("/new.exe", FakeResponse::bytes("new program"));
    offer("5.2", host.url("/new.exe"));
    click(c::kStart);
    click(c::kClose);
    EXPECT_TRUE(form().closed());
    ASSERT_TRUE(run_download());
    EXPECT_EQ(testing::read_bytes(target()), "new program");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "更新完成");
    EXPECT_EQ(ends_, 1);
}

TEST_F(UpdateWindowTest, AFailureAfterTheWindowClosedGoesToTheProgram) {
    FakeHttpServer host;
    host.serve("/new.exe", FakeResponse::status_only(404));
    offer("5.2", host.url("/new.exe"));
    click(c::kStart);
    click(c::kPostpone);
    ASSERT_TRUE(run_download());
    EXPECT_EQ(reported_, (std::vector<std::string>{"下载失败：服务器返回404"}));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(ends_, 0);
}

TEST_F(UpdateWindowTest, EndingTheProgramStopsARunningDownloadAndLeavesNoFile) {
    FakeHttpServer host;
    FakeResponse slow = FakeResponse::bytes(std::string(4000, 'Q'));
    slow.piece_size = 1000;
    slow.piece_pause = std::chrono::seconds(60);
    host.serve("/new.exe", slow);
    offer("5.2", host.url("/new.exe"));
    click(c::kStart);
    ASSERT_TRUE(queue_.run_until([this] { return state_->done_length() > 0; }));
    EXPECT_EQ(state_->total_length(), 4000);
    window_.reset();
    state_.reset();  // the program's exit: the transfer ends, its events are dropped
    queue_.run_pending();
    EXPECT_TRUE(folder_entries(dir_.path()).empty());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(ends_, 0);
}

}  // namespace
}  // namespace quarvel

// The main window as the link service's view: what the operator sees of the service and what
// his clicks, menus and edits make it do. The program as it is made, with a real LinkServer on
// 127.0.0.1 and bare-socket clients, as in the core's tests, and a scripted song player.
#include "server/forms/server_link_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/window_poster.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/message_box.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/ui_application.h"
#include "server/forms/server_main_names.h"
#include "server/forms/server_main_window.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/wire_bytes.h"
#include "tests/server/fake_song_player.h"
#include "tests/server/link_service_fixture.h"
#include "tests/server/quiet_view.h"
#include "tests/server/server_window_fixture.h"

namespace quarvel {
namespace {

namespace n = link_name;
namespace sm = server_names;
using testing::RawClient;
using ui::EventKind;

// Builds the whole program, meaning the window and its link service. The hooks are installed
// first, so no real menu or message box ever appears. Every message box is kept in boxes_ and
// answered OK.
class LinkViewTest : public testing::LinkServiceFixture {
  protected:
    LinkViewTest() {
        ui::test_hooks::set_system_tray_available(false);
        // The default menu hook returns -1, so any pop-up menu a test did not arrange picks no
        // item.
        ui::test_hooks::set_menu_hook([](const auto&) { return -1; });
        ui::test_hooks::set_message_box_hook([this](const ui::test_hooks::MessageBoxCall& call) {
            boxes_.push_back(call);
            return ui::kAnswerOk;
        });
        // media_ is made here because the window options take it. It is declared before app_, so
        // it is destroyed after the program that uses it.
        media_ = testing::silent_media_player(queue_.poster());
        app_ = testing::open_test_program(
            globals_,
            testing::window_test_options(dir_, queue_.poster(), testing::loopback_link_options(),
                                         song_player_, *media_, time_));
        window_ = &app_->window();
        service_ = &app_->link_service();
    }

    ~LinkViewTest() override {
        // The program goes first, while the hooks are still in place. service_ is then nulled
        // because it pointed into app_. Every hook and the hover tip are reset so the next test
        // starts clean.
        app_.reset();
        service_ = nullptr;
        ui::test_hooks::set_message_box_hook([](const auto&) { return 1; });
        ui::test_hooks::set_menu_hook([](const auto&) { return -1; });
        ui::test_hooks::set_cursor_position(std::nullopt);
        ui::test_hooks::set_system_tray_available(std::nullopt);
        ui::close_tip();
    }

    ui::FormWindow& form() { return window_->form(); }
    ui::SuperList users() { return form().list(sm::kUserList); }
    ui::SuperList requests() { return form().list(sm::kRequestList); }

    void click(std::string_view control) {
        form().raise(ui::UiEvent{.kind = EventKind::Click, .control = std::string(control)});
    }

    bool logged(std::string_view line) {
        // Reads the whole log box and compares line by line. A trailing '\r' is stripped so that
        // CRLF-ended lines still match exactly.
        std::istringstream in(form().edit(sm::kLogBox).text());
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            if (l == line) return true;
        }
        return false;
    }

    // Picks the item of that text in the next pop-up menu.
    void choose_menu_item(std::string text) {
        // The text is captured by value and the hook stays set until replaced, so several right
        // clicks in a row reuse it. When no item carries the text, it answers -1 and nothing runs.
        ui::test_hooks::set_menu_hook([text](const ui::test_hooks::MenuCall& call) {
            for (std::size_t i = 0; i < call.items.size(); ++i) {
                if (call.items[i] == text) return call.ids[i];
            }
            return -1;
        });
    }
    void right_click(std::string_view list, int row) {
        // A right click that lands on a row, which the list's menu acts on.
        form().raise(ui::UiEvent{.kind = EventKind::RightClick,
                                 .control = std::string(list),
                                 .argument = ui::kHitRow,
                                 .row = row});
    }
    void row_button(int column, int code, int row) {
        // An element event on the request list's row buttons. code tells click, pointer enter and
        // pointer leave apart.
        form().raise(ui::UiEvent{.kind = EventKind::Element,
                                 .control = std::string(sm::kRequestList),
                                 .code = code,
                                 .row = row,
                                 .column = column,
                                 .element = 0});
    }

    Names request_column(int column, int element = 0) {
        // Collects one column from top to bottom. element picks a part of a two-part cell: in the
        // song column, 0 is the title and 1 is the artist.
        Names out;
        for (int r = 0; r < requests().row_count(); ++r)
            out.push_back(requests().cell_text(r, column, element));
        return out;
    }

    // Three rows 1, 2, 3 requested by alice, bob, carol; alice is connected.
    RawClient& fill() {
        start();
        RawClient& alice = join("alice");
        const char* who[] = {"alice", "bob", "carol"};
        // Alice sends all three requests, each naming a different requester. After settling, her
        // inbox is emptied so tests count only later messages.
        for (int i = 0; i < 3; ++i) request(alice, who[i], std::to_string(i + 1));
        settle();
        alice.messages.clear();
        return alice;
    }
    void expect_numbered() {
        Names expected;
        // Expected numbers run from "1" to the row count, so after a pin or a delete this checks
        // that the numbering was rewritten.
        for (int i = 1; i <= requests().row_count(); ++i) expected.push_back(std::to_string(i));
        EXPECT_EQ(request_column(sm::kRequestNumberColumn), expected);
    }

    testing::TempDir dir_;
    std::shared_ptr<testing::FakeSongPlayer> song_player_ =
        std::make_shared<testing::FakeSongPlayer>();
    std::unique_ptr<MediaPlayer> media_;
    std::unique_ptr<ServerApplication> app_;
    ServerMainWindow* window_ = nullptr;
    std::vector<ui::test_hooks::MessageBoxCall> boxes_;
};

// ---- Starting and stopping ----------------------------------------------------------------

TEST_F(LinkViewTest, TheStartButtonStartsAndStopsTheServiceAndTheControlsFollow) {
    // These controls are enabled only while the service runs.
    const std::string_view running_controls[] = {
        sm::kAddTaskButton,  sm::kGroupNameEdit, sm::kClientSkipSwitch,
        sm::kAnnounceSwitch, sm::kRandomSwitch,  sm::kVoiceButton,
        sm::kSettingsButton, sm::kSkipButton,    sm::kPauseButton};
    click(sm::kStartButton);
    ASSERT_TRUE(service_->server().is_running());
    port_ = service_->server().port();
    ui::SuperButton button = form().button(sm::kStartButton);
    EXPECT_EQ(button.selection(), 1);
    EXPECT_EQ(button.caption(), "停止");
    EXPECT_FALSE(form().edit(sm::kAddressEdit).enabled());
    EXPECT_EQ(form().edit(sm::kAddressEdit).text_colour(), 0x80464748u);
    for (std::string_view name : running_controls) {
        EXPECT_TRUE(form().control(name).enabled()) << name;
    }
    EXPECT_TRUE(logged("【系统】启动服务端成功！"));

    join("alice");
    // Sets a non-default song name so that the reset on stop can be seen.
    form().label(sm::kSongName).set_text("Something");
    click(sm::kStartButton);
    EXPECT_FALSE(service_->server().is_running());
    EXPECT_EQ(button.caption(), "启动");
    EXPECT_EQ(button.selection(), 0);
    EXPECT_EQ(form().label(sm::kSongName).text(), "当前暂无播放歌曲");
    EXPECT_EQ(form().label(sm::kLyricLabel).text(), "当前暂无歌词");
    EXPECT_EQ(form().label(sm::kSongTime).text(), "00:00/00:00");
    EXPECT_TRUE(form().edit(sm::kAddressEdit).enabled());
    for (std::string_view name : running_controls) {
        EXPECT_FALSE(form().control(name).enabled()) << name;
    }
    // Stopping the service leaves alice's row in the user list.
    EXPECT_EQ(users().row_count(), 1);
}

TEST_F(LinkViewTest, AnAudioFailureShowsTheSoundCardBoxAndLeavesTheButtonOff) {
    // Makes the fake player fail when the sound opens, so starting fails with a warning box and
    // the button stays off.
    song_player_->init_ok = false;
    click(sm::kStartButton);
    EXPECT_EQ(form().button(sm::kStartButton).selection(), 0);
    EXPECT_EQ(form().button(sm::kStartButton).caption(), "启动");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, "声卡故障提示信息");
    EXPECT_EQ(boxes_[0].icon, ui::kIconWarning);
    EXPECT_FALSE(form().control(sm::kSkipButton).enabled());
}

// ---- Users --------------------------------------------------------------------------------

TEST_F(LinkViewTest, TheUserListAndTheCountFollowJoinsRenamesAndLeaves) {
    start();
    join("alice", "10.0.0.5");
    RawClient& bob = join("bob", "10.0.0.6");
    ASSERT_EQ(users().row_count(), 2);
    EXPECT_EQ(users().cell_text(0, sm::kUserNameColumn), "alice");
    EXPECT_EQ(users().cell_text(0, sm::kUserAddressColumn), "10.0.0.5");
    EXPECT_EQ(users().cell_text(0, sm::kUserHandleColumn),
              std::to_string(service_->users().at(0).handle));
    EXPECT_EQ(users().cell_text(0, sm::kUserTimeColumn), service_->users().at(0).login_time);
    EXPECT_EQ(users().cell_text(1, sm::kUserStatusColumn), "正常点歌");
    EXPECT_EQ(form().label(sm::kOnlineCountLabel).text(), "当前在线用户人数为：2人");

    clients_.front()->send(n::kNameChange, link_text_payload("alicia"));
    // The rename arrives over the socket and is handled asynchronously, so the test waits for the
    // cell to change.
    ASSERT_TRUE(wait([&] { return users().cell_text(0, sm::kUserNameColumn) == "alicia"; }));

    bob.close_socket();
    ASSERT_TRUE(wait([&] { return users().row_count() == 1; }));
    EXPECT_EQ(users().cell_text(0, sm::kUserNameColumn), "alicia");
    EXPECT_EQ(form().label(sm::kOnlineCountLabel).text(), "当前在线用户人数为：1人");
}

TEST_F(LinkViewTest, AJoinOrALeaveRewritesOnlyItsRowAndTheSelectionStaysWithItsUser) {
    start();
    join("alice");
    RawClient& bob = join("bob");
    join("carol");
    // A mark no rewrite of the row would keep.
    users().set_cell_text(0, sm::kUserAddressColumn, "untouched");
    // Carol at row 2 is selected. When bob leaves row 1, carol moves up to row 1 and the selection
    // moves with her. Dave is then appended at row 2 and the selection stays at 1.
    users().set_selected_row(2);
    bob.close_socket();
    ASSERT_TRUE(wait([&] { return users().row_count() == 2; }));
    EXPECT_EQ(users().selected_row(), 1);
    EXPECT_EQ(users().cell_text(1, sm::kUserNameColumn), "carol");
    join("dave");
    ASSERT_EQ(users().row_count(), 3);
    EXPECT_EQ(users().cell_text(2, sm::kUserNameColumn), "dave");
    EXPECT_EQ(users().cell_text(0, sm::kUserAddressColumn), "untouched");
    EXPECT_EQ(users().selected_row(), 1);
}

TEST_F(LinkViewTest, ControlCharactersFromAListenerShowAsMarksNeverAsLinesOfTheirOwn) {
    start();
    // A name with a newline followed by text shaped like a system line. It must stay inside one
    // log line.
    const std::string forged = "x\n【系统】服务端已关闭";
    RawClient& mallory = join(forged, "10.0.0.5\r\n");
    mallory.send(n::kSendText,
                 link_fields_payload({"http://127.0.0.1/a.png", forged, "一\r二\x1b[2J三"}));
    mallory.send(n::kClientSkip, link_text_payload(forged));
    // The skip notice checked below comes from the second skip, sent after client skipping was
    // switched on.
    service_->on_client_skip_switch(1);
    mallory.send(n::kClientSkip, link_text_payload(forged));
    settle(mallory);
    // The forged text must never appear as a log line of its own.
    EXPECT_FALSE(logged("【系统】服务端已关闭 登陆点歌系统"));
    EXPECT_TRUE(logged("【系统】x↵【系统】服务端已关闭 登陆点歌系统"));
    EXPECT_TRUE(logged("【x↵【系统】服务端已关闭】:一↵二 [2J三"));
    EXPECT_EQ(users().cell_text(0, sm::kUserNameColumn), "x↵【系统】服务端已关闭");
    EXPECT_EQ(users().cell_text(0, sm::kUserAddressColumn), "10.0.0.5↵");
    EXPECT_EQ(form().label(sm::kSkipNoticeLabel).text(),
              "当前歌曲已被 x↵【系统】服务端已关闭 切掉了");
}

TEST_F(LinkViewTest, TheUserMenuBansLiftsAndKicksTheRowRightClicked) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    // The menu command acts on the row that was right-clicked: alice gets the matching message and
    // her status cell changes.
    choose_menu_item("禁止点歌");
    right_click(sm::kUserList, 0);
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestsForbidden) == 1; }));
    EXPECT_EQ(users().cell_text(0, sm::kUserStatusColumn), "禁止点歌");
    choose_menu_item("解除限制");
    right_click(sm::kUserList, 0);
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestsAllowed) == 1; }));
    EXPECT_EQ(users().cell_text(0, sm::kUserStatusColumn), "正常点歌");

    choose_menu_item("踢出此人");
    right_click(sm::kUserList, 1);
    // Kicking closes bob's socket, removes his row, and tells alice the new online count.
    ASSERT_TRUE(wait([&] { return bob.closed_by_server(); }));
    ASSERT_TRUE(wait([&] { return users().row_count() == 1; }));
    ASSERT_TRUE(wait([&] { return alice.count(n::kOnlineCount) == 1; }));

    // No selection: the commands touch nobody.
    users().set_selected_row(-1);
    alice.messages.clear();
    const ServerMenuItems& items = window_->menu_items();
    for (int item : {items.kick_user, items.forbid_requests}) {
        app_->link_view().handle_menu_command(ui::UiEvent{
            .kind = EventKind::MenuCommand, .code = ui::kMenuCommandCode, .item = item});
    }
    settle();
    EXPECT_TRUE(alice.messages.empty()) << ::testing::PrintToString(alice.names());
}

// ---- Switches, group name and interval ----------------------------------------------------

TEST_F(LinkViewTest, TheSkipSwitchGroupNameAndIntervalReachTheListeners) {
    start();
    RawClient& alice = join("alice");
    // set_on only moves the control. Raising Changed with argument 1 is what makes the window tell
    // the service.
    form().slide_switch(sm::kClientSkipSwitch).set_on(true);
    form().raise(ui::UiEvent{
        .kind = EventKind::Changed, .control = std::string(sm::kClientSkipSwitch), .argument = 1});
    ASSERT_TRUE(wait([&] { return alice.count(n::kSkipAllowed) == 1; }));
    alice.send(n::kClientSkip, link_text_payload("alice"));
    ASSERT_TRUE(wait(
        [&] { return form().label(sm::kSkipNoticeLabel).text() == "当前歌曲已被 alice 切掉了"; }));

    const int groups = alice.count(n::kGroupNameAndCount);
    // Each edit's Changed event sends its own group message. Three edits give groups + 3, and the
    // last carries "Foo" with the online count "1".
    for (std::string text : {"F", "Fo", "Foo"}) {
        form().edit(sm::kGroupNameEdit).set_text(text);
        form().raise(
            ui::UiEvent{.kind = EventKind::Changed, .control = std::string(sm::kGroupNameEdit)});
    }
    ASSERT_TRUE(wait([&] { return alice.count(n::kGroupNameAndCount) == groups + 3; }));
    EXPECT_EQ(link_payload_fields(alice.last(n::kGroupNameAndCount)), (Names{"Foo", "1"}));

    window_->toggle_panel(sm::kSettingsPanel);
    ASSERT_TRUE(form().control(sm::kSettingsPanel).visible());
    form().edit(sm::kIntervalEdit).set_text("45");
    click(sm::kSaveIntervalButton);
    // A count of 2 because alice already had the interval from her join, and saving sends it once
    // more.
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestInterval) == 2; }));
    EXPECT_EQ(link_payload_text(alice.last(n::kRequestInterval)), "45");
    EXPECT_FALSE(form().control(sm::kSettingsPanel).visible());
    EXPECT_FALSE(form().control(sm::kShade).visible());
    EXPECT_EQ(service_->announced_interval(), std::chrono::seconds(45));
    // Typed, and the panel closed with its ×: nobody was told, so requests keep to 45.
    window_->toggle_panel(sm::kSettingsPanel);
    form().edit(sm::kIntervalEdit).set_text("90");
    form().raise(
        ui::UiEvent{.kind = EventKind::Changed, .control = std::string(sm::kIntervalEdit)});
    click(sm::kSettingsPanelClose);
    EXPECT_FALSE(form().control(sm::kSettingsPanel).visible());
    EXPECT_EQ(service_->announced_interval(), std::chrono::seconds(45));
    // A newcomer hears the interval in the edit, as every join sends it, and so does everyone:
    // from then on it holds.
    RawClient& bob = join("bob");
    // Bob hears 90 at his join, and alice gets it as her third interval message.
    EXPECT_EQ(link_payload_text(bob.last(n::kRequestInterval)), "90");
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestInterval) == 3; }));
    EXPECT_EQ(service_->announced_interval(), std::chrono::seconds(90));
}

// ---- The request list ---------------------------------------------------------------------

TEST_F(LinkViewTest, RequestRowsShowEveryColumnAndTheCount) {
    start();
    RawClient& alice = join("alice");
    // The empty-queue hint is shown while the queue is empty and hidden once a request arrives.
    EXPECT_TRUE(form().label(sm::kEmptyQueueHint).visible());
    request(alice, "alice", "101");
    request(alice, "bob", "202");
    ASSERT_EQ(requests().row_count(), 2);
    expect_numbered();
    EXPECT_EQ(request_column(sm::kRequestSongColumn, 0), (Names{"Song 101", "Song 202"}));
    EXPECT_EQ(request_column(sm::kRequestSongColumn, 1), (Names{"Artist 101", "Artist 202"}));
    EXPECT_EQ(request_column(sm::kRequestByColumn), (Names{"alice", "bob"}));
    for (int column :
         {sm::kRequestIdColumn, sm::kRequestPictureIdColumn, sm::kRequestLyricsIdColumn}) {
        EXPECT_EQ(request_column(column), (Names{"101", "202"}));
    }
    EXPECT_EQ(request_column(sm::kRequestSourceColumn), (Names{"在线歌曲", "在线歌曲"}));
    EXPECT_EQ(form().label(sm::kRequestCountLabel).text(), "点歌列表：2首");
    EXPECT_FALSE(form().label(sm::kEmptyQueueHint).visible());
}

TEST_F(LinkViewTest, RowButtonsPinAndDeleteAndShowTheirTips) {
    RawClient& alice = fill();
    // Pinning row 2 moves request "3" to the top, selects row 0, renumbers the rows, and sends the
    // list to the listeners once.
    row_button(sm::kRequestPinColumn, ui::kElementClick, 2);
    EXPECT_EQ(request_column(sm::kRequestIdColumn), (Names{"3", "1", "2"}));
    EXPECT_EQ(requests().cell_text(0, sm::kRequestByColumn), "carol");
    EXPECT_EQ(requests().selected_row(), 0);
    expect_numbered();
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestList) == 1; }));

    // Row 0's own button does nothing.
    row_button(sm::kRequestPinColumn, ui::kElementClick, 0);
    settle();
    // The count is still 1, so pinning the top row sent nothing.
    EXPECT_EQ(alice.count(n::kRequestList), 1);

    // Deleting row 0 removes request "3", which was pinned there.
    row_button(sm::kRequestDeleteColumn, ui::kElementClick, 0);
    EXPECT_EQ(request_column(sm::kRequestIdColumn), (Names{"1", "2"}));
    expect_numbered();
    EXPECT_EQ(form().label(sm::kRequestCountLabel).text(), "点歌列表：2首");

    // Pointer enter and leave on either button show and hide its tip. They never change the rows,
    // as the final count confirms.
    row_button(sm::kRequestPinColumn, ui::kElementEnter, 1);
    EXPECT_EQ(ui::tip_text(), "置顶");
    row_button(sm::kRequestPinColumn, ui::kElementLeave, 1);
    EXPECT_FALSE(ui::tip_showing());
    row_button(sm::kRequestDeleteColumn, ui::kElementEnter, 1);
    EXPECT_EQ(ui::tip_text(), "删除");
    row_button(sm::kRequestDeleteColumn, ui::kElementLeave, 1);
    EXPECT_FALSE(ui::tip_showing());
    EXPECT_EQ(requests().row_count(), 2);
}

TEST_F(LinkViewTest, TheRequestMenuPinsDeletesAndClears) {
    RawClient& alice = fill();
    choose_menu_item("置顶歌曲");
    right_click(sm::kRequestList, 1);
    EXPECT_EQ(request_column(sm::kRequestIdColumn), (Names{"2", "1", "3"}));
    EXPECT_EQ(requests().selected_row(), 0);
    // The hook still picks 置顶歌曲. Pinning the row already on top leaves the order unchanged.
    right_click(sm::kRequestList, 0);
    EXPECT_EQ(request_column(sm::kRequestIdColumn), (Names{"2", "1", "3"}));
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestList) == 2; }));

    choose_menu_item("删除选中");
    right_click(sm::kRequestList, 1);
    EXPECT_EQ(request_column(sm::kRequestIdColumn), (Names{"2", "3"}));
    expect_numbered();

    // Clearing empties the list and sets the count label to 0. Listeners are told the list is
    // empty.
    choose_menu_item("清除所有");
    right_click(sm::kRequestList, 0);
    EXPECT_EQ(requests().row_count(), 0);
    EXPECT_EQ(form().label(sm::kRequestCountLabel).text(), "点歌列表：0首");
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestListEmpty) == 1; }));
}

TEST_F(LinkViewTest, DoubleClickingARowPlaysIt) {
    fill();
    const auto double_click = [this](int row, int hit) {
        form().raise(ui::UiEvent{.kind = EventKind::DoubleClick,
                                 .control = std::string(sm::kRequestList),
                                 .argument = hit,
                                 .row = row});
    };
    // Playback takes the row it plays out of the queue and names who asked for it.
    const std::string played_row_2 = "当前播放歌曲来自carol点播的：Song 3";
    // Playing row 2 takes request "3" out of the queue. A double-click that hits no row changes
    // nothing.
    double_click(2, ui::kHitRow);
    double_click(-1, ui::kHitNothing);
    EXPECT_EQ(queue_ids(), (Names{"1", "2"}));
    EXPECT_EQ(form().label(sm::kSkipNoticeLabel).text(), played_row_2);
    service_->clear_requests();
    // After the queue is cleared there is no row 0 to play, so the notice still names the earlier
    // song.
    double_click(0, ui::kHitRow);
    EXPECT_EQ(form().label(sm::kSkipNoticeLabel).text(), played_row_2);
}

// While the music service takes 3 s over a request's song detail, the window's event loop
// keeps running: a 500 ms clock ticks on, and a chat line sent after the request is relayed
// before the detail comes. Real time and the real event loop here, as the program runs.
TEST(SlowMusicService, TheWindowKeepsRunningWhileASongDetailIsOnItsWay) {
    // Real clocks, so the 500 ms Clock below ticks by itself instead of by hand.
    runtime::test_hooks::set_manual_clocks(false);
    fakes::FakeHttpServer fake;
    fake.set_handler([](const fakes::FakeRequest& r) {
        // Every detail request takes 3 s before it is answered.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return testing::song_detail_answer(r);
    });
    ServerGlobals globals;
    globals.port = 0;
    globals.music_host = MusicHost{"127.0.0.1", fake.port()};
    testing::QuietView view;
    testing::NoPlayer player;
    LinkService service(globals, view, player, runtime::make_window_poster(),
                        testing::loopback_link_options());
    service.toggle_server();
    ASSERT_TRUE(service.running());

    RawClient alice(service.server().port());
    RawClient bob(service.server().port());
    // Drives the window's event loop and both sockets every 5 ms until done() holds or the time
    // runs out. It returns a final done(), so success at the deadline still counts.
    const auto pump_until = [&](const std::function<bool()>& done, int limit_ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (!done() && std::chrono::steady_clock::now() < end) {
            ui::UiApplication::process_events();
            alice.pump();
            bob.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    // Two connections keep no order between them: each speaks once the one before is in.
    alice.send(n::kUserJoin, link_fields_payload({"alice", "10.0.0.5"}));
    ASSERT_TRUE(pump_until([&] { return alice.count(n::kLoginState) == 1; }, 5000));
    bob.send(n::kUserJoin, link_fields_payload({"bob", "10.0.0.6"}));
    // Both have their whole join sequences, alice also the one bob's join sent her.
    ASSERT_TRUE(pump_until(
        [&] { return alice.count(n::kLoginState) == 2 && bob.count(n::kLoginState) == 1; }, 5000));
    // Emptied so that names() at the end lists only what came after the request.
    alice.messages.clear();

    int ticks = 0;
    runtime::Clock clock;
    clock.set_handler([&] { ++ticks; });
    clock.set_period(500);
    const auto asked = std::chrono::steady_clock::now();
    alice.send(n::kRequestSong, link_fields_payload({"alice", "7"}));
    // Waiting until the request is pending ensures the slow detail fetch has begun before bob
    // speaks.
    ASSERT_TRUE(pump_until([&] { return service.requests_waiting() == 1; }, 5000));
    bob.send(n::kSendText, link_fields_payload({"u", "bob", "after the request"}));
    // The 10 s limit leaves room for the 3 s handler.
    ASSERT_TRUE(pump_until([&] { return alice.count(n::kRequestList) == 1; }, 10000));
    const auto took = std::chrono::steady_clock::now() - asked;
    clock.set_period(0);

    // Slightly under 3 s, to allow for clock granularity.
    EXPECT_GE(took, std::chrono::milliseconds(2900));
    // About six ticks in three seconds; a loaded machine may lose one or two.
    EXPECT_GE(ticks, 4);
    // The chat line did not wait for the song detail.
    EXPECT_EQ(alice.names(), (std::vector<std::string>{"收到信息", "已点歌曲"}));
    // Stops the service, then returns to manual clocks for the tests that follow.
    service.stop_link();
    runtime::test_hooks::set_manual_clocks(true);
}

}  // namespace
}  // namespace quarvel

// The main window's chrome over manual clocks: stacking notices, the side drawer, the page
// buttons, the panels, the hover tips and the tray.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QWidget>

#include "client/core/notice_layout.h"
#include "client/core/side_drawer.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_pictures.h"
#include "platform/ui/qt_bridge.h"
#include "tests/client/client_window_support.h"
#include "tests/fakes/fake_music_service.h"
#include "tests/fakes/raw_socket.h"
#include "tests/fakes/widget_input.h"

namespace quarvel {
namespace {

namespace n = main_names;
using ui::EventKind;
using ui::test_hooks::advance_clocks;

// Fixture over the shared client window support. click and the other control helpers raise events
// by control name straight at the form rather than through widgets. Only drag_from sends real
// mouse input, to a widget.
class ClientChromeTest : public testing::ClientWindowTest {
  protected:
    // The notices now on the window, by name.
    std::vector<std::string> notices() {
        // Collects every control whose name starts with the notice template's name followed by
        // "#". The hidden template itself never matches, so only the copies made for shown notices
        // are counted.
        std::vector<std::string> found;
        for (const std::string& name : form().control_names())
            if (name.rfind(std::string(n::kNoticeTemplate) + "#", 0) == 0) found.push_back(name);
        return found;
    }
    void click(std::string_view control) {
        form().raise(ui::UiEvent{.kind = EventKind::Click, .control = std::string(control)});
    }
    // The drawer slides sideways, so its left edge is the value the drawer tests compare with
    // kDrawerClosedLeft and kDrawerOpenLeft.
    int drawer_left() { return form().tabs(n::kDrawer).geometry().left; }
    // The listener presses near the widget's bottom right corner, moves 40 right and 30 down
    // and lets go.
    static void drag_from(QWidget* w) {
        // Five pixels in from the bottom right corner keeps the press inside the widget whatever
        // its size.
        const QPoint at(w->width() - 5, w->height() - 5);
        // The global point itself doesn't matter, only the 40,30 offset between press and release:
        // a window placed at 50,50 is expected at 90,80 after the drag.
        const QPoint global(600, 500);
        const QPoint by(40, 30);
        ui::testing::press(w, at, global);
        // The move reports the left button as held, as during a real drag.
        ui::testing::move_to(w, at + by, global + by, Qt::LeftButton);
        ui::testing::release(w, at + by, global + by);
    }
};

// Times below are counted from the first show_toast at 0 ms. The first notice shows at top 10,
// rests at 120, and a notice shown while another is showing stacks under it. Each notice rests
// 1500 ms, then is hidden, dropped from toast_count and removed from the form.
TEST_F(ClientChromeTest, NoticesStackWhileShowingAndTheNextStartsAtTheTopAgain) {
    open();
    window().show_toast(true, "连接成功！");
    ASSERT_EQ(notices().size(), 1u);
    std::string first = notices()[0];
    ui::Control a = form().control(first);
    EXPECT_EQ(a.text(), "连接成功！");
    EXPECT_EQ(a.picture(), client_pictures::kNoticeSuccess);
    EXPECT_FALSE(a.enabled());  // a success notice is the disabled one
    EXPECT_TRUE(a.visible());
    // 800 / 2 - 115 = 285, so the 248-wide notice starts at left 285 and top 10 in the 800-wide
    // window.
    EXPECT_EQ(a.geometry(), (ui::Rect{800 / 2 - 115, 10, 248, 50}));
    EXPECT_EQ(window().toast_count(), 1);
    // At 250 ms the first notice has slid down to its resting top of 120.
    advance_clocks(250);
    EXPECT_EQ(a.geometry().top, 120);

    advance_clocks(250);  // half a second later, a second notice
    // The false flag gives the failure picture and leaves the notice enabled, unlike the success
    // notice above.
    window().show_toast(false, "连接失败！！");
    ASSERT_EQ(notices().size(), 2u);
    ui::Control b = form().control(notices()[1]);
    EXPECT_EQ(b.picture(), client_pictures::kNoticeFailure);
    EXPECT_TRUE(b.enabled());
    EXPECT_EQ(window().toast_count(), 2);
    advance_clocks(250);
    // The second rests at 180, which is 60 below the first: the first's height of 50 plus a gap of
    // 10.
    EXPECT_EQ(b.geometry().top, 180);

    // The clock now stands at 1749 ms. The first notice is already hidden but toast_count still
    // includes it.
    advance_clocks(999);  // 1500 ms after it came, the first is hidden
    EXPECT_FALSE(form().control(first).visible());
    EXPECT_EQ(window().toast_count(), 2);
    // At 1750 ms (250 ms of slide plus 1500 ms at rest) the count falls to 1.
    advance_clocks(1);  // it rested 1500 ms at its place: it leaves
    EXPECT_EQ(window().toast_count(), 1);
    advance_clocks(200);
    // By 1950 ms the hidden notice's control is gone from the form as well.
    EXPECT_FALSE(form().has(first));
    advance_clocks(500);
    // At 2450 ms the second notice has left the count too; it was shown at 500 ms and at rest from
    // 750 ms.
    EXPECT_EQ(window().toast_count(), 0);
    advance_clocks(500);
    // At 2950 ms no notice controls remain on the form.
    EXPECT_TRUE(notices().empty());

    window().show_toast(true, "第三条");
    advance_clocks(250);
    // With the stack empty, a new notice rests at 120 again instead of below the notices that
    // left.
    EXPECT_EQ(form().control(notices()[0]).geometry().top, 120);
    advance_clocks(5000);
    // 5000 ms covers the notice's whole lifetime, so both its control and its count are gone.
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(window().toast_count(), 0);
}

TEST_F(ClientChromeTest, NoticesGoQuietlyWhenTheWindowGoesFirst) {
    open();
    window().show_toast(true, "a");
    // Destroying the window while a notice still has timed steps pending checks that those steps
    // can run afterwards. The test passes as long as advancing the clocks doesn't touch the
    // destroyed window.
    app_.reset();
    advance_clocks(5000);  // no continuation touches the window that is gone
    SUCCEED();
}

TEST_F(ClientChromeTest, TheDrawerButtonsOpenSwitchAndCloseIt) {
    open();
    // Showing the lyrics panel first lets the click prove that opening the drawer hides it.
    form().control(n::kLyricsPanel).set_visible(true);
    click(n::kUsersButton);
    EXPECT_FALSE(form().control(n::kLyricsPanel).visible());
    EXPECT_EQ(form().tabs(n::kDrawer).current_page(), n::kUsersPage);
    // The click sets the drawer's page at once, but its position only changes at the first clock
    // step.
    EXPECT_EQ(drawer_left(), kDrawerClosedLeft);  // the slide begins at the next step
    advance_clocks(100);
    // 100 ms in, the drawer lies strictly between its closed and open edges.
    int midway = drawer_left();
    EXPECT_LT(midway, kDrawerClosedLeft);
    EXPECT_GT(midway, kDrawerOpenLeft);
    click(n::kQueueButton);  // during a slide: nothing
    EXPECT_EQ(form().tabs(n::kDrawer).current_page(), n::kUsersPage);
    // 300 ms after the first click the slide has ended at the open edge, with the drawer's top at
    // kDrawerTop.
    advance_clocks(200);
    EXPECT_EQ(drawer_left(), kDrawerOpenLeft);
    EXPECT_EQ(form().tabs(n::kDrawer).geometry().top, kDrawerTop);

    click(n::kQueueButton);  // open on the other page: switch without a slide
    EXPECT_EQ(form().tabs(n::kDrawer).current_page(), n::kQueuePage);
    advance_clocks(300);
    EXPECT_EQ(drawer_left(), kDrawerOpenLeft);

    click(n::kQueueButton);  // its own page: close
    advance_clocks(300);
    EXPECT_EQ(drawer_left(), kDrawerClosedLeft);

    // The group name label opens the drawer on the users page, as the users button does.
    click(n::kGroupName);
    advance_clocks(300);
    EXPECT_EQ(drawer_left(), kDrawerOpenLeft);
    EXPECT_EQ(form().tabs(n::kDrawer).current_page(), n::kUsersPage);
    click(n::kSongTime);  // the player bar closes it
    advance_clocks(300);
    EXPECT_EQ(drawer_left(), kDrawerClosedLeft);
    // A click on the lyric line while the drawer is closed starts no slide.
    click(n::kLyricLine);  // closed: stays closed
    advance_clocks(300);
    EXPECT_EQ(drawer_left(), kDrawerClosedLeft);
}

// The chat input reacts to LeftDown, the event the form test's table binds on it, not to Click.
// One press closes the drawer and hides both panels.
TEST_F(ClientChromeTest, APressInTheChatInputFoldsTheDrawerAndThePanelsAway) {
    open();
    click(n::kUsersButton);
    advance_clocks(300);
    form().control(n::kLyricsPanel).set_visible(true);
    form().control(n::kEmoticonPanel).set_visible(true);
    form().raise(ui::UiEvent{.kind = EventKind::LeftDown, .control = std::string(n::kChatInput)});
    advance_clocks(300);
    EXPECT_EQ(drawer_left(), kDrawerClosedLeft);
    EXPECT_FALSE(form().control(n::kLyricsPanel).visible());
    EXPECT_FALSE(form().control(n::kEmoticonPanel).visible());
}

// Every control the music pages drag the window by, pressed where the listener would (a list
// in its rows, a page on its background) and moved: the window follows.
TEST_F(ClientChromeTest, TheMusicPagesDragTheWindowByTheirListsLabelsAndPages) {
    open();
    // The window is shown so that the widgets receiving the mouse input are visible.
    window().show();
    struct Case {
        std::string_view control;
        int page;           // of 选择夹EX1
        int playlist_page;  // of 选择夹EX_歌单
    };
    const Case cases[] = {
        {n::kSearchList, n::kSearchPage, 0},
        {n::kPages, n::kSearchPage, 0},
        {n::kPlaylistPages, n::kPlaylistPage, n::kPlaylistGridPage},
        {n::kPlaylistGrid, n::kPlaylistPage, n::kPlaylistGridPage},
        {n::kPlaylistName, n::kPlaylistPage, n::kPlaylistDetailPage},
        {n::kPlaylistCount, n::kPlaylistPage, n::kPlaylistDetailPage},
        {n::kPlaylistDescription, n::kPlaylistPage, n::kPlaylistDetailPage},
        {n::kTrackList, n::kPlaylistPage, n::kPlaylistDetailPage},
    };
    for (const Case& c : cases) {
        // Choosing the main page and the playlist tab brings the control's page to the front, so
        // the press reaches a visible widget.
        window().select_page(c.page);
        form().tabs(n::kPlaylistPages).set_current_page(c.playlist_page);
        // Each case starts from 50,50, so the expected 90,80 is exactly the drag's 40,30 offset.
        form().move(50, 50);
        QWidget* w = ui::widget_of(form().control(c.control));
        // Where a press lands: a list's rows, a tab control's page.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) w = area->viewport();
        if (form().control(c.control).kind() == ui::ControlKind::Tabs) {
            // Keeps the last visible direct child, which the test takes as the tab control's page
            // now showing.
            for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (child->isVisible()) w = child;
        }
        drag_from(w);
        // The streamed control name shows which case failed.
        EXPECT_EQ(form().position(), (ui::Point{90, 80})) << std::string(c.control);
    }
}

// The settings panel drags the window from its background and from its title alike.
TEST_F(ClientChromeTest, TheSettingsPanelDragsTheWindowFromItsTitleToo) {
    open();
    window().show();
    form().control(n::kSettingsPanel).set_visible(true);
    // The group box and its title label both have LeftDown bound in the form test's table. A drag
    // from either must move the window by the same offset.
    for (std::string_view control : {n::kSettingsPanel, n::kSettingsTitle}) {
        form().move(50, 50);
        drag_from(ui::widget_of(form().control(control)));
        EXPECT_EQ(form().position(), (ui::Point{90, 80})) << std::string(control);
    }
}

TEST_F(ClientChromeTest, ThePageButtonsSwitchPagesAndTheChatPageSlidesTheDrawerClosed) {
    // The fake service answers the requests the search and playlist pages make. write_settings
    // points music_host at its port on the loopback address.
    fakes::FakeMusicService service;
    write_settings("[Wind]\r\nmusic_host=127.0.0.1:" + std::to_string(service.port()) + "\r\n");
    open();
    click(n::kUsersButton);
    advance_clocks(300);
    form().control(n::kEmoticonPanel).set_visible(true);
    click(n::kNavSearch);
    EXPECT_EQ(form().tabs(n::kPages).current_page(), n::kSearchPage);
    // The page buttons work as a group: the chosen one gets selection 1 and the chat button drops
    // to 0.
    EXPECT_EQ(form().button(n::kNavSearch).selection(), 1);
    EXPECT_EQ(form().button(n::kNavChat).selection(), 0);
    // Switching away from chat closes an open drawer at once, with no slide, and hides the
    // emoticon panel.
    EXPECT_EQ(drawer_left(), kDrawerClosedLeft);  // at once, no slide
    EXPECT_FALSE(form().control(n::kEmoticonPanel).visible());

    click(n::kNavPlaylists);
    EXPECT_EQ(form().tabs(n::kPages).current_page(), n::kPlaylistPage);
    EXPECT_EQ(form().button(n::kNavSearch).selection(), 0);

    click(n::kNavChat);
    EXPECT_EQ(form().tabs(n::kPages).current_page(), n::kChatPage);
    click(n::kUsersButton);
    advance_clocks(300);
    // Clearing the chat button's selection makes the next click act as a switch to chat from
    // another page.
    form().button(n::kNavChat).set_selection(0);  // as if another page had been chosen
    click(n::kNavChat);
    // Right after the click the drawer is still at its open edge. The chat page closes it with a
    // slide that has ended 300 ms later.
    EXPECT_EQ(drawer_left(), kDrawerOpenLeft);  // it slides
    advance_clocks(300);
    EXPECT_EQ(drawer_left(), kDrawerClosedLeft);
}

TEST_F(ClientChromeTest, ThePageButtonsOpenTheirMusicPages) {
    fakes::FakeMusicService service;
    write_settings("[Wind]\r\nmusic_host=127.0.0.1:" + std::to_string(service.port()) + "\r\n");
    open();
    click(n::kNavSearch);
    // The test pumps events until the page's first request has reached the fake service exactly
    // once.
    ASSERT_TRUE(testing::pump_until([&] { return service.request_count("/search/default") == 1; }));
    EXPECT_EQ(form().tabs(n::kPages).current_page(), n::kSearchPage);
    click(n::kNavPlaylists);
    ASSERT_TRUE(testing::pump_until([&] { return service.request_count("/top/playlist") == 1; }));
    EXPECT_EQ(form().tabs(n::kPages).current_page(), n::kPlaylistPage);
}

TEST_F(ClientChromeTest, TheSettingsPanelComesAndGoes) {
    open();
    // The settings panel is visible right after start-up.
    EXPECT_TRUE(form().control(n::kSettingsPanel).visible());
    click(n::kSettingsClose);
    EXPECT_FALSE(form().control(n::kSettingsPanel).visible());
    click(n::kSettingsButton);
    EXPECT_TRUE(form().control(n::kSettingsPanel).visible());
    // Reopened by the settings button, the panel stands at left 232, its place in the form table.
    EXPECT_EQ(form().control(n::kSettingsPanel).geometry().left, 232);
    click(n::kSettingsButton);
    EXPECT_FALSE(form().control(n::kSettingsPanel).visible());
    // Each click flips the auto-connect button's selection between 1 and 0.
    click(n::kAutoConnect);
    EXPECT_EQ(form().button(n::kAutoConnect).selection(), 1);
    click(n::kAutoConnect);
    EXPECT_EQ(form().button(n::kAutoConnect).selection(), 0);
}

TEST_F(ClientChromeTest, ConnectingToAPortNobodyListensOnEndsAsAFailure) {
    // closed_port yields a port with nothing listening on it, so the connect attempt fails.
    const int closed = testing::closed_port();
    open();
    form().edit(n::kServerAddress).set_text("127.0.0.1");
    form().edit(n::kServerPort).set_text(std::to_string(closed));
    click(n::kConnect);
    // The failure arrives later as a single notice, so the test pumps events until it appears.
    ASSERT_TRUE(testing::pump_until([&] { return notices().size() == 1; }));
    EXPECT_EQ(form().control(notices()[0]).text(), "连接失败！！");
    // After the failure the connect button's selection is 0 and the settings panel stays open.
    EXPECT_EQ(form().button(n::kConnect).selection(), 0);
    EXPECT_TRUE(form().control(n::kSettingsPanel).visible());
}

TEST_F(ClientChromeTest, HoverTipsFollowTheStateOfTheirControls) {
    open();
    // Raises MouseEnter with argument 1 straight at the form and reads back whatever tip text is
    // showing.
    auto enter = [&](std::string_view c) {
        form().raise(
            ui::UiEvent{.kind = EventKind::MouseEnter, .control = std::string(c), .argument = 1});
        return ui::tip_text();
    };
    EXPECT_EQ(enter(n::kAutoConnect), "开启自动连接，打开软件启动会变慢");
    // The auto-connect and sound-switch tips depend on the button's selection when the pointer
    // enters, so changing the selection changes the next tip.
    form().button(n::kAutoConnect).set_selection(1);
    EXPECT_EQ(enter(n::kAutoConnect), "关闭自动连接");
    EXPECT_EQ(enter(n::kSoundSwitch), "打开声音");
    form().button(n::kSoundSwitch).set_selection(1);
    EXPECT_EQ(enter(n::kSoundSwitch), "关闭声音");
    EXPECT_EQ(enter(n::kNickname), "你的名字");
    EXPECT_EQ(enter(n::kEmoticonTabs[5]), "dowdow");
    EXPECT_EQ(enter(n::kSend), "按F5键发送");
    EXPECT_EQ(enter(n::kAvatar), "点击更换头像");
    EXPECT_EQ(enter(n::kServerAddress), "请输入服务端IP地址");
    EXPECT_EQ(enter(n::kMinimise), "最小化");
    // Leaving the control hides its tip.
    form().raise(ui::UiEvent{.kind = EventKind::MouseLeave, .control = std::string(n::kMinimise)});
    EXPECT_FALSE(ui::tip_showing());
    // The nickname is shown as the plain text it is.
    form().edit(n::kNickname).set_text("<b>粗</b>");
    // Markup in the nickname comes back unchanged as the tip text.
    EXPECT_EQ(enter(n::kNickname), "<b>粗</b>");
    // A tip that is left alone is gone after 3000 ms.
    advance_clocks(3000);
    EXPECT_FALSE(ui::tip_showing());
}

TEST_F(ClientChromeTest, MinimisingGoesToTheTrayAndItsMenuHasThreeItems) {
    open();
    window().show();
    click(n::kMinimise);
    // Minimising hides the form and shows the tray icon.
    EXPECT_FALSE(form().visible());
    EXPECT_TRUE(window().tray().shown());
    ui::test_hooks::set_cursor_position(ui::Point{1000, 700});
    // menus records the menus the window pops up. A right release on the tray must pop up exactly
    // one, with these three items in order.
    window().tray().raise_event(ui::kTrayRightUp);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].items, (std::vector<std::string>{"歌词显示", "关于", "退出"}));
    // A left release on the tray shows the form again and hides the tray icon.
    window().tray().raise_event(ui::kTrayLeftUp);
    EXPECT_TRUE(form().visible());
    EXPECT_FALSE(window().tray().shown());
}

}  // namespace
}  // namespace quarvel

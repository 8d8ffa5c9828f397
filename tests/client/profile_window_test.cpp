// The avatar and nickname window against a fake random-avatar service.
#include "client/forms/profile_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "client/forms/client_main_names.h"
#include "client/forms/profile_names.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/qt_bridge.h"
#include "tests/client/client_window_support.h"
#include "tests/fakes/fake_http_server.h"
#include "tests/fakes/png_bytes.h"
#include "tests/fakes/widget_input.h"

namespace quarvel {
namespace {

namespace p = profile_names;
using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;
using ui::EventKind;

// Fixture for the profile window against a fake random-avatar service. open_main points the
// client's avatar_service setting at that service, so every random draw and picture fetch goes
// through the handler below.
class ProfileWindowTest : public testing::ClientWindowTest {
  protected:
    void SetUp() override {
        ClientWindowTest::SetUp();
        // The service hands out a new picture for every request: /img/1.png, /img/2.png...
        service.set_handler([this](const FakeRequest& r) {
            if (r.path == "/api/rand.avatar") {
                std::lock_guard lock(mutex);
                kinds.push_back(r.query_value("sort"));
                // The answer has a code but no imgurl field, which the window is expected to treat
                // as no picture at all.
                if (without_imgurl) return FakeResponse::text(R"({"code":"500"})");
                int n = ++handed_out;
                return FakeResponse::text(R"({"code":"200","imgurl":")" +
                                              service.url("/img/" + std::to_string(n) + ".png") +
                                              "\"}",
                                          "application/json");
            }
            if (r.path.rfind("/img/", 0) == 0)
                return FakeResponse::bytes(testing::png_bytes(100, 100, Qt::red), "image/png");
            return FakeResponse::status_only(404);
        });
        service.serve("/own.png",
                      FakeResponse::bytes(testing::png_bytes(80, 80, Qt::blue), "image/png"));
    }
    // The own avatar goes under 头像 in [Wind]; an empty `own_avatar` still writes the key, with no
    // value.
    ClientMainWindow& open_main(const std::string& own_avatar) {
        write_settings("[Wind]\r\n用户名=小明\r\n头像=" + own_avatar +
                       "\r\navatar_service=" + service.base_url() + "\r\n");
        return open().window();
    }
    ProfileWindow& profile() { return *window().profile_window(); }
    ui::Picture picture() { return profile().form().picture(p::kPicture); }
    // A copy is taken under the lock, because the handler may append from the server thread at the
    // same time.
    std::vector<std::string> requested_kinds() {
        std::lock_guard lock(mutex);
        return kinds;
    }

    FakeHttpServer service;
    std::mutex mutex;
    std::vector<std::string> kinds;
    std::atomic<int> handed_out{0};
    std::atomic<bool> without_imgurl{false};
};

// Clicking the main window's avatar opens the profile window, which fetches /own.png only: no
// random draw is requested. The window opens 260 right of and 68 below the main window.
TEST_F(ProfileWindowTest, OpeningShowsTheOwnAvatarAndNickname) {
    open_main(service.url("/own.png"));
    window().form().raise(
        ui::UiEvent{.kind = EventKind::Click, .control = std::string(main_names::kAvatar)});
    ASSERT_NE(window().profile_window(), nullptr);
    EXPECT_EQ(profile().form().edit(p::kNickname).text(), "小明");
    EXPECT_EQ(profile().chosen_avatar_url(), service.url("/own.png"));
    // The picture arrives asynchronously, so events are pumped until it is set.
    ASSERT_TRUE(testing::pump_until([&] { return picture().has_image(); }));
    EXPECT_TRUE(requested_kinds().empty());
    ui::Point main_at = window().form().position();
    EXPECT_EQ(profile().form().position(), (ui::Point{main_at.x + 260, main_at.y + 68}));
}

TEST_F(ProfileWindowTest, WithoutAnAvatarOrAKindNothingIsAskedAndNothingShown) {
    open_main("");
    window().open_profile_window();
    // The predicate never holds; this only lets 200 ms of events pass, and the false result is
    // ignored.
    testing::pump_until([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(picture().has_image());
    EXPECT_EQ(profile().chosen_avatar_url(), "");
    EXPECT_EQ(service.request_count(), 0u);
}

TEST_F(ProfileWindowTest, PickingAKindDrawsARandomAvatarOfThatKind) {
    open_main("");
    window().open_profile_window();
    // Radio 3's kind is sent as the percent-encoded sort value checked below, and the first draw
    // yields /img/1.png.
    ui::testing::click(ui::widget_of(profile().form().radio(p::kKindRadios[3])));
    ASSERT_TRUE(testing::pump_until([&] { return picture().has_image(); }));
    EXPECT_EQ(requested_kinds(), (std::vector<std::string>{"%E5%8A%A8%E6%BC%AB%E5%A5%B3"}));
    EXPECT_EQ(profile().chosen_avatar_url(), service.url("/img/1.png"));
    // The radio already on: nothing more.
    ui::testing::click(ui::widget_of(profile().form().radio(p::kKindRadios[3])));
    // Another one.
    profile().form().raise(
        ui::UiEvent{.kind = EventKind::Click, .control = std::string(p::kAnother)});
    ASSERT_TRUE(testing::pump_until(
        [&] { return profile().chosen_avatar_url() == service.url("/img/2.png"); }));
    // Two requests in all: one from the first radio click and one from kAnother. So clicking the
    // radio already on asked for nothing.
    EXPECT_EQ(requested_kinds().size(), 2u);
    EXPECT_TRUE(profile().form().radio(p::kKindRadios[3]).checked());
    EXPECT_FALSE(profile().form().radio(p::kKindRadios[0]).checked());
}

// Apply passes even an empty nickname to the main window, raising its Changed event exactly once.
// It sets the own avatar URL at once, while the profile window closes and the main picture loads
// later.
TEST_F(ProfileWindowTest, ConfirmingHandsNicknameAndAvatarToTheMainWindow) {
    open_main(service.url("/own.png"));
    int name_changes = 0;
    window().form().bind(main_names::kNickname, EventKind::Changed,
                         [&](const ui::UiEvent&) { ++name_changes; });
    window().open_profile_window();
    ui::testing::click(ui::widget_of(profile().form().radio(p::kKindRadios[0])));
    ASSERT_TRUE(testing::pump_until(
        [&] { return profile().chosen_avatar_url() == service.url("/img/1.png"); }));
    profile().form().edit(p::kNickname).set_text("");
    profile().form().raise(
        ui::UiEvent{.kind = EventKind::Click, .control = std::string(p::kApply)});
    EXPECT_EQ(window().form().edit(main_names::kNickname).text(), "");
    EXPECT_EQ(name_changes, 1);
    EXPECT_EQ(globals().own_avatar_url, service.url("/img/1.png"));
    EXPECT_TRUE(testing::pump_until([&] { return window().profile_window() == nullptr; }));
    ASSERT_TRUE(testing::pump_until(
        [&] { return window().form().picture(main_names::kAvatar).has_image(); }));
    window().close_client_main_window();
    // The settings file is read after the main window closes, by which point the drawn URL has
    // been written under Wind/头像.
    EXPECT_EQ(IniFile::load(settings_file()).value("Wind", "头像"), service.url("/img/1.png"));
}

TEST_F(ProfileWindowTest, AnAnswerWithoutAPictureKeepsTheOldAvatarOnConfirmation) {
    open_main(service.url("/own.png"));
    window().open_profile_window();
    // Set after opening, so only the random draw gets the imgurl-less answer. That answer clears
    // both the chosen URL and the picture, and Apply then leaves /own.png in place.
    without_imgurl = true;
    ui::testing::click(ui::widget_of(profile().form().radio(p::kKindRadios[1])));
    ASSERT_TRUE(testing::pump_until([&] { return profile().chosen_avatar_url().empty(); }));
    ASSERT_TRUE(testing::pump_until([&] { return !picture().has_image(); }));
    profile().form().raise(
        ui::UiEvent{.kind = EventKind::Click, .control = std::string(p::kApply)});
    EXPECT_EQ(globals().own_avatar_url, service.url("/own.png"));
}

TEST_F(ProfileWindowTest, CopyingTakesTheDrawnAvatarButLeavesTheMainPictureAlone) {
    open_main(service.url("/own.png"));
    window().open_profile_window();
    ui::testing::click(ui::widget_of(profile().form().radio(p::kKindRadios[2])));
    ASSERT_TRUE(testing::pump_until(
        [&] { return profile().chosen_avatar_url() == service.url("/img/1.png"); }));
    // Text is put on the clipboard first, so clipboard_has_picture proves that the copy replaced
    // it.
    ui::set_clipboard_text("before");
    ui::PopupMenu& menu = profile().copy_menu();
    ASSERT_EQ(menu.item_count(), 1);
    EXPECT_EQ(menu.item_text(profile().copy_item()), "复制到剪辑板");
    profile().copy_avatar_picture();
    ASSERT_TRUE(testing::pump_until([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].text, "复制成功！");
    EXPECT_TRUE(ui::clipboard_has_picture());
    // The test expects the global to hold the drawn URL already, yet closing with kClose must not
    // redraw the main window's picture.
    EXPECT_EQ(globals().own_avatar_url, service.url("/img/1.png"));
    std::string main_picture = window().form().picture(main_names::kAvatar).image_bytes();
    profile().form().raise(
        ui::UiEvent{.kind = EventKind::Click, .control = std::string(p::kClose)});
    EXPECT_TRUE(testing::pump_until([&] { return window().profile_window() == nullptr; }));
    EXPECT_EQ(window().form().picture(main_names::kAvatar).image_bytes(), main_picture);
    EXPECT_EQ(globals().own_avatar_url, service.url("/img/1.png"));
}

TEST_F(ProfileWindowTest, CopyingAPictureThatCannotBeFetchedSaysSo) {
    // /missing.png falls through to the handler's 404, so copying ends in the failure box.
    open_main(service.url("/missing.png"));
    window().open_profile_window();
    profile().copy_avatar_picture();
    ASSERT_TRUE(testing::pump_until([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].text, "复制失败！");
}

TEST_F(ProfileWindowTest, OnlyTheNewestAnswerIsShown) {
    // The first request is slow, the second quick: the first answer comes last and is dropped.
    std::atomic<int> calls{0};
    // This handler replaces the fixture's. The first draw answers after 600 ms, and any other path
    // gets a 50x50 green PNG.
    service.set_handler([&](const FakeRequest& r) {
        if (r.path == "/api/rand.avatar") {
            int n = ++calls;
            FakeResponse answer = FakeResponse::text(
                R"({"imgurl":")" + service.url("/img/" + std::to_string(n) + ".png") + "\"}");
            if (n == 1) answer.delay = std::chrono::milliseconds(600);
            return answer;
        }
        return FakeResponse::bytes(testing::png_bytes(50, 50, Qt::green), "image/png");
    });
    open_main("");
    window().open_profile_window();
    ui::testing::click(ui::widget_of(profile().form().radio(p::kKindRadios[0])));
    // Waiting for the first request makes the second draw start while the first is still in
    // flight.
    ASSERT_TRUE(service.wait_for_requests(1, std::chrono::seconds(10)));
    profile().show_another_avatar();
    ASSERT_TRUE(testing::pump_until(
        [&] { return profile().chosen_avatar_url() == service.url("/img/2.png"); }));
    // 900 ms exceeds the 600 ms delay, so the stale /img/1.png answer has arrived by now and must
    // have been dropped.
    testing::pump_until([] { return false; }, std::chrono::milliseconds(900));
    EXPECT_EQ(profile().chosen_avatar_url(), service.url("/img/2.png"));
}

TEST_F(ProfileWindowTest, TheCloseButtonAndThePictureHaveTheirTips) {
    open_main("");
    window().open_profile_window();
    profile().form().raise(
        ui::UiEvent{.kind = EventKind::MouseEnter, .control = std::string(p::kPicture)});
    EXPECT_EQ(ui::tip_text(), "右键复制图片");
    profile().form().raise(
        ui::UiEvent{.kind = EventKind::MouseEnter, .control = std::string(p::kClose)});
    EXPECT_EQ(ui::tip_text(), "关闭");
    // The cursor is fixed before the right click; TearDown resets it. The fixture's menu hook
    // records the menu and chooses nothing.
    ui::test_hooks::set_cursor_position(ui::Point{10, 10});
    profile().form().raise(
        ui::UiEvent{.kind = EventKind::RightClick, .control = std::string(p::kPicture)});
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].items, (std::vector<std::string>{"复制到剪辑板"}));
}

}  // namespace
}  // namespace quarvel

// The server as one object: the main window's close stops what the program runs (the clocks,
// the service, the sound), and the window asks it for the player's state. A real LinkServer on
// 127.0.0.1 with bare-socket clients, the fake music service and a scripted song player.
#include "server/forms/server_application.h"

#include <gtest/gtest.h>

#include "platform/ui/test_hooks.h"
#include "server/forms/server_main_names.h"
#include "tests/server/playback_fixture.h"
#include "tests/server/server_window_fixture.h"

namespace quarvel {
namespace {

namespace sm = server_names;
using ui::EventKind;

class ServerApplicationTest : public testing::ServerWindowFixture<testing::PlaybackFixture> {
  protected:
    ServerApplicationTest() {
        ui::test_hooks::set_system_tray_available(false);
        open_window();
    }
    ~ServerApplicationTest() override {
        close_program();
        ui::test_hooks::set_system_tray_available(std::nullopt);
    }

    void click(std::string_view control) {
        window_->form().raise(
            ui::UiEvent{.kind = EventKind::Click, .control = std::string(control)});
    }
};

TEST_F(ServerApplicationTest, TheWindowsCloseStopsTheClocksTheServiceAndTheSound) {
    click(sm::kStartButton);
    ASSERT_TRUE(service_->running());
    port_ = service_->server().port();
    join("alice");
    add_song("7");
    queue_song("7");
    tick();
    ASSERT_TRUE(started());
    ASSERT_EQ(player_->state(now_stream()), StreamState::playing);
    EXPECT_EQ(window_->control_tip_text(sm::kPauseButton), "暂停");
    ASSERT_EQ(request_period(), 500);

    window_->close_main_window();
    EXPECT_EQ(request_period(), 0);
    EXPECT_EQ(progress_period(), 0);
    EXPECT_FALSE(service_->server().is_running());
    EXPECT_EQ(player_->frees, 1) << "the sound output closed";
    EXPECT_EQ(now_stream(), 0u);
}

}  // namespace
}  // namespace quarvel

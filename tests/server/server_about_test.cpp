// The tray menu's 关于: a box with the program and its version.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/test_hooks.h"
#include "server/forms/server_main_window.h"
#include "tests/fakes/temp_dir.h"

namespace quarvel {
namespace {

TEST(ServerAbout, TheTrayMenusAboutShowsTheVersion) {
    std::vector<ui::test_hooks::MessageBoxCall> boxes;
    // Records every message box instead of showing it, and answers 1 so the call returns at once.
    ui::test_hooks::set_message_box_hook([&](const ui::test_hooks::MessageBoxCall& call) {
        boxes.push_back(call);
        return 1;
    });
    testing::TempDir dir;
    ServerGlobals globals;
    ServerWindowOptions options;
    options.settings_file = dir.path() / "sys.ini";
    options.key_folder = dir.path() / "keys";
    options.local_address = "192.168.1.23";
    ServerMainWindow window(globals, options);
    // The About item's id is read from the window, so the menu hook can return it without a
    // hard-coded number.
    const int about = window.menu_items().about;
    ui::test_hooks::set_menu_hook([about](const ui::test_hooks::MenuCall&) { return about; });

    // While the menu hook answers with the About id, this tray event must end in exactly one
    // message box.
    window.handle_tray_event(3);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "QuarvelServer V5.1");
    EXPECT_EQ(boxes[0].title, "关于");
    // Showing the box must not close the main window.
    EXPECT_FALSE(window.form().closed());

    // Puts both hooks back to their plain answers, so later tests in the same process see neither
    // the recording nor the About choice.
    ui::test_hooks::set_menu_hook([](const auto&) { return -1; });
    ui::test_hooks::set_message_box_hook([](const auto&) { return 1; });
}

}  // namespace
}  // namespace quarvel

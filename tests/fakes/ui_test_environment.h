#pragma once
// One platform runtime for a whole test program: manual clocks, and no real tray, menus or
// message boxes. A control name a window does not have fails the running test with the name
// (a test that tries unknown names on purpose sets its own reporter).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/test_hooks.h"
#include "platform/ui/ui_application.h"

namespace quarvel::testing {

// A name a window does not have fails the running test with the report.
inline void fail_test_on_unknown_control() {
    ui::test_hooks::set_unknown_control_reporter(
        [](const std::string& message) { ADD_FAILURE() << message; });
}

class UiTestEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "quarvel_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<ui::UiApplication>(argc, argv);
        ui::test_hooks::set_manual_clocks(true);
        ui::test_hooks::set_message_box_hook([](const auto&) { return 1; });
        ui::test_hooks::set_menu_hook([](const auto&) { return -1; });
        fail_test_on_unknown_control();
    }
    void TearDown() override {
        ui::test_hooks::set_unknown_control_reporter(nullptr);
        app_.reset();
    }

  private:
    std::unique_ptr<ui::UiApplication> app_;
};

}  // namespace quarvel::testing

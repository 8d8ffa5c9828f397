#pragma once
// One platform runtime for a whole test program, with manual clocks and no real tray, menus or
// message boxes.

#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/test_hooks.h"
#include "platform/ui/ui_application.h"

namespace quarvel::testing {

class UiTestEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "server_window_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<ui::UiApplication>(argc, argv);
        ui::test_hooks::set_manual_clocks(true);
        ui::test_hooks::set_message_box_hook([](const auto&) { return 1; });
        ui::test_hooks::set_menu_hook([](const auto&) { return -1; });
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<ui::UiApplication> app_;
};

}  // namespace quarvel::testing

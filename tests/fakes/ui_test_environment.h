#pragma once
// One platform runtime for a whole test program: manual clocks, and no real tray, menus or
// message boxes. Control names are strict: asking a window for a control it does not have
// fails the running test with the name (a suite that tries unknown names on purpose turns it
// off).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/test_hooks.h"
#include "platform/ui/ui_application.h"

namespace quarvel::testing {

class UiTestEnvironment : public ::testing::Environment {
  public:
    struct Options {
        bool strict_names = true;
    };
    UiTestEnvironment() = default;
    explicit UiTestEnvironment(Options options) : options_(options) {}

    void SetUp() override {
        static int argc = 1;
        static char name[] = "quarvel_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<ui::UiApplication>(argc, argv);
        ui::test_hooks::set_manual_clocks(true);
        ui::test_hooks::set_message_box_hook([](const auto&) { return 1; });
        ui::test_hooks::set_menu_hook([](const auto&) { return -1; });
        if (options_.strict_names) {
            ui::test_hooks::set_strict_control_names(true);
            ui::test_hooks::set_unknown_control_reporter(
                [](const std::string& message) { ADD_FAILURE() << message; });
        }
    }
    void TearDown() override {
        ui::test_hooks::set_strict_control_names(false);
        ui::test_hooks::set_unknown_control_reporter(nullptr);
        app_.reset();
    }

  private:
    Options options_;
    std::unique_ptr<ui::UiApplication> app_;
};

}  // namespace quarvel::testing

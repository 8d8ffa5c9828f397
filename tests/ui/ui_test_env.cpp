// The Qt application every ui test runs in (offscreen).
#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/ui_application.h"

namespace quarvel::ui {
namespace {

class UiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { app_ = std::make_unique<UiApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    char name_[9] = "ui_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<UiApplication> app_;
};

[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace
}  // namespace quarvel::ui

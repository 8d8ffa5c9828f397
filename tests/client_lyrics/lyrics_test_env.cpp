// The platform runtime every desktop-lyrics test runs in (offscreen).
#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/ui_application.h"

namespace quarvel {
namespace {

class LyricsTestEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { app_ = std::make_unique<ui::UiApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    char name_[13] = "lyrics_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<ui::UiApplication> app_;
};

[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new LyricsTestEnvironment);

}  // namespace
}  // namespace quarvel

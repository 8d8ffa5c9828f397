// Every client window test runs in the shared test runtime.
#include "tests/fakes/ui_test_environment.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new quarvel::testing::UiTestEnvironment);

}  // namespace

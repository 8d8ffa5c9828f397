// Proves the test harness itself runs: the suite links and GoogleTest reports.
#include <gtest/gtest.h>

TEST(BuildSmoke, HarnessRuns) {
    EXPECT_EQ(1 + 1, 2);
}

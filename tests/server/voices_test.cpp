// Voice names and the ids the speech service knows them by.
#include "server/core/voices.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

TEST(Voices, SixteenNamesInOrderWithTheirPinyinIds) {
    ASSERT_EQ(kServerVoices.size(), 16u);
    EXPECT_EQ(kServerVoices.front().name, "艾夏");
    EXPECT_EQ(kServerVoices.back().name, "小仙");
    EXPECT_EQ(voice_name_to_id("艾夏"), "aixia");
    EXPECT_EQ(voice_name_to_id("猫小美"), "maoxiaomei");
    EXPECT_EQ(voice_name_to_id("柜姐"), "guijie");
    EXPECT_EQ(voice_name_to_id("nobody"), "");
    EXPECT_EQ(voice_name_to_id(""), "");
}

}  // namespace
}  // namespace quarvel

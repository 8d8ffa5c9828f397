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

// The id comes from the characters, one syllable each: every listed name gives its own id.
TEST(Voices, EveryNameTurnsIntoItsIdCharacterByCharacter) {
    for (const Voice& voice : kServerVoices) EXPECT_EQ(voice_name_to_id(voice.name), voice.id);
    EXPECT_EQ(voice_name_to_id("小美艾"), "xiaomeiai");
    EXPECT_EQ(voice_name_to_id("艾 夏1"), "aixia") << "what is no Chinese character gives nothing";
    EXPECT_EQ(voice_name_to_id("\xE8\x89"), "") << "a cut character gives nothing";
}

TEST(Voices, AChineseCharacterIsHighBytesOnly) {
    EXPECT_TRUE(is_chinese_char("艾"));
    EXPECT_TRUE(is_chinese_char(" 艾 "));
    EXPECT_FALSE(is_chinese_char("a"));
    EXPECT_FALSE(is_chinese_char("艾a"));
    EXPECT_FALSE(is_chinese_char("\xB0"));
    EXPECT_FALSE(is_chinese_char(""));
    EXPECT_FALSE(is_chinese_char("  "));
}

}  // namespace
}  // namespace quarvel

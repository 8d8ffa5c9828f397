// Building and taking apart link messages: name, six 0x06, payload.
#include "toolkit/link/link_message.h"

#include <gtest/gtest.h>

#include "toolkit/link/compressed_block.h"

namespace quarvel {
namespace {

const Bytes kSeparator(6, '\x06');

TEST(LinkMessage, BodyIsGbkNameSixSeparatorBytesAndPayload) {
    const Bytes message = build_link_message("点播歌曲", "abc");
    EXPECT_EQ(decompress_block(message), "\xb5\xe3\xb2\xa5\xb8\xe8\xc7\xfa" + kSeparator + "abc");
}

TEST(LinkMessage, SplitGivesBackNameAndPayload) {
    struct Case {
        const char* name;
        Bytes payload;
    } cases[] = {
        {"取播放位置", ""},  // empty payload
        {"已点歌曲为空", ""},
        {"卸载", Bytes("\0", 1)},  // the one-byte payloads
        {"已点歌曲",
         "a\x07\x07\x07\x07\x07\x07\x07"
         "b" +
             kSeparator},                    // runs of 0x06 inside
        {"发送图片", Bytes(50000, '\x06')},  // nothing but separator bytes
        {"歌曲时间", "01:02 | 03:04"},
    };
    for (const Case& c : cases) {
        std::string name = "old";
        Bytes payload = "old";
        split_link_message(build_link_message(c.name, c.payload), name, payload);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(payload, c.payload) << c.name;
    }
}

TEST(LinkMessage, EmptyPayloadMessageIsNameAndSeparatorOnly) {
    EXPECT_EQ(decompress_block(build_link_message("取播放位置", "")),
              "\xc8\xa1\xb2\xa5\xb7\xc5\xce\xbb\xd6\xc3" + kSeparator);
}

TEST(LinkMessage, OnlyTheFirstSeparatorRunSplits) {
    std::string name;
    Bytes payload;
    split_link_message(compress_block("ab" + kSeparator + "\x06\x06x" + kSeparator + "y"), name,
                       payload);
    EXPECT_EQ(name, "ab");
    EXPECT_EQ(payload, "\x06\x06x" + kSeparator + "y");
}

TEST(LinkMessage, BrokenMessagesSplitIntoEmptyNameAndTheBytesAfterTheFourth) {
    struct Case {
        const char* what;
        Bytes message;
        Bytes payload;
    } cases[] = {
        {"no separator run", compress_block("abcdefgh\x06\x06"), "efgh\x06\x06"},
        {"no separator, under four bytes", compress_block("abc"), ""},
        {"does not decompress", "garbage bytes", ""},
        {"empty message", "", ""},
        {"separator at the very start", compress_block(kSeparator + "xyz"), "xyz"},
    };
    for (const Case& c : cases) {
        std::string name = "old";
        Bytes payload = "old";
        split_link_message(c.message, name, payload);
        EXPECT_EQ(name, "") << c.what;
        EXPECT_EQ(payload, c.payload) << c.what;
    }
}

TEST(LinkMessage, NameEndsAtItsFirstZeroByte) {
    std::string name;
    Bytes payload;
    split_link_message(compress_block(Bytes("ab\0cd", 5) + kSeparator + "p"), name, payload);
    EXPECT_EQ(name, "ab");
    EXPECT_EQ(payload, "p");
}

TEST(LinkMessage, ABodyInflatingBeyondTheReceiversLimitSplitsIntoNothing) {
    // A join whose nickname is a mebibyte of one letter: a few kilobytes on the wire.
    const Bytes message = build_link_message("用户加入", Bytes(1024 * 1024, 'n'));
    ASSERT_LT(message.size(), 8u * 1024);
    std::string name = "old";
    Bytes payload = "old";
    split_link_message(message, name, payload, 64 * 1024);
    EXPECT_EQ(name, "");
    EXPECT_EQ(payload, "");
    split_link_message(message, name, payload);
    EXPECT_EQ(name, "用户加入");
    EXPECT_EQ(payload.size(), 1024u * 1024);
}

TEST(LinkMessage, BodyOverTheLimitIsNotBuilt) {
    EXPECT_TRUE(build_link_message("发送图片", Bytes(kCompressedBlockMax, 'x')).empty());
}

}  // namespace
}  // namespace quarvel

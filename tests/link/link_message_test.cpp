// Building and taking apart link messages: name, six 0x06, payload.
#include "toolkit/link/link_message.h"

#include <gtest/gtest.h>

#include "toolkit/link/compressed_block.h"

namespace quarvel {
namespace {

// Six 0x06 bytes, the run that ends the name; expected bodies below are built by appending it.
const Bytes kSeparator(6, '\x06');

TEST(LinkMessage, BodyIsGbkNameSixSeparatorBytesAndPayload) {
    // build_link_message returns a compressed block, so the body is checked after
    // decompress_block: name bytes, then the separator run, then the payload.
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
        // The outputs start as "old" so each check also shows that split overwrites them rather
        // than appending or leaving them as they were.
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
    // The body holds eight 0x06 after "ab": the first six split, so the payload keeps the other
    // two, then "x", another full run and "y".
    split_link_message(compress_block("ab" + kSeparator + "\x06\x06x" + kSeparator + "y"), name,
                       payload);
    EXPECT_EQ(name, "ab");
    EXPECT_EQ(payload, "\x06\x06x" + kSeparator + "y");
}

// When no name can be found, the name is empty and the payload is whatever follows the fourth
// decompressed byte, or nothing.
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

// "ab\0cd" before the separator gives the name "ab"; the payload still starts after the separator
// run.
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
    // A mebibyte of one letter compresses to under 8 KiB, so only the inflated size can exceed a
    // limit.
    ASSERT_LT(message.size(), 8u * 1024);
    std::string name = "old";
    Bytes payload = "old";
    // With a 64 KiB limit the body is over it and both outputs come back empty; the later call
    // without a limit splits it whole.
    split_link_message(message, name, payload, 64 * 1024);
    EXPECT_EQ(name, "");
    EXPECT_EQ(payload, "");
    split_link_message(message, name, payload);
    EXPECT_EQ(name, "用户加入");
    EXPECT_EQ(payload.size(), 1024u * 1024);
}

// A queue looks at what waits in it by name, without unpacking whole messages.
TEST(LinkMessage, ANameIsReadFromTheStartOfTheBodyAlone) {
    std::string random(1 << 20, '\0');
    unsigned state = 7;
    // A fixed-seed linear congruential step fills a mebibyte, so every run sees the same bytes.
    for (char& c : random) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
    // One byte more than kPeekedNameBytes: link_message_name looks no further and gives "", while
    // the full split below may still find it.
    const std::string long_name(kPeekedNameBytes + 1, 'n');
    const struct {
        const char* what;
        Bytes message;
        std::string name;
    } cases[] = {
        {"a song start", build_link_message("歌曲播放", "a\x01\x02b"), "歌曲播放"},
        {"no payload", build_link_message("已点歌曲为空", ""), "已点歌曲为空"},
        {"megabytes behind it", build_link_message("收到图片", random), "收到图片"},
        {"a zero byte ends the name", compress_block(std::string("ab\0cd", 5) + kSeparator), "ab"},
        {"a name longer than is looked at", build_link_message(long_name, "x"), ""},
        {"no separator", compress_block("no separator here"), ""},
        {"not a block", Bytes("plain bytes"), ""},
        {"cut off before the name ends", build_link_message("歌曲播放", "").substr(0, 10), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(link_message_name(c.message), c.name) << c.what;
        // The same name the whole split gives, wherever that one has a name at all.
        std::string split;
        Bytes payload;
        split_link_message(c.message, split, payload);
        // The split is compared only where the peek found a name, since the full split can find
        // names the peek cannot.
        if (!c.name.empty()) {
            EXPECT_EQ(split, c.name) << c.what;
        }
    }
    // A damaged tail does not keep the name from being read.
    Bytes damaged = build_link_message("歌曲播放", random);
    // Halving the compressed bytes damages the tail; the name is still read because only a prefix
    // is inflated.
    damaged.resize(damaged.size() / 2);
    EXPECT_EQ(link_message_name(damaged), "歌曲播放");
    // decompress_block_prefix gives the first n bytes, or all of them when the body is shorter.
    EXPECT_EQ(decompress_block_prefix(compress_block("abcdef"), 3), "abc");
    EXPECT_EQ(decompress_block_prefix(compress_block("ab"), 3), "ab");
}

TEST(LinkMessage, BodyOverTheLimitIsNotBuilt) {
    // A payload of kCompressedBlockMax bytes plus the name is over the limit, so nothing is built.
    EXPECT_TRUE(build_link_message("发送图片", Bytes(kCompressedBlockMax, 'x')).empty());
}

}  // namespace
}  // namespace quarvel

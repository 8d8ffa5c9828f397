// The compressed block under every link message: exact bytes out, and what a
// peer's block may and may not make us inflate.
#include "toolkit/link/compressed_block.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "tests/fakes/wire_bytes.h"

namespace quarvel {
namespace {

using testing::hex;

// A block whose header states `stated` but whose stream holds `data`.
Bytes block_stating(std::uint32_t stated, std::string_view data) {
    Bytes block = compress_block(data);
    for (int i = 0; i < 4; ++i) block[4 + i] = static_cast<char>((stated >> (8 * i)) & 0xFF);
    return block;
}

TEST(CompressedBlock, CompressesToMagicLengthAndDefaultLevelZlibStream) {
    // "点播歌曲" in GBK, six 0x06, then "小明g【*】c12345" in GBK: a request message body.
    const Bytes body = hex("b5e3b2a5b8e8c7fa060606060606d0a1c3f767a1be2aa1bf633132333435");
    const Bytes expected =
        hex("0d0f3e031e000000"
            "789cdbfa78d3d21d2f8eff6203830b0b0f7f4f5fb84f6be1fe64432363135300faed0e52");
    EXPECT_EQ(compress_block(body), expected);
}

TEST(CompressedBlock, EmptyDataIsTheHeaderAlone) {
    EXPECT_EQ(compress_block(""), hex("0d0f3e0300000000"));
}

TEST(CompressedBlock, RoundTripsBinaryAndLargeData) {
    Bytes data;
    for (int i = 0; i < 300000; ++i)
        data.push_back(static_cast<char>((static_cast<unsigned>(i) * 7919u) % 251u));
    EXPECT_EQ(decompress_block(compress_block(data)), data);
    const Bytes zeros("\0\0\0", 3);
    EXPECT_EQ(decompress_block(compress_block(zeros)), zeros);
}

TEST(CompressedBlock, RefusesToBuildMoreThanTheLimit) {
    EXPECT_TRUE(compress_block(Bytes(kCompressedBlockMax + 1, 'a')).empty());
    EXPECT_FALSE(compress_block(Bytes(kCompressedBlockMax, 'a')).empty());
}

TEST(CompressedBlock, StatedLengthOnlyBoundsTheOutput) {
    struct Case {
        const char* what;
        std::uint32_t stated;
        std::size_t actual;
        bool ok;
    } cases[] = {
        {"states 100, inflates to 150", 100, 150, true},
        {"states 100, inflates to 200 (fills the area)", 100, 200, true},
        {"states 100, inflates to 201", 100, 201, false},
        {"states 100, inflates to 250", 100, 250, false},
        {"states 1, inflates to 2", 1, 2, true},
        {"states 1000, inflates to 10", 1000, 10, true},
    };
    for (const Case& c : cases) {
        const Bytes data(c.actual, 'x');
        const Bytes out = decompress_block(block_stating(c.stated, data));
        if (c.ok) {
            EXPECT_EQ(out, data) << c.what;
        } else {
            EXPECT_TRUE(out.empty()) << c.what;
        }
    }
}

TEST(CompressedBlock, MalformedBlocksGiveNothing) {
    const Bytes good = compress_block("hello hello hello");
    Bytes wrong_magic = good;
    wrong_magic[0] = 0x0E;
    Bytes damaged = good;
    damaged[good.size() - 3] ^= 0x55;  // breaks the checksum trailer
    struct Case {
        const char* what;
        Bytes block;
    } cases[] = {
        {"empty", ""},
        {"shorter than the header", good.substr(0, 7)},
        {"header alone (stated length 0)", compress_block("")},
        {"wrong magic", wrong_magic},
        {"stated length 0 with a stream", block_stating(0, "hello")},
        {"stated length too large to double", block_stating(0x40000000, "hello")},
        {"stream cut short", good.substr(0, good.size() - 5)},
        {"stream damaged", damaged},
        {"no stream at all", good.substr(0, 8)},
    };
    for (const Case& c : cases) EXPECT_TRUE(decompress_block(c.block).empty()) << c.what;
}

TEST(CompressedBlock, LargestStatedLengthThatDoublesIsAccepted) {
    EXPECT_EQ(decompress_block(block_stating(0x3FFFFFFF, "hello")), "hello");
}

TEST(CompressedBlock, NeverInflatesPastTheLimitWhateverThePeerStates) {
    // A small block that expands beyond the limit: the stated length would
    // allow it, the limit does not.
    const Bytes bomb(kCompressedBlockMax + 1, '\0');
    uLongf size = compressBound(static_cast<uLong>(bomb.size()));
    Bytes stream(size, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(stream.data()), &size,
                        reinterpret_cast<const Bytef*>(bomb.data()),
                        static_cast<uLong>(bomb.size()), Z_DEFAULT_COMPRESSION),
              Z_OK);
    stream.resize(size);
    Bytes block = hex("0d0f3e0300000010");  // states 256 MiB
    block += stream;
    EXPECT_LT(block.size(), 64u * 1024);
    EXPECT_TRUE(decompress_block(block).empty());
}

TEST(CompressedBlock, AReceiversLimitBoundsTheInflatedSizeWhateverTheWireSize) {
    // A mebibyte of one letter is a kilobyte on the wire: the limit is on what it inflates to.
    const Bytes big(1024 * 1024, 'n');
    const Bytes block = compress_block(big);
    ASSERT_LT(block.size(), 8u * 1024);
    struct Case {
        std::size_t limit;
        bool whole;
    } cases[] = {
        {64 * 1024, false},
        {big.size() - 1, false},
        {big.size(), true},
        {kCompressedBlockMax, true},
        {kCompressedBlockMax * 2, true},  // never above the block limit itself
        {0, false},
    };
    for (const Case& c : cases) {
        const Bytes out = decompress_block(block, c.limit);
        EXPECT_EQ(out.size(), c.whole ? big.size() : 0u) << c.limit;
    }
}

}  // namespace
}  // namespace quarvel

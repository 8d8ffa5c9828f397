#include "toolkit/json/json_block_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/json/json_arena.h"
#include "toolkit/json/json_document.h"
#include "toolkit/json/json_tree.h"

namespace quarvel {
namespace {

using Clock = JsonBlockPool::Clock;
using std::chrono::milliseconds;

constexpr std::size_t kSmall = JsonBlockPool::kSmallestBlock;
constexpr std::size_t kLarge = JsonBlockPool::kLargestBlock;

// The pool's time while a test runs: it moves only when the test moves it.
std::atomic<Clock::rep> g_ticks{0};
Clock::time_point test_now() {
    return Clock::time_point(Clock::duration(g_ticks.load()));
}

// Each test starts with an empty pool on a clock of its own and leaves the pool empty.
class JsonBlockPoolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_ticks = Clock::duration(std::chrono::hours(1)).count();
        JsonBlockPool::set_clock_for_tests(test_now);
        JsonBlockPool::give_back_all();
    }
    void TearDown() override {
        JsonBlockPool::give_back_all();
        JsonBlockPool::set_clock_for_tests(nullptr);
    }
    static void wait(Clock::duration d) { g_ticks += d.count(); }
};

TEST_F(JsonBlockPoolTest, AGivenBlockIsTakenAgainTheLastFirst) {
    bool fresh = false;
    void* a = JsonBlockPool::take(kSmall, &fresh);
    EXPECT_TRUE(fresh);
    void* b = JsonBlockPool::take(kSmall);
    JsonBlockPool::prepare(a, kSmall / 2);  // made ready in part: the rest is faulted in
    std::memset(a, 1, kSmall);
    std::memset(b, 2, kSmall);
    JsonBlockPool::give(a, kSmall);
    JsonBlockPool::give(b, kSmall);
    EXPECT_EQ(JsonBlockPool::pooled_bytes(), 2 * kSmall);
    // Another size never gets them.
    void* other = JsonBlockPool::take(2 * kSmall);
    EXPECT_NE(other, a);
    EXPECT_NE(other, b);
    EXPECT_EQ(JsonBlockPool::take(kSmall, &fresh), b);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(JsonBlockPool::take(kSmall), a);
    EXPECT_EQ(JsonBlockPool::pooled_bytes(), 0u);
    for (void* block : {a, b}) JsonBlockPool::give(block, kSmall);
    JsonBlockPool::give(other, 2 * kSmall);
}

TEST_F(JsonBlockPoolTest, BlocksBeyondTheReserveGoBackOnceTheyWaitedTheIdleTime) {
    // Two large blocks and the small ones a tree starts with (64, 64, 128, 256 KB: the
    // reserve's worth).
    std::vector<std::pair<void*, std::size_t>> blocks;
    for (const std::size_t size : {kSmall, kSmall, 2 * kSmall, 4 * kSmall, kLarge, kLarge}) {
        blocks.emplace_back(JsonBlockPool::take(size), size);
    }
    for (const auto& [block, size] : blocks) JsonBlockPool::give(block, size);
    const std::size_t all = JsonBlockPool::pooled_bytes();
    EXPECT_EQ(all, JsonBlockPool::kReserve + 2 * kLarge);

    wait(JsonBlockPool::kIdleTime - milliseconds(1));
    JsonBlockPool::give_back_idle();
    EXPECT_EQ(JsonBlockPool::pooled_bytes(), all);

    // One large block used again meanwhile waits its own idle time from its return.
    void* again = JsonBlockPool::take(kLarge);
    JsonBlockPool::give(again, kLarge);
    wait(milliseconds(1));
    JsonBlockPool::give_back_idle();
    EXPECT_EQ(JsonBlockPool::pooled_bytes(), JsonBlockPool::kReserve + kLarge);

    // The reserve stays however long it waits, and it is the small blocks.
    wait(std::chrono::hours(1));
    JsonBlockPool::give_back_idle();
    EXPECT_EQ(JsonBlockPool::pooled_bytes(), JsonBlockPool::kReserve);
    EXPECT_EQ(JsonBlockPool::take(4 * kSmall), blocks[3].first);
    JsonBlockPool::give(blocks[3].first, 4 * kSmall);
}

TEST_F(JsonBlockPoolTest, AFullPoolGivesBlocksBackAtOnce) {
    std::vector<void*> blocks;
    const std::size_t count = JsonBlockPool::kMostKept / kLarge + 3;
    for (std::size_t i = 0; i < count; ++i) blocks.push_back(JsonBlockPool::take(kLarge));
    for (void* block : blocks) JsonBlockPool::give(block, kLarge);
    EXPECT_EQ(JsonBlockPool::pooled_bytes(), JsonBlockPool::kMostKept);
}

// Workers parse answers at once: no block is ever handed to two of them.
TEST_F(JsonBlockPoolTest, ThreadsNeverShareABlock) {
    std::atomic<int> shared{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &shared] {
            for (int round = 0; round < 300; ++round) {
                const std::size_t size = kSmall << (round % 3);
                auto* block = static_cast<int*>(JsonBlockPool::take(size));
                block[0] = t;
                block[size / sizeof(int) - 1] = t;
                std::this_thread::yield();
                if (block[0] != t || block[size / sizeof(int) - 1] != t) ++shared;
                JsonBlockPool::give(block, size);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(shared.load(), 0);
}

#if defined(QUARVEL_JSON_ADDRESS_SANITIZER)
// A pointer kept into a block that went back to the pool is caught when it is used.
TEST_F(JsonBlockPoolTest, ABlockInThePoolIsOutOfBounds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto* block = static_cast<volatile char*>(JsonBlockPool::take(kSmall));
    block[100] = 1;
    JsonBlockPool::give(const_cast<char*>(block), kSmall);
    EXPECT_DEATH(block[100] = 2, "use-after-poison");
}

// So is a handle kept into a freed tree, whichever memory the tree had.
TEST_F(JsonBlockPoolTest, ANodeOfAFreedTreeIsCaughtWhenUsed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    JsonDocument doc;
    ASSERT_TRUE(doc.parse_utf8(R"({"a":{"b":[1,2,"x"]}})"));
    const JsonNodeRecord* node = doc.get_node_gbk("a.b").get_handle();
    ASSERT_NE(node, nullptr);
    doc.clear();
    EXPECT_DEATH(
        {
            volatile int type = node->type;
            (void)type;
        },
        "use-after");
}
#endif

// {"songs":[...]} of `count` songs, each naming its number, long enough to need many blocks.
std::string numbered_songs(int count) {
    std::string text = R"({"songs":[)";
    for (int i = 0; i < count; ++i) {
        if (i) text += ',';
        text += R"({"id":)" + std::to_string(i) + R"(,"name":"song number )" + std::to_string(i) +
                R"(","ar":[{"id":7,"name":"someone"}],"al":{"name":"an album"}})";
    }
    return text + "]}";
}

// A freed tree's blocks wait for the next trees, which read back whole whatever blocks they
// got, and only the reserve is left once they have waited.
TEST_F(JsonBlockPoolTest, TreesReuseTheBlocksOfFreedTrees) {
#if defined(QUARVEL_JSON_PLAIN_HEAP)
    GTEST_SKIP() << "under the address sanitizer every piece of a tree is a heap block";
#endif
    const std::string large = numbered_songs(20000);  // a tree of several megabytes
    JsonDocument doc;
    ASSERT_TRUE(doc.parse_utf8(large));
    doc.clear();
    const std::size_t pooled = JsonBlockPool::pooled_bytes();
    EXPECT_GT(pooled, 4 * kLarge);
    for (const int count : {19000, 3, 20000}) {
        ASSERT_TRUE(doc.parse_utf8(numbered_songs(count)));
        EXPECT_LT(JsonBlockPool::pooled_bytes(), pooled);
        ASSERT_EQ(doc.get_count_gbk("songs"), count);
        const std::string last = "songs[" + std::to_string(count - 1) + "]";
        EXPECT_EQ(doc.get_text_gbk(last + ".name"), "song number " + std::to_string(count - 1));
        EXPECT_EQ(doc.get_text_gbk(last + ".ar[0].name"), "someone");
        EXPECT_EQ(doc.get_text_gbk("songs[0].al.name"), "an album");
        doc.clear();
        EXPECT_EQ(JsonBlockPool::pooled_bytes(), pooled);  // the same blocks came back
    }
    wait(JsonBlockPool::kIdleTime);
    JsonBlockPool::give_back_idle();
    EXPECT_LE(JsonBlockPool::pooled_bytes(), JsonBlockPool::kReserve);
}

}  // namespace
}  // namespace quarvel

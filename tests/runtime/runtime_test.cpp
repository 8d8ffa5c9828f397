// Continuations, the held dispatch queue and the worker pool, on manual clocks and a test
// window queue: no event loop and no wall-clock waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/continuation.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/worker_pool.h"
#include "tests/fakes/window_queue.h"

namespace quarvel::runtime {
namespace {

class ManualClocks : public ::testing::Test {
  protected:
    void SetUp() override { test_hooks::set_manual_clocks(true); }
    void TearDown() override {
        test_hooks::advance_clocks(100000);  // let every pending continuation go
        test_hooks::set_manual_clocks(false);
    }
};

using ContinuationTest = ManualClocks;

// Boundary trace: with a delay of 600, advancing by 599 leaves it waiting, and the one further
// step reaches 600 exactly, so a continuation fires when its time is reached. The later step of
// 5000 shows that it fires only once and that the pending count returns to zero.
TEST_F(ContinuationTest, RunsOnceItsTimeHasPassedAndNotBefore) {
    Lifetime owner;
    int runs = 0;
    after(600, owner.token(), [&] { ++runs; });
    test_hooks::advance_clocks(599);
    EXPECT_EQ(runs, 0);
    test_hooks::advance_clocks(1);
    EXPECT_EQ(runs, 1);
    test_hooks::advance_clocks(5000);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(pending_continuations(), 0);
}

// Three ways to drop a continuation are checked by one advance of 200, past all their delays of
// 100. In the first, the owner Lifetime is destroyed at the end of the inner block. In the second,
// the Lifetime is renewed after scheduling, which drops what was scheduled with its earlier token.
// In the third, the check callable returns false.
TEST_F(ContinuationTest, IsDroppedWhenItsOwnerIsGoneOrItsCheckSaysNo) {
    int runs = 0;
    {
        Lifetime owner;
        after(100, owner.token(), [&] { ++runs; });
    }
    Lifetime renewed;
    after(100, renewed.token(), [&] { ++runs; });
    renewed.renew();
    Lifetime owner;
    bool same_song = true;
    after(
        100, owner.token(), [&] { ++runs; }, [&] { return same_song; });
    // The check reads same_song by reference when the time comes, so changing it after scheduling
    // is enough to drop the run.
    same_song = false;
    test_hooks::advance_clocks(200);
    EXPECT_EQ(runs, 0);
}

TEST_F(ContinuationTest, CancelledOnesNeverRunAndOrderFollowsTime) {
    Lifetime owner;
    std::vector<std::string> order;
    after(300, owner.token(), [&] { order.push_back("late"); });
    // after returns an id, and cancel takes that id.
    const int dropped = after(200, owner.token(), [&] { order.push_back("cancelled"); });
    // "early" fires at 100 and schedules "chained" 50 later, at 150, which still comes before
    // "late" at 300. So within one advance of 400, a continuation started from inside another one
    // keeps time order with the rest.
    after(100, owner.token(), [&] {
        order.push_back("early");
        // A continuation may start another one.
        after(50, owner.token(), [&] { order.push_back("chained"); });
    });
    // Because this is cancelled before the clocks move, the continuation at 200 never appears in
    // order.
    cancel(dropped);
    test_hooks::advance_clocks(400);
    EXPECT_EQ(order, (std::vector<std::string>{"early", "chained", "late"}));
}

// The handler runs at once on push unless the queue is held. It reaches the queue through self,
// which is set after construction because the lambda is built before the queue exists.
TEST(DispatchQueueTest, HeldEventsWaitAndThenRunInArrivalOrder) {
    std::vector<std::string> handled;
    DispatchQueue<std::string>* self = nullptr;
    DispatchQueue<std::string> queue([&](std::string& e) {
        handled.push_back(e);
        if (e == "request") self->hold();  // waits for its song detail
    });
    self = &queue;
    queue.push("join");
    queue.push("request");
    queue.push("chat 1");
    queue.push("chat 2");
    // The hold taken inside the handler for "request" keeps both chat events waiting, so waiting()
    // counts 2. release() then runs them in push order and leaves the queue unheld.
    EXPECT_EQ(handled, (std::vector<std::string>{"join", "request"}));
    EXPECT_EQ(queue.waiting(), 2u);
    queue.release();
    EXPECT_EQ(handled, (std::vector<std::string>{"join", "request", "chat 1", "chat 2"}));
    EXPECT_FALSE(queue.held());
}

// The handler for 1 holds, pushes 2 and releases inside itself. The trace has "end 1" before
// "begin 2", so the waiting event runs only after the running handler returns, not by a nested
// handler call.
TEST(DispatchQueueTest, AReleaseInsideAHandlerDoesNotNestTheNextEvent) {
    std::vector<std::string> trace;
    DispatchQueue<int>* self = nullptr;
    DispatchQueue<int> queue([&](int& e) {
        trace.push_back("begin " + std::to_string(e));
        if (e == 1) {
            self->hold();
            self->push(2);
            self->release();  // the answer was at hand at once
        }
        trace.push_back("end " + std::to_string(e));
    });
    self = &queue;
    queue.push(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"begin 1", "end 1", "begin 2", "end 2"}));
}

TEST(DispatchQueueTest, ClearDropsWaitingEventsAndHolds) {
    int handled = 0;
    DispatchQueue<int> queue([&](int&) { ++handled; });
    // A hold before any push keeps 1 and 2 waiting. clear discards both and drops the hold, so
    // only 3 runs and handled ends at 1.
    queue.hold();
    queue.push(1);
    queue.push(2);
    queue.clear();
    EXPECT_FALSE(queue.held());
    queue.push(3);
    EXPECT_EQ(handled, 1);
}

// With one worker thread, i from 0 to 4 gives the squares 0, 1, 4, 9 and 16, received in
// submission order.
TEST(WorkerPoolTest, ResultsComeBackOnTheWindowThreadInOrderForOneThread) {
    testing::WindowQueue window;
    WorkerPool pool(window.poster(), 1);
    Lifetime owner;
    const std::thread::id window_thread = std::this_thread::get_id();
    std::vector<int> results;
    // Starts true and is set false only if a job runs on the test's own thread, which serves as
    // the window thread.
    std::atomic<bool> off_window{true};
    for (int i = 0; i < 5; ++i) {
        pool.run(
            owner.token(),
            [i, window_thread, &off_window] {
                if (std::this_thread::get_id() == window_thread) off_window = false;
                return i * i;
            },
            [&](int r) {
                EXPECT_EQ(std::this_thread::get_id(), window_thread);
                results.push_back(r);
            });
    }
    // run_until pumps the test window queue, where the pool posts its results. The ASSERT stops
    // the test if run_until returns false before all five have arrived.
    ASSERT_TRUE(window.run_until([&] { return results.size() == 5; }));
    EXPECT_TRUE(off_window);
    EXPECT_EQ(results, (std::vector<int>{0, 1, 4, 9, 16}));
}

// The job itself may still run after its owner is gone, since ran is not checked. The second job,
// with a live owner, serves as a marker. run_pending then flushes anything else already posted
// before delivered is read.
TEST(WorkerPoolTest, AResultForAnOwnerThatIsGoneIsDropped) {
    testing::WindowQueue window;
    WorkerPool pool(window.poster(), 2);
    int delivered = 0;
    std::atomic<bool> ran{false};
    {
        Lifetime owner;
        pool.run(
            owner.token(),
            [&] {
                ran = true;
                return 1;
            },
            [&](int) { ++delivered; });
    }
    Lifetime other;
    bool second = false;
    pool.run(
        other.token(), [] { return 2; }, [&](int) { second = true; });
    ASSERT_TRUE(window.run_until([&] { return second; }));
    window.run_pending();
    EXPECT_EQ(delivered, 0);
}

// Fifty jobs of 2 ms each share one thread. Leaving the block destroys the pool, and the test
// expects fewer than 50 to have started by then and none to start in the next 20 ms, so queued
// jobs are dropped rather than run.
TEST(WorkerPoolTest, DestroyingThePoolWithQueuedJobsReturnsAndPostsNothingMore) {
    testing::WindowQueue window;
    Lifetime owner;
    std::atomic<int> started{0};
    {
        WorkerPool pool(window.poster(), 1);
        for (int i = 0; i < 50; ++i) {
            pool.run(
                owner.token(),
                [&] {
                    ++started;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    return 0;
                },
                [](int) {});
        }
    }
    const int when_gone = started.load();
    EXPECT_LT(when_gone, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(started.load(), when_gone);
}

}  // namespace
}  // namespace quarvel::runtime

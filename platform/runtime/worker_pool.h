#pragma once
// Work off the window thread: jobs run on a few worker threads and their results come back to
// the window thread through the poster, as continuations guarded by their owner's LifeToken.
// A pool of one thread runs its jobs in the order they were given.
//
// Jobs must not touch widgets, clocks or program state; they get their inputs by value and
// hand back a result. Destroying the pool drops the queued jobs and posts no more results;
// it gives the running ones a moment to end and otherwise leaves them to finish on their own
// (a web call may wait out its time-out), so closing a window never waits on the network.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/window_thread.h"
#include "platform/runtime/continuation.h"

namespace quarvel::runtime {

class WorkerPool {
  public:
    WorkerPool(WindowPoster poster, int threads = 1);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs `job` on a worker, then `done(result)` on the window thread unless the owner is gone
    // by then. Callable from the window thread.
    template <class Job, class Done>
    void run(LifeToken owner, Job job, Done done) {
        submit([owner, job = std::move(job), done = std::move(done)]() mutable -> WindowTask {
            auto result = std::make_shared<decltype(job())>(job());
            return [owner, done = std::move(done), result]() mutable {
                if (owner.alive()) done(std::move(*result));
            };
        });
    }

    // Jobs queued or running.
    int busy() const;

  private:
    // Shared with the threads, which may outlive the pool.
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::condition_variable idle;
        // A job runs on a worker and returns what the window thread does with its result.
        std::deque<std::function<WindowTask()>> jobs;
        WindowPoster poster;
        int running = 0;
    };
    static void loop(std::shared_ptr<State> state, std::shared_ptr<std::atomic<bool>> stop);
    void submit(std::function<WindowTask()> job);

    std::shared_ptr<std::atomic<bool>> stop_;
    std::shared_ptr<State> state_;
    std::vector<std::thread> threads_;
};

}  // namespace quarvel::runtime

#pragma once
// Work off the window thread: jobs run on a few worker threads and their results come back to
// the window thread through the poster, as continuations guarded by their owner's LifeToken.
// A pool of one thread runs its jobs in the order they were given.
//
// Jobs must not touch widgets, clocks or program state; they get their inputs by value and
// hand back a result. Destroying the pool lets the running jobs end (they have their own
// time-outs), drops the queued ones and posts no more results.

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
        submit([poster = poster_, owner, job = std::move(job), done = std::move(done),
                stop = stop_]() mutable {
            auto result = std::make_shared<decltype(job())>(job());
            if (stop->load()) return;
            poster([owner, done = std::move(done), result]() mutable {
                if (owner.alive()) done(std::move(*result));
            });
        });
    }

    // Jobs queued or running.
    int busy() const;

  private:
    void submit(std::function<void()> job);
    void loop();

    WindowPoster poster_;
    std::shared_ptr<std::atomic<bool>> stop_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    int running_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace quarvel::runtime

#pragma once
// Stands in for the window thread in tests: worker threads post tasks here
// and the test runs them on its own thread, as the event loop would.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "base/window_thread.h"

namespace quarvel::testing {

class WindowQueue {
  public:
    WindowPoster poster() {
        return [this](WindowTask task) {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            ready_.notify_all();
        };
    }

    // Runs posted tasks until `done` holds; false when the limit passes first.
    // The limit only guards against a hang: every caller expects to finish
    // long before it.
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return run_tasks(done, std::chrono::steady_clock::now() + limit);
    }

    // Runs posted tasks as they come until the deadline passes.
    void run_until(std::chrono::steady_clock::time_point deadline) {
        run_tasks([] { return false; }, deadline);
    }

    std::size_t size() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }

    // Runs every task queued so far, and those they queue, in order.
    void run_pending() {
        for (;;) {
            WindowTask task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

  private:
    bool run_tasks(const std::function<bool()>& done,
                   std::chrono::steady_clock::time_point deadline) {
        while (!done()) {
            WindowTask task;
            {
                std::unique_lock lock(mutex_);
                if (!ready_.wait_until(lock, deadline, [this] { return !tasks_.empty(); }))
                    return done();
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        return true;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<WindowTask> tasks_;
};

}  // namespace quarvel::testing

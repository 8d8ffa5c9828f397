#include "platform/runtime/worker_pool.h"

#include <algorithm>

namespace quarvel::runtime {

WorkerPool::WorkerPool(WindowPoster poster, int threads)
    : poster_(std::move(poster)), stop_(std::make_shared<std::atomic<bool>>(false)) {
    const int n = std::max(1, threads);
    threads_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stop_->store(true);
        jobs_.clear();
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

int WorkerPool::busy() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(jobs_.size()) + running_;
}

void WorkerPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stop_->load()) return;
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
}

void WorkerPool::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stop_->load() || !jobs_.empty(); });
            if (stop_->load()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            ++running_;
        }
        job();
        std::lock_guard lock(mutex_);
        --running_;
    }
}

}  // namespace quarvel::runtime

#include "platform/runtime/worker_pool.h"

#include <algorithm>
#include <chrono>

namespace quarvel::runtime {

namespace {
// How long a closing pool waits for its running jobs before it leaves them behind.
constexpr auto kGrace = std::chrono::milliseconds(200);
}  // namespace

WorkerPool::WorkerPool(WindowPoster poster, int threads)
    : stop_(std::make_shared<std::atomic<bool>>(false)), state_(std::make_shared<State>()) {
    state_->poster = std::move(poster);
    const int n = std::max(1, threads);
    threads_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) threads_.emplace_back(loop, state_, stop_);
}

WorkerPool::~WorkerPool() {
    bool idle = false;
    {
        std::unique_lock lock(state_->mutex);
        stop_->store(true);
        state_->jobs.clear();
        state_->ready.notify_all();
        idle = state_->idle.wait_for(lock, kGrace, [this] { return state_->running == 0; });
    }
    for (std::thread& t : threads_) {
        if (idle) {
            t.join();
        } else {
            t.detach();
        }
    }
}

int WorkerPool::busy() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->jobs.size()) + state_->running;
}

void WorkerPool::submit(std::function<WindowTask()> job) {
    {
        std::lock_guard lock(state_->mutex);
        if (stop_->load()) return;
        state_->jobs.push_back(std::move(job));
    }
    state_->ready.notify_one();
}

void WorkerPool::loop(std::shared_ptr<State> state, std::shared_ptr<std::atomic<bool>> stop) {
    for (;;) {
        std::function<WindowTask()> job;
        {
            std::unique_lock lock(state->mutex);
            state->ready.wait(lock, [&] { return stop->load() || !state->jobs.empty(); });
            if (stop->load()) return;
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
            ++state->running;
        }
        WindowTask deliver = job();
        job = nullptr;  // the job's captures go here, on the worker
        std::lock_guard lock(state->mutex);
        // Under the lock: once the pool has been destroyed, nothing more is posted.
        if (!stop->load() && deliver) state->poster(std::move(deliver));
        --state->running;
        if (state->running == 0) state->idle.notify_all();
    }
}

}  // namespace quarvel::runtime

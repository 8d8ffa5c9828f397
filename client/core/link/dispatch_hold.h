#pragma once
// A hold on the dispatcher: the server's messages after the one being handled wait, in order,
// until the hold is released, once, by release() or when the hold goes. A hold belongs to the
// queue of the connection it was taken on: once that queue is gone (a new connection, a link
// that closed or went) its release does nothing, so a hold may outlive the link safely.

#include <functional>
#include <utility>

#include "platform/runtime/continuation.h"

namespace quarvel {

class DispatchHold {
  public:
    DispatchHold() = default;
    DispatchHold(runtime::LifeToken queue, std::function<void()> release)
        : queue_(std::move(queue)), release_(std::move(release)) {}
    DispatchHold(DispatchHold&& other) noexcept
        : queue_(std::move(other.queue_)), release_(std::exchange(other.release_, nullptr)) {}
    DispatchHold& operator=(DispatchHold&& other) noexcept {
        if (this != &other) {
            release();
            queue_ = std::move(other.queue_);
            release_ = std::exchange(other.release_, nullptr);
        }
        return *this;
    }
    DispatchHold(const DispatchHold&) = delete;
    DispatchHold& operator=(const DispatchHold&) = delete;
    ~DispatchHold() { release(); }

    void release() {
        const std::function<void()> release = std::exchange(release_, nullptr);
        if (release && queue_.alive()) release();
    }

  private:
    runtime::LifeToken queue_;
    std::function<void()> release_;
};

// What a handler may ask of the dispatcher while it handles a message: that the messages after
// it wait.
class DispatchHolder {
  public:
    virtual ~DispatchHolder() = default;
    virtual DispatchHold hold_dispatch() = 0;
};

}  // namespace quarvel

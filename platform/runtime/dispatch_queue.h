#pragma once
// A first-in first-out queue between an event source (the link's events, posted to the window
// thread) and the handler that acts on them. While a handler waits for something (a web answer
// from a worker, a timed continuation), it holds the queue: every later event is kept, in
// order, and handled once the hold is released. Clocks and the window go on meanwhile.
// Window thread only.

#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

namespace quarvel::runtime {

template <class Event>
class DispatchQueue {
  public:
    using Handler = std::function<void(Event&)>;

    explicit DispatchQueue(Handler handler) : handler_(std::move(handler)) {}
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    // Handles the event now when nothing is held or waiting, else keeps it for its turn.
    void push(Event event) {
        events_.push_back(std::move(event));
        drain();
    }

    // Holds the queue; each hold must be released once. A handler may hold while it runs:
    // the events after it wait until release().
    void hold() { ++holds_; }
    // Releases one hold and handles the events that waited, in order, until the next hold.
    void release() {
        if (holds_ > 0) --holds_;
        drain();
    }

    bool held() const { return holds_ > 0; }
    std::size_t waiting() const { return events_.size(); }
    // Drops every waiting event and every hold (the service stopped).
    void clear() {
        events_.clear();
        holds_ = 0;
    }

  private:
    void drain() {
        // A release from inside a handler must not handle the next event inside this one.
        if (draining_) return;
        draining_ = true;
        while (holds_ == 0 && !events_.empty()) {
            Event event = std::move(events_.front());
            events_.pop_front();
            handler_(event);
        }
        draining_ = false;
    }

    Handler handler_;
    std::deque<Event> events_;
    int holds_ = 0;
    bool draining_ = false;
};

}  // namespace quarvel::runtime

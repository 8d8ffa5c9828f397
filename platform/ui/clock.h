#pragma once
// A clock outside any form: period in ms, 0 stops, ticks on the window thread.
// Clocks of a form are rows of kind Clock (see ClockControl). Under the test
// hook of test_hooks.h no real timer runs and tests advance time by hand.

#include <functional>
#include <memory>

namespace quarvel::ui {

namespace detail {
class ClockImpl;
}

class Clock {
  public:
    Clock();
    ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    void set_handler(std::function<void()> handler);
    void set_period(int ms);  // 0 (or less) stops
    int period() const;

  private:
    std::unique_ptr<detail::ClockImpl> impl_;
};

}  // namespace quarvel::ui

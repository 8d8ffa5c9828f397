#pragma once
// Clocks: a period in ms, 0 stops, ticks on the window thread. Form clocks and the clocks of
// program cores are all of this kind, so the manual-clock test hook drives every one of them.

#include <functional>
#include <memory>

namespace quarvel::runtime {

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

namespace test_hooks {

// While manual, no real timer runs; advance_clocks() moves a virtual time forward and ticks
// every running clock as often as its period fits, in the order real time would give.
void set_manual_clocks(bool manual);
bool manual_clocks();
void advance_clocks(int ms);

}  // namespace test_hooks

}  // namespace quarvel::runtime

#pragma once
// One clock: a QTimer on the window thread, or virtual time under the test hook.

#include <QTimer>
#include <functional>

namespace quarvel::runtime::detail {

class ClockImpl {
  public:
    ClockImpl();
    ~ClockImpl();
    ClockImpl(const ClockImpl&) = delete;
    ClockImpl& operator=(const ClockImpl&) = delete;

    void set_period(int ms);
    int period() const { return period_; }
    void set_handler(std::function<void()> handler) { handler_ = std::move(handler); }

    // Virtual time for the manual mode.
    // Virtual time passes; until_tick() is the time left to the next tick (-1: stopped).
    void advance(int ms);
    int until_tick() const;
    void switch_mode(bool manual);
    void tick();

  private:
    QTimer timer_;
    std::function<void()> handler_;
    int period_ = 0;
    int elapsed_ = 0;
};

}  // namespace quarvel::runtime::detail

#include "platform/ui/clock.h"

#include <algorithm>
#include <vector>

#include "platform/ui/internal/clock_impl.h"
#include "platform/ui/test_hooks.h"

namespace quarvel::ui {
namespace detail {
namespace {

bool g_manual = false;

std::vector<ClockImpl*>& registry() {
    static std::vector<ClockImpl*> clocks;
    return clocks;
}

}  // namespace

ClockImpl::ClockImpl() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    registry().push_back(this);
}

ClockImpl::~ClockImpl() {
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void ClockImpl::set_period(int ms) {
    period_ = ms > 0 ? ms : 0;
    elapsed_ = 0;
    timer_.stop();
    if (period_ > 0 && !g_manual) timer_.start(period_);
}

void ClockImpl::tick() {
    if (period_ <= 0) return;
    // Copy: the handler may replace itself or the period.
    auto handler = handler_;
    if (handler) handler();
}

int ClockImpl::advance(int ms) {
    if (period_ <= 0) return 0;
    elapsed_ += ms;
    int due = elapsed_ / period_;
    elapsed_ %= period_;
    return due;
}

void ClockImpl::switch_mode(bool manual) {
    timer_.stop();
    elapsed_ = 0;
    if (!manual && period_ > 0) timer_.start(period_);
}

}  // namespace detail

Clock::Clock() : impl_(std::make_unique<detail::ClockImpl>()) {}
Clock::~Clock() = default;
void Clock::set_handler(std::function<void()> handler) { impl_->set_handler(std::move(handler)); }
void Clock::set_period(int ms) { impl_->set_period(ms); }
int Clock::period() const { return impl_->period(); }

namespace test_hooks {

void set_manual_clocks(bool manual) {
    detail::g_manual = manual;
    for (auto* c : detail::registry()) c->switch_mode(manual);
}

void advance_clocks(int ms) {
    if (!detail::g_manual || ms <= 0) return;
    // Clocks may be created or destroyed by handlers: walk a snapshot and
    // skip the ones that went away.
    auto snapshot = detail::registry();
    for (auto* c : snapshot) {
        auto& live = detail::registry();
        if (std::find(live.begin(), live.end(), c) == live.end()) continue;
        int before = c->period();
        for (int due = c->advance(ms); due > 0; --due) {
            c->tick();
            // The handler may have destroyed the clock or set a new period,
            // which restarts its count.
            auto& now = detail::registry();
            if (std::find(now.begin(), now.end(), c) == now.end()) break;
            if (c->period() != before) break;
        }
    }
}

}  // namespace test_hooks
}  // namespace quarvel::ui

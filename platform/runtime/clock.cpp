#include "platform/runtime/clock.h"

#include <algorithm>
#include <vector>

#include "platform/runtime/internal/clock_impl.h"

namespace quarvel::runtime {
namespace detail {
namespace {

bool g_manual = false;

// Never destroyed: a clock held by a static (a continuation still pending at exit) may go
// after every other static of the program, and still takes itself off this list.
std::vector<ClockImpl*>& registry() {
    static auto* clocks = new std::vector<ClockImpl*>;
    return *clocks;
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

void ClockImpl::advance(int ms) {
    if (period_ <= 0) return;
    elapsed_ += ms;
}

int ClockImpl::until_tick() const {
    return period_ > 0 ? std::max(0, period_ - elapsed_) : -1;
}

void ClockImpl::tick() {
    if (period_ <= 0) return;
    elapsed_ = 0;
    // Copy: the handler may replace itself or the period.
    auto handler = handler_;
    if (handler) handler();
}

void ClockImpl::switch_mode(bool manual) {
    timer_.stop();
    elapsed_ = 0;
    if (!manual && period_ > 0) timer_.start(period_);
}

}  // namespace detail

Clock::Clock() : impl_(std::make_unique<detail::ClockImpl>()) {}
Clock::~Clock() = default;
void Clock::set_handler(std::function<void()> handler) {
    impl_->set_handler(std::move(handler));
}
void Clock::set_period(int ms) {
    impl_->set_period(ms);
}
int Clock::period() const {
    return impl_->period();
}

namespace test_hooks {

void set_manual_clocks(bool manual) {
    detail::g_manual = manual;
    for (auto* c : detail::registry()) c->switch_mode(manual);
}

bool manual_clocks() {
    return detail::g_manual;
}

void advance_clocks(int ms) {
    if (!detail::g_manual || ms <= 0) return;
    // Step from one due tick to the next across all clocks, so two clocks tick
    // in the order real time would give them. Handlers may create or destroy
    // clocks and change periods: the registry is read afresh at every step.
    // Clocks due at the very end of the step tick too, every one of them.
    int left = ms;
    for (;;) {
        detail::ClockImpl* next = nullptr;
        int wait = left + 1;
        for (auto* c : detail::registry()) {
            int until = c->until_tick();
            if (until >= 0 && until < wait) {
                wait = until;
                next = c;
            }
        }
        if (!next) {
            for (auto* c : detail::registry()) c->advance(left);
            return;
        }
        for (auto* c : detail::registry()) c->advance(wait);
        left -= wait;
        next->tick();
    }
}

}  // namespace test_hooks
}  // namespace quarvel::runtime

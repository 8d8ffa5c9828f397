#include "platform/runtime/continuation.h"

#include <algorithm>
#include <vector>

#include "platform/runtime/clock.h"

namespace quarvel::runtime {
namespace {

struct Pending {
    int id = 0;
    LifeToken owner;
    std::function<void()> task;
    Check still;
    Clock clock;
    bool done = false;
    bool running = false;  // inside its own tick: not to be dropped yet
};

// Never destroyed: continuations still pending at exit are simply not run, and their clocks
// are not torn down after the application object is gone.
std::vector<std::unique_ptr<Pending>>& pending() {
    static auto* all = new std::vector<std::unique_ptr<Pending>>;
    return *all;
}

// Finished continuations go later, never from inside their own clock tick.
void sweep() {
    auto& all = pending();
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const auto& p) { return p->done && !p->running; }),
              all.end());
}

void fire(Pending* p) {
    if (p->done) return;
    p->done = true;
    p->clock.set_period(0);
    p->running = true;
    // Moved out first: the task may start continuations of its own, or cancel this one.
    std::function<void()> task = std::move(p->task);
    const Check still = std::move(p->still);
    if (p->owner.alive() && (!still || still()) && task) task();
    p->running = false;
}

}  // namespace

int after(int ms, LifeToken owner, std::function<void()> task, Check still) {
    static int next_id = 1;
    sweep();
    auto p = std::make_unique<Pending>();
    Pending* raw = p.get();
    raw->id = next_id++;
    raw->owner = std::move(owner);
    raw->task = std::move(task);
    raw->still = std::move(still);
    raw->clock.set_handler([raw] { fire(raw); });
    pending().push_back(std::move(p));
    // A clock needs a period of at least 1 ms; 0 means "as soon as the clocks next run".
    raw->clock.set_period(std::max(1, ms));
    return raw->id;
}

void cancel(int id) {
    for (auto& p : pending()) {
        if (p->id == id && !p->done) {
            p->done = true;
            p->clock.set_period(0);
            p->task = nullptr;
            p->still = nullptr;
        }
    }
}

int pending_continuations() {
    return static_cast<int>(
        std::count_if(pending().begin(), pending().end(), [](const auto& p) { return !p->done; }));
}

}  // namespace quarvel::runtime

#include "platform/ui/slide_task.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/runtime/clock.h"

namespace quarvel::ui {
namespace {

struct Slide {
    int id = 0;
    int from = 0;
    int to = 0;
    int steps = 1;
    int done = 0;
    bool finished = false;
    bool ticking = false;  // inside its own clock tick: not to be dropped yet
    SlideRoutine routine;
    runtime::Clock clock;
};

std::vector<std::unique_ptr<Slide>>& slides() {
    static std::vector<std::unique_ptr<Slide>> all;
    return all;
}

// Finished slides are dropped later, never from inside their own clock tick.
void sweep() {
    auto& all = slides();
    all.erase(
        std::remove_if(all.begin(), all.end(), [](auto& s) { return s->finished && !s->ticking; }),
        all.end());
}

}  // namespace

int start_slide(int from, int to, int steps, int interval_ms, SlideRoutine routine) {
    static int next_id = 1;
    sweep();
    auto slide = std::make_unique<Slide>();
    Slide* s = slide.get();
    s->id = next_id++;
    s->from = from;
    s->to = to;
    s->steps = std::max(1, steps);
    s->routine = std::move(routine);
    s->clock.set_handler([s] {
        if (s->finished) return;
        s->ticking = true;
        ++s->done;
        long long span = static_cast<long long>(s->to) - s->from;
        int value = static_cast<int>(s->from + span * s->done / s->steps);
        auto step_routine = s->routine;
        if (step_routine) step_routine(SlidePhase::Step, value);
        if (s->done >= s->steps && !s->finished) {
            s->finished = true;
            s->clock.set_period(0);
            if (step_routine) step_routine(SlidePhase::End, s->to);
        }
        s->ticking = false;
    });
    slides().push_back(std::move(slide));
    if (s->routine) s->routine(SlidePhase::Start, from);
    if (!s->finished) s->clock.set_period(std::max(1, interval_ms));
    return s->id;
}

void stop_slide(int id) {
    for (auto& s : slides()) {
        if (s->id == id && !s->finished) {
            s->finished = true;
            s->clock.set_period(0);
        }
    }
}

int running_slides() {
    int n = 0;
    for (auto& s : slides()) n += s->finished ? 0 : 1;
    return n;
}

namespace detail {
void destroy_slides() {
    slides().clear();
}
}  // namespace detail

}  // namespace quarvel::ui

#pragma once
// Modal loops in the tests: a step run once a loop runs, with a guard that ends a loop nobody
// ended, so a failed step cannot hold the suite until ctest's time-out; and a stop (TERM) asked
// for while one runs.

#include <QObject>
#include <QTimer>
#include <functional>
#include <utility>

#include "platform/ui/stop_request.h"
#include "platform/ui/test_hooks.h"

namespace quarvel::testing {

// Runs `open`, which opens a modal loop, with `step` run once that loop runs. A loop still open
// after five seconds is ended by `end`. True when the loop ended without the guard.
inline bool run_modal_step(const std::function<void()>& open, std::function<void()> step,
                           std::function<void()> end) {
    QObject context;
    bool stuck = false;
    QTimer::singleShot(0, &context, std::move(step));
    QTimer::singleShot(5000, &context, [&stuck, end = std::move(end)] {
        stuck = true;
        end();
    });
    open();
    return !stuck;
}

// A stop asked for once the loop `open` opens runs, and the stop watch's period passed, guarded
// as above. True when the stop ended the loop.
inline bool stop_during(const std::function<void()>& open, std::function<void()> end) {
    return run_modal_step(
        open,
        [] {
            ui::request_stop();
            ui::test_hooks::advance_clocks(ui::StopWatch::kPeriodMs);
        },
        std::move(end));
}

}  // namespace quarvel::testing

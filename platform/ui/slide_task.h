#pragma once
// Slide animations: a value moves from one number to another in equal timed
// steps on the window thread; the routine hears the start, every step with the
// current value, and the end. Runs on the runtime's clocks, so the clock test
// hook drives it in tests.

#include <functional>

namespace quarvel::ui {

enum class SlidePhase { Start, Step, End };
using SlideRoutine = std::function<void(SlidePhase phase, int value)>;

// Start is called at once with `from`; then `steps` steps, one every
// interval_ms, the last one exactly `to`; then End with `to`. Returns the
// task's id (> 0).
int start_slide(int from, int to, int steps, int interval_ms, SlideRoutine routine);
// Stops a running slide without its End call; unknown ids are ignored.
void stop_slide(int id);
// Slides still running.
int running_slides();

}  // namespace quarvel::ui

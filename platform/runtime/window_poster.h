#pragma once
// The window thread's task queue for other threads: a poster whose tasks run on the window
// thread, in order. Safe from any thread; never blocks; tasks posted while no event loop is
// bound (before start-up, after shutdown) are dropped.

#include "base/window_thread.h"

namespace quarvel::runtime {

WindowPoster make_window_poster();

// Called on the window thread by the program's runtime once its event loop exists, and again
// (unbind) before it goes.
void bind_window_thread();
void unbind_window_thread();

}  // namespace quarvel::runtime

#pragma once
// The platform runtime of a program: starts the toolkit with our skin and font,
// runs the message loop while a window is loaded, and gives worker threads a
// poster that queues work onto the window thread.

#include <memory>

#include "base/window_thread.h"

namespace quarvel::ui {

namespace detail {
class UiApplicationImpl;
}

class UiApplication {
  public:
    UiApplication(int& argc, char** argv);
    ~UiApplication();
    UiApplication(const UiApplication&) = delete;
    UiApplication& operator=(const UiApplication&) = delete;

    // Runs the message loop until no form window is loaded; returns the exit code.
    int run();
    // Handles pending window events once (waits that keep the window alive).
    static void process_events();

  private:
    std::unique_ptr<detail::UiApplicationImpl> impl_;
};

// A poster whose tasks run on the window thread, in order. Safe from any thread;
// never blocks; tasks posted after the runtime has ended are dropped.
WindowPoster make_window_poster();

// Number of form windows loaded (built and not closed).
int loaded_window_count();

}  // namespace quarvel::ui

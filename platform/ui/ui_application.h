#pragma once
// The platform runtime of a program: starts the toolkit with our skin and font,
// runs the message loop while a window is loaded, and binds the window thread's
// task queue (platform/runtime/window_poster.h) to that loop.

#include <memory>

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

// Number of form windows loaded (built and not closed).
int loaded_window_count();

}  // namespace quarvel::ui

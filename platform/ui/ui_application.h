#pragma once
// The platform runtime of a program: starts the toolkit with our skin and font,
// runs the message loop while a window is loaded, and binds the window thread's
// task queue (platform/runtime/window_poster.h) to that loop.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel::ui {

namespace detail {
class UiApplicationImpl;
}

class UiApplication {
  public:
    // With a `program` name, a toolkit that cannot start (a display that does not answer)
    // ends the process with status 1 after one line on standard error, "<program>: ...",
    // instead of the toolkit's own abort.
    UiApplication(int& argc, char** argv, std::string_view program = {});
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

// Why no window could be opened here, as one line for the user (what is missing and what to do
// about it), asked before the toolkit starts: empty when the environment names a display for
// the platform the toolkit would take (DISPLAY for X11, WAYLAND_DISPLAY for Wayland), or a
// QT_QPA_PLATFORM that needs none (offscreen, minimal, ...). Whether a named display answers is
// found out when UiApplication starts.
std::string missing_display();

// What a program settles before its toolkit starts: --help and --version are answered on
// standard output, and a missing display is said in one line on standard error
// ("<program>: ..."). The status to end with now; nothing when the program is to start.
std::optional<int> answer_before_start(int argc, char** argv, std::string_view program,
                                       std::string_view usage, std::string_view version);

}  // namespace quarvel::ui

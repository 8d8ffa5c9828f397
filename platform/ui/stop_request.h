#pragma once
// Ctrl+C in a terminal and TERM from the session end a program the way its user would close it,
// whatever holds the window thread at the moment: every box on show is dismissed (answered as
// its close button answers it), every modal window is closed as by its own close button, every
// file dialog is cancelled, and then the program's normal close runs. The signal handlers only
// note the request; the window thread acts on it.

#include <functional>

#include "platform/runtime/clock.h"

namespace quarvel::ui {

// Installs the handlers of INT and TERM; each only notes a stop request.
void catch_stop_signals();
// Notes a stop request as the handlers do (safe inside a signal handler).
void request_stop();
bool stop_requested();

// Ends every modal loop now running: boxes, modal form windows and file dialogs. Returns how
// many it ended. Each returns to its caller once the current event has been handled.
int end_modal_loops();

// Looks for a stop request on the window thread from its construction, every 200 ms, also while
// a box or a modal window holds the thread. On a request it ends every modal loop and then calls
// `end_program`, the program's normal close (once per request).
class StopWatch {
  public:
    static constexpr int kPeriodMs = 200;

    explicit StopWatch(std::function<void()> end_program);
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;

  private:
    void tick();

    std::function<void()> end_program_;
    runtime::Clock clock_;
};

}  // namespace quarvel::ui

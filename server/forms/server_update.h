#pragma once
// The server's update check at start-up and its update window: the update file is read from
// the address in sys.ini, and when it names a newer version than the server's own the update
// window holds start-up until it is closed. A finished download ends the server through its
// normal close.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/window_thread.h"
#include "toolkit/update/update_manifest.h"
#include "toolkit/update/update_state.h"
#include "toolkit/update/update_window.h"

namespace quarvel {

class ServerMainWindow;

inline constexpr std::string_view kServerProgramName = "QuarvelServer";
// Bound of the read of the update file: an update host that does not answer holds start-up no
// longer than this.
inline constexpr int kUpdateCheckTimeoutMs = 3000;

// The server's update window: the shared window over the server's form.
class ServerUpdateWindow : public UpdateWindow {
  public:
    // Loads the window (hidden) and runs its creation handler: the latest version, the notes
    // and "V" + version of the update file the check read.
    ServerUpdateWindow(UpdateState& state, const UpdateManifest& manifest);

    // The clock's handler, every 1000 ms.
    void show_server_update_progress() { show_update_progress(); }
};

struct ServerUpdateOptions {
    std::filesystem::path folder;  // where the new program file is saved: beside the program
    WindowPoster poster;           // the window thread's queue
    int check_timeout_ms = kUpdateCheckTimeoutMs;
    // Holds the update window open until it is closed: show_modal() unless a test steps
    // through the window instead.
    std::function<void(ServerUpdateWindow&)> run_window;
};

class ServerUpdate {
  public:
    explicit ServerUpdate(ServerUpdateOptions options);
    ServerUpdate(const ServerUpdate&) = delete;
    ServerUpdate& operator=(const ServerUpdate&) = delete;

    // Run by the main window's start-up (window thread): reads the update file and, when it
    // names a newer version, opens the update window and returns once it is closed.
    void check_for_server_update(ServerMainWindow& window);

    // Called once the main window's creation has run. A download that finished while the
    // update window held start-up ends the program here, now that its settings are read (so
    // closing writes them back unchanged).
    void main_window_started(ServerMainWindow& window);

    // Ends the server through its main window's normal close: at once when the window is up,
    // else as soon as its creation has run (a finished download, or a stop asked for, while the
    // update window held start-up).
    void end_program();

    UpdateState& state() { return state_; }
    bool end_pending() const { return end_pending_; }

  private:
    void report_failure(const std::string& text);

    ServerUpdateOptions options_;
    ServerMainWindow* main_window_ = nullptr;
    bool started_ = false;
    bool end_pending_ = false;
    UpdateState state_;
};

}  // namespace quarvel

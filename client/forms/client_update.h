#pragma once
// The client's update check at start-up and its update window: the update file is read from
// update_url in pz.ini; a newer version than the client's own opens the update window, which
// holds start-up until it is closed; the file's administrator values go into the globals for
// the administrator's chat bubble. A finished download ends the client through its normal
// close.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/window_thread.h"
#include "toolkit/update/update_manifest.h"
#include "toolkit/update/update_state.h"
#include "toolkit/update/update_window.h"

namespace quarvel {

class ClientMainWindow;

inline constexpr std::string_view kClientProgramName = "QuarvelClient";
// Bound of the read of the update file: an update host that does not answer holds start-up no
// longer than this.
inline constexpr int kClientUpdateCheckTimeoutMs = 3000;

// The client's update window: the shared window with the client's own picture.
class ClientUpdateWindow : public UpdateWindow {
  public:
    // Loads the window (hidden) and runs its creation handler: the version and the notes of the
    // update file the check read.
    ClientUpdateWindow(UpdateState& state, const UpdateManifest& manifest);
};

struct ClientUpdateOptions {
    std::filesystem::path folder;  // where the new program file is saved: beside the program
    WindowPoster poster;           // the window thread's queue
    int check_timeout_ms = kClientUpdateCheckTimeoutMs;
    // Holds the update window open until it is closed: show_modal() unless a test steps
    // through the window instead.
    std::function<void(ClientUpdateWindow&)> run_window;
};

class ClientUpdate {
  public:
    explicit ClientUpdate(ClientUpdateOptions options);
    ClientUpdate(const ClientUpdate&) = delete;
    ClientUpdate& operator=(const ClientUpdate&) = delete;

    // Start-up (window thread): reads the update file; a newer version opens the update window
    // and returns once it is closed; unless the file names an older version, the
    // administrator's name, avatar address and notice go into the globals.
    void check_for_update(ClientMainWindow& window);

    // Called once the main window's creation has run. A download that finished while the
    // update window held start-up ends the program here, now that its settings are read (so
    // closing writes them back unchanged).
    void main_window_started(ClientMainWindow& window);

    // Ends the client through its main window's normal close: at once when the window is up,
    // else as soon as its creation has run (a finished download, or a stop asked for, while the
    // update window held start-up).
    void end_program();

    UpdateState& state() { return state_; }
    // True from an end asked for during start-up until the main window can close.
    bool end_pending() const { return end_pending_; }

  private:
    void report_failure(const std::string& text);

    ClientUpdateOptions options_;
    ClientMainWindow* main_window_ = nullptr;
    bool started_ = false;
    bool end_pending_ = false;
    UpdateState state_;
};

}  // namespace quarvel

#include "server/forms/server_update.h"

#include <utility>

#include "server/core/server_settings.h"
#include "server/forms/server_main_window.h"
#include "server/forms/server_pictures.h"
#include "toolkit/update/update_manifest.h"
#include "toolkit/update/update_text.h"
#include "toolkit/update/update_window_form.h"

namespace quarvel {

ServerUpdateWindow::ServerUpdateWindow(UpdateState& state, const UpdateManifest& manifest)
    : UpdateWindow(state, update_window_form(server_pictures::kAppIcon)) {
    init_update_window(manifest);
}

ServerUpdate::ServerUpdate(ServerUpdateOptions options)
    : options_(std::move(options)),
      state_(UpdateProgram{
          .program_name = std::string(kServerProgramName),
          .folder = options_.folder,
          .poster = options_.poster,
          .end_program = [this] { end_program(); },
          .report_failure = [this](const std::string& text) { report_failure(text); },
      }) {}

void ServerUpdate::check_for_server_update(ServerMainWindow& window) {
    main_window_ = &window;
    const std::string update_url = read_update_url(window.settings_file());
    // Bounded: an update host that cannot be reached costs start-up the time-out at most, and
    // says nothing: the server simply goes on with its own version.
    UpdateManifest manifest = fetch_update_manifest(update_url, options_.check_timeout_ms);
    if (manifest.latest_version.empty()) return;
    if (compare_versions(manifest.latest_version, window.globals().version) <= 0) return;
    state_.update_address = manifest.update_address;
    ServerUpdateWindow update_window(state_, manifest);
    if (options_.run_window) {
        options_.run_window(update_window);
    } else {
        update_window.show_modal();
    }
}

void ServerUpdate::main_window_started(ServerMainWindow& window) {
    main_window_ = &window;
    started_ = true;
    if (end_pending_) {
        end_pending_ = false;
        window.close_main_window();
    }
}

void ServerUpdate::end_program() {
    // While start-up is held the main window has not read its settings yet: closing it now
    // would write empty ones over them.
    if (!started_ || !main_window_) {
        end_pending_ = true;
        return;
    }
    main_window_->close_main_window();
}

void ServerUpdate::report_failure(const std::string& text) {
    if (main_window_) main_window_->log("【系统】更新" + text);
}

}  // namespace quarvel

#include "client/forms/client_update.h"

#include <utility>

#include "client/forms/client_main_window.h"
#include "client/forms/client_pictures.h"
#include "toolkit/update/update_manifest.h"
#include "toolkit/update/update_text.h"
#include "toolkit/update/update_window_form.h"

namespace quarvel {

ClientUpdateWindow::ClientUpdateWindow(UpdateState& state, const UpdateManifest& manifest)
    : UpdateWindow(state, update_window_form(client_pictures::kAppIcon, ui::Theme::Dark)) {
    init_update_window(manifest);
}

ClientUpdate::ClientUpdate(ClientUpdateOptions options)
    : options_(std::move(options)),
      state_(UpdateProgram{
          .program_name = std::string(kClientProgramName),
          .folder = options_.folder,
          .poster = options_.poster,
          .end_program = [this] { end_program(); },
          .report_failure = [this](const std::string& text) { report_failure(text); },
          // Over the main window once it is up: the box then takes the client's look.
          .box_owner = [this]() -> ui::FormWindow* {
              return started_ && main_window_ ? &main_window_->form() : nullptr;
          },
      }) {}

void ClientUpdate::check_for_update(ClientMainWindow& window) {
    main_window_ = &window;
    ClientGlobals& g = window.globals();
    const std::string& url = g.services.update_url;
    // Bounded: an update host that cannot be reached costs start-up the time-out at most and
    // reads as an empty file: no window, no administrator.
    UpdateManifest manifest = fetch_update_manifest(url, options_.check_timeout_ms);
    if (!manifest.latest_version.empty()) {
        const int order = compare_versions(manifest.latest_version, g.client_version);
        // A file for an older client is not this room's: its administrator is not taken.
        if (order < 0) return;
        if (order > 0) {
            state_.update_address = manifest.update_address;
            ClientUpdateWindow update_window(state_, manifest);
            if (options_.run_window) {
                options_.run_window(update_window);
            } else {
                update_window.show_modal();
            }
        }
    }
    g.admin_name = manifest.admin_name;
    g.admin_avatar_url = manifest.admin_avatar_url;
    g.admin_notice = manifest.admin_notice;
}

void ClientUpdate::main_window_started(ClientMainWindow& window) {
    main_window_ = &window;
    started_ = true;
    if (end_pending_) {
        end_pending_ = false;
        window.close_client_main_window();
    }
}

void ClientUpdate::end_program() {
    // While start-up is held the main window has not read its settings yet: closing it now
    // would write empty ones over them.
    if (!started_ || !main_window_) {
        end_pending_ = true;
        return;
    }
    main_window_->close_client_main_window();
}

void ClientUpdate::report_failure(const std::string& text) {
    // The update window is gone: the failure becomes a notice of the main window.
    if (main_window_) main_window_->show_toast(false, "更新" + text);
}

}  // namespace quarvel

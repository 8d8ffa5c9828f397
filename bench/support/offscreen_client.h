#pragma once
// The real client's main window, offscreen, as a listener has it: its pz.ini (the body given)
// in a folder of its own, its lock file there too, nothing said on standard error. For benches
// that time what the window does; they make the UiApplication first.

#include <memory>
#include <string>

#include "client/core/client_globals.h"
#include "client/forms/client_application.h"
#include "platform/ini/ini_file.h"
#include "platform/runtime/window_poster.h"
#include "platform/ui/test_hooks.h"
#include "tests/fakes/temp_dir.h"

namespace quarvel::bench {

class OffscreenClient {
  public:
    explicit OffscreenClient(const std::string& settings_body)
        : globals_(create_client_globals(runtime::make_window_poster())) {
        // No person answers here: boxes are taken by the hook.
        ui::test_hooks::set_message_box_hook([](const auto&) { return 1; });
        IniFile::parse(settings_body).save(dir_.path() / "pz.ini");
        ClientAppOptions options;
        options.window.settings_file = dir_.path() / "pz.ini";
        options.window.lock_file = dir_.path() / "lock";
        options.window.log = nullptr;
        client_ = std::make_unique<ClientApplication>(*globals_, std::move(options));
        client_->start();
        client_->show();
    }
    ~OffscreenClient() {
        client_.reset();
        free_client_globals(globals_);
    }
    OffscreenClient(const OffscreenClient&) = delete;
    OffscreenClient& operator=(const OffscreenClient&) = delete;
    ClientApplication& app() { return *client_; }

  private:
    testing::TempDir dir_;
    std::unique_ptr<ClientGlobals> globals_;
    std::unique_ptr<ClientApplication> client_;
};

}  // namespace quarvel::bench

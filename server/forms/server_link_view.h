#pragma once
// Makes the server's link service for the main window: the window is its view and drives it.

#include <memory>

#include "server/core/link_service.h"
#include "server/forms/server_main_window.h"

namespace quarvel {

// Makes the service, attaches it to the window and binds the window's controls to it. The
// service must outlive the window's close (the window stops the link through it), so keep it
// in an owner made before the window.
std::unique_ptr<LinkService> make_link_service(ServerMainWindow& window, WindowPoster poster,
                                               LinkOptions link_options = {},
                                               const ServerTime& time = system_server_time());

}  // namespace quarvel

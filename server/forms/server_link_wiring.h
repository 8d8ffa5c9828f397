#pragma once
// Plugs the link service into the main window: the start button, the menus' command routine,
// the close order and the service's own control bindings.

#include <memory>

#include "server/core/link_service.h"
#include "server/forms/server_main_window.h"

namespace quarvel {

// Makes the service for the window and binds it. The service must outlive the window's close
// (the window stops the link through it), so keep it in an owner made before the window.
std::unique_ptr<LinkService> attach_link_service(ServerMainWindow& window, WindowPoster poster,
                                                 LinkServiceHooks hooks,
                                                 LinkOptions link_options = {});

}  // namespace quarvel

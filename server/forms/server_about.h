#pragma once
// The about box of the tray menu's "关于": the program and its version.

namespace quarvel {

class ServerMainWindow;

void show_server_about(ServerMainWindow& window);

}  // namespace quarvel

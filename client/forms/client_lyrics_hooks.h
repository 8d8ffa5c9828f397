#pragma once
// The client's desktop lyrics window, plugged into the main window through its lyrics hooks:
// made at start-up, shown and hidden by the lyrics button and the tray, restyled by the lyric
// settings, and given each lyric line the server sends. It lives as long as the hooks, the
// program's whole run.

#include <memory>

#include "client/forms/client_hooks.h"

namespace quarvel {

class DesktopLyrics;

// Fills hooks.lyrics; returns the lyrics object the hooks share (for tests).
std::shared_ptr<DesktopLyrics> add_desktop_lyrics_hooks(ClientHooks& hooks);

}  // namespace quarvel

#pragma once
// Makes the server's playback for the main window: the window shows its player strip, and the
// pause and skip buttons, the progress slider and the random-play switch drive it.

#include <memory>

#include "server/core/playback.h"
#include "server/forms/server_main_window.h"

namespace quarvel {

// Makes playback over the window's link service, attaches it to the window and binds the
// player strip's controls. Keep it in an owner made before the window (after the link
// service): the window's close frees the audio library through it.
std::unique_ptr<Playback> make_playback(ServerMainWindow& window, LinkService& link,
                                        std::shared_ptr<SongPlayer> player, WindowPoster poster);

}  // namespace quarvel

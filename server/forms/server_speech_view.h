#pragma once
// Makes the server's spoken announcements for the main window: the voice panel (voices,
// preview, saving the keys) and the announcement switch drive it, and playback announces each
// song through it.

#include <memory>

#include "server/core/server_speech.h"
#include "server/forms/server_main_window.h"

namespace quarvel {

// Makes the speech side over the window's link service and the media player, attaches it to
// the window (which fetches a token wanted at start-up) and to playback's announce hooks. Keep
// it in an owner made before the window, after playback and the media player: the window's
// close stops what is being said through it.
std::unique_ptr<ServerSpeech> make_server_speech(ServerMainWindow& window, LinkService& link,
                                                 Playback& playback, MediaPlayer& media,
                                                 WindowPoster poster,
                                                 ServerSpeechOptions options = {});

}  // namespace quarvel

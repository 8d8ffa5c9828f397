#pragma once
// The link service's view of the server's audio player: the library and the stream of the
// song now playing.

#include "server/core/server_hooks.h"

namespace quarvel {

struct ServerGlobals;

// Calls on globals.audio_player and globals.now_playing.stream; without a player every call
// reports failure or "stopped".
ServerPlayerPort audio_player_port(ServerGlobals& globals);

}  // namespace quarvel

#include "server/core/server_player_port.h"

#include "server/core/server_globals.h"

namespace quarvel {

ServerPlayerPort audio_player_port(ServerGlobals& globals) {
    ServerGlobals* g = &globals;
    ServerPlayerPort port;
    port.init = [g] { return g->audio_player && g->audio_player->init() != 0; };
    port.free = [g] {
        if (!g->audio_player) return;
        g->audio_player->stop(g->now_playing.stream);
        g->audio_player->free();
    };
    port.stop_stream = [g] {
        if (g->audio_player) g->audio_player->stop(g->now_playing.stream);
    };
    port.state = [g] {
        return g->audio_player ? g->audio_player->is_active(g->now_playing.stream) : 0;
    };
    port.position = [g] {
        return g->audio_player ? g->audio_player->get_position(g->now_playing.stream) : 0;
    };
    return port;
}

}  // namespace quarvel

#include "client/core/client_globals.h"

namespace quarvel {

std::unique_ptr<ClientGlobals> create_client_globals(WindowPoster poster) {
    auto globals = std::make_unique<ClientGlobals>();
    // A server that does not answer is given up after a few seconds; the window never waits.
    LinkOptions link;
    link.connect_timeout = kServerConnectTimeout;
    globals->link_client = std::make_unique<LinkClient>(poster, link);
    globals->audio_player = std::make_unique<AudioPlayer>();
    globals->fetcher = std::make_unique<Fetcher>(poster);
    return globals;
}

void free_client_globals(std::unique_ptr<ClientGlobals>& globals) {
    if (!globals) return;
    if (globals->link_client) globals->link_client->disconnect();
    globals->link_client.reset();
    globals->fetcher.reset();
    if (globals->audio_player) globals->audio_player->destroy();
    globals->audio_player.reset();
    globals.reset();
}

}  // namespace quarvel

#include "server/core/server_globals.h"

#include <openssl/crypto.h>

#include "platform/runtime/window_poster.h"

namespace quarvel {

std::unique_ptr<ServerGlobals> create_server_globals() {
    auto globals = std::make_unique<ServerGlobals>();
    globals->audio_player = std::make_unique<AudioPlayer>();
    // Its end notice reaches the window thread once the event loop runs.
    globals->media_player = std::make_unique<MediaPlayer>(runtime::make_window_poster());
    return globals;
}

void free_server_globals(std::unique_ptr<ServerGlobals>& globals) {
    if (!globals) return;
    // The secret and the token leave no copy behind in freed memory.
    auto& speech = globals->speech;
    OPENSSL_cleanse(speech.access_key_secret.data(), speech.access_key_secret.size());
    OPENSSL_cleanse(speech.token.data(), speech.token.size());
    OPENSSL_cleanse(globals->account.cookie.data(), globals->account.cookie.size());
    globals.reset();
}

}  // namespace quarvel

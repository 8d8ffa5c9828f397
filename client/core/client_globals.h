#pragma once
// The client's global objects: what every part of the client shares (the link to the server,
// the audio player, the fetch helper, where the outside services run, the one-client lock) and
// the few values start-up sets and several parts read (the version, the listener's avatar
// address, the administrator's values, the control fonts). Each part's own state lives with the
// object that owns it. Created once before the main window is loaded and released by the exit
// routine.

#include <chrono>
#include <memory>
#include <string>

#include "base/bytes.h"
#include "base/window_thread.h"
#include "client/core/instance_lock.h"
#include "client/core/service_addresses.h"
#include "toolkit/audio/audio_player.h"
#include "toolkit/fetch/fetcher.h"
#include "toolkit/link/link_client.h"

namespace quarvel {

inline constexpr std::string_view kClientVersion = "5.1";
inline constexpr std::string_view kFontFace = "微软雅黑";
// How long connecting to the server may take.
inline constexpr std::chrono::milliseconds kServerConnectTimeout{5000};

struct ClientGlobals {
    // The shared objects, in the order they are made.
    std::unique_ptr<LinkClient> link_client;    // made, not connected
    std::unique_ptr<AudioPlayer> audio_player;  // made; its library starts with the sound
    std::unique_ptr<Fetcher> fetcher;           // every address from a peer or a service
    ServiceAddresses services;                  // where the outside services run

    std::string client_version = std::string(kClientVersion);
    std::string own_avatar_url;  // 头像 of pz.ini; sent with every chat message
    std::string admin_name;      // from the update file
    std::string admin_avatar_url;
    std::string admin_notice;

    // Control-font descriptions made at start-up.
    Bytes ui_font_12;
    Bytes ui_font_14;
    Bytes ui_font_20;

    InstanceLock instance_lock;  // one client per user
};

// Makes the globals; the link and the fetches post to the window thread through `poster`.
std::unique_ptr<ClientGlobals> create_client_globals(WindowPoster poster);
// Releases them: the link first, then the fetches still running, then the player.
void free_client_globals(std::unique_ptr<ClientGlobals>& globals);

}  // namespace quarvel

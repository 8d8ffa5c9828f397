#pragma once
// The client's global objects and state: created once before the main window is loaded and
// released by the exit routine. Every part of the client keeps its state here; the windows
// show it. Later parts add their fields at the places marked below.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "base/bytes.h"
#include "base/window_thread.h"
#include "client/core/instance_lock.h"
#include "client/core/lyrics/lyrics_settings.h"
#include "client/core/music/client_music.h"
#include "client/core/music/request_gate.h"
#include "client/core/service_addresses.h"
#include "toolkit/audio/audio_player.h"
#include "toolkit/fetch/fetcher.h"
#include "toolkit/json/json_document.h"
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
    //   the desktop lyrics window lives with the windows (see ClientHooks)
    JsonDocument shared_json_reader;   // song details (the music features parse on workers)
    JsonDocument avatar_json_reader;   // the avatar window
    std::unique_ptr<Fetcher> fetcher;  // every address from a peer or a service
    ServiceAddresses services;         // where the outside services run

    std::string client_version = std::string(kClientVersion);
    std::string own_avatar_url;     // 头像 of pz.ini; sent with every chat message
    std::string chosen_avatar_url;  // the picture the avatar window shows
    std::string admin_name;         // from the update file
    std::string admin_avatar_url;
    std::string admin_notice;

    // Control-font descriptions made at start-up.
    Bytes ui_font_12;
    Bytes ui_font_14;
    Bytes ui_font_20;

    // The desktop lyrics' look: from pz.ini at start-up, then the lyric settings' choices.
    LyricsSettings lyrics;

    InstanceLock instance_lock;  // one client per user

    // The chat menus: the chat element last right-clicked.
    int chat_menu_row = -1;
    int chat_menu_column = -1;
    int chat_menu_element = -1;

    RequestGate request_gate;  // the song request's checks (music/request_gate.h)

    // Search, the song request, the playlist square and detail, the song download: each keeps
    // its own state (the search page, the square's category and offset, the playlist shown...).
    // Made after the gate, which it uses.
    std::unique_ptr<ClientMusic> music;

    // Notices: how many are between the start of their slide-in and of their slide-out, and
    // their two icons ([0] success, [1] failure), named on first use.
    int toast_count = 0;
    std::array<std::string, 2> toast_icons;

    //   the update download and its values
};

// Makes the globals; the link and the fetches post to the window thread through `poster`.
std::unique_ptr<ClientGlobals> create_client_globals(WindowPoster poster);
// Releases them: the link first, then the music features and the fetches still running, then
// the player.
void free_client_globals(std::unique_ptr<ClientGlobals>& globals);

}  // namespace quarvel

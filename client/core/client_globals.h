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
#include "toolkit/music/song_detail.h"

namespace quarvel {

inline constexpr std::string_view kClientVersion = "5.1";
inline constexpr std::string_view kFontFace = "微软雅黑";
// How long connecting to the server may take.
inline constexpr std::chrono::milliseconds kServerConnectTimeout{5000};

// The song the server plays, as this client follows it.
struct PlaybackSync {
    std::string current_song_id;
    StreamHandle stream_handle = 0;
    // The server's last byte position. 64 bits: a long stream at 320 kbit/s passes 2^31 bytes
    // of decoded audio, and a position cut to 32 bits would send the listener elsewhere.
    std::int64_t server_position = 0;
};

// One comment of the song now playing, as the server sends it.
struct SongComment {
    std::string avatar_url;
    std::string nickname;
    std::string content;
};

struct ClientGlobals {
    // The shared objects, in the order they are made.
    std::unique_ptr<LinkClient> link_client;    // made, not connected
    std::unique_ptr<AudioPlayer> audio_player;  // made; its library starts with the sound
    //   the desktop lyrics window lives with the windows (see ClientHooks)
    SongDetail current_song_detail;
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

    // Chat.
    int chat_row_counter = 1;
    int last_chat_minute = 0;
    int current_minute = 0;
    int chat_menu_row = -1;  // the chat element last right-clicked
    int chat_menu_column = -1;
    int chat_menu_element = -1;
    SongComment kept_hot_comment;
    SongComment kept_floor_comment;
    std::string server_account_state;

    RequestGate request_gate;  // the song request's checks (music/request_gate.h)
    PlaybackSync playback;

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

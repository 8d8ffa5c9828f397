#pragma once
// The server's global objects and the values of this run: created once at start-up before the
// main window, released by the exit routine. Each value has one owner that writes it; the main
// window's start-up gives the values their start (its defaults, then sys.ini), and from then on
// only the owner named beside each one changes it. The state of a single feature (the request
// flag, the clocks, the status of new user rows) lives in that feature's own object.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/audio/media_player.h"
#include "server/core/server_settings.h"
#include "server/core/speech_hosts.h"
#include "toolkit/audio/audio_player.h"
#include "toolkit/music/music_host.h"

namespace quarvel {

inline constexpr std::string_view kServerVersion = "5.1";
inline constexpr std::string_view kAccountLoggedOut = "未登录";
inline constexpr std::string_view kAccountLoggedIn = "已登录";

// The music account the server plays with. Nothing of it is stored: every start is logged out.
struct MusicAccount {
    std::string cookie;  // given to the stream-URL and radio-list calls; never logged or shown
    std::string vip_type = "0";  // "0" ordinary, "11" member
    std::string state = std::string(kAccountLoggedOut);
    std::string nickname;    // as the last login answer gave it
    std::string avatar_url;  // likewise; fetched through the bounded fetch only
};

// The song the player last started. It keeps the last song's id, requester and lyrics after
// that song ended or was skipped, until the next one starts.
struct NowPlaying {
    std::string song_id;
    std::string requester;     // the requester's nickname, or "系统随机"
    std::string lyrics = {};   // the lyric text as the service sent it, still JSON-escaped
    std::uint32_t stream = 0;  // the audio player's stream of that song; 0 for none
};

// The speech service's keys and the token they bought.
struct SpeechSettings {
    std::string appkey;
    std::string access_key_id;
    std::string access_key_secret;
    std::string token;
};

struct ServerGlobals {
    std::unique_ptr<AudioPlayer> audio_player;  // the player under playback's songs
    // 媒体播放1: the one media player of spoken announcements and local songs (opening a file
    // in it closes the other's).
    std::unique_ptr<MediaPlayer> media_player;

    // Read by the cores; only the main window's start-up writes them.
    int port = 800;  // listening port: 800, or 端口 of sys.ini
    // Where sys.ini lies (empty: nowhere); what only an edit of it mends names it.
    std::filesystem::path settings_file;
    std::string version = std::string(kServerVersion);
    MusicHost music_host;      // where the music web service runs
    SpeechHosts speech_hosts;  // where the speech service's token and synthesis calls go
    // After start-up, written by the music account service only (login and logout).
    MusicAccount account;
    // After start-up, written by playback only.
    NowPlaying now_playing;
    // After start-up, written by the speech side only (the voice panel's voice and keys, and
    // the token they bought).
    std::string voice_id = std::string(kDefaultVoice);
    SpeechSettings speech;
};

std::unique_ptr<ServerGlobals> create_server_globals();
void free_server_globals(std::unique_ptr<ServerGlobals>& globals);

}  // namespace quarvel

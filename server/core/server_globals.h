#pragma once
// The server's global state: created once at start-up before the main window, released by the
// exit routine. Later features add their objects here, in the places marked below, so that one
// owner creates and frees everything the window's handlers share.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/media_player.h"
#include "platform/runtime/clock.h"
#include "server/core/server_settings.h"
#include "server/core/speech_hosts.h"
#include "toolkit/audio/audio_player.h"
#include "toolkit/json/json_document.h"
#include "toolkit/music/music_host.h"
#include "toolkit/music/song_detail.h"

namespace quarvel {

inline constexpr std::string_view kServerVersion = "5.1";
inline constexpr std::string_view kAccountLoggedOut = "未登录";
inline constexpr std::string_view kAccountLoggedIn = "已登录";
inline constexpr std::string_view kUserStatusNormal = "正常点歌";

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

// The server's four clocks. Playback, the link service and the timed tasks set their periods;
// each feature gives the clock it owns its handler.
struct ServerClocks {
    runtime::Clock request;     // 时钟_点播歌曲: starts queued and random songs
    runtime::Clock progress;    // 时钟_歌曲进度: time, progress and lyric line to every user
    runtime::Clock task;        // 定时时钟: timed tasks
    runtime::Clock local_song;  // 定时本地歌曲时钟: the end of a local song

    void stop_all() {
        for (runtime::Clock* c : {&request, &progress, &task, &local_song}) c->set_period(0);
    }
};

struct ServerGlobals {
    // The shared objects, in the order they are created. The feature that builds each one
    // adds it at its place:
    std::unique_ptr<AudioPlayer> audio_player;  // made by create_server_globals
    // 媒体播放1: the one media player of spoken announcements and local songs (opening a file
    // in it closes the other's). Made by create_server_globals.
    std::unique_ptr<MediaPlayer> media_player;
    //   the link server
    //   (the comment lists and the music service's reader: each web call on a worker has its
    //    own, see music_calls.h)
    //   the download record and task
    SongDetail song_detail;      // the song last fetched for a request; empty at start
    JsonDocument json_document;  // parses the music web service's answers
    //   the script JSON object for the account login
    //   (the random pool belongs to playback, see playback.h)

    // Values the main window sets when it is created.
    int port = 800;  // listening port: 800, or 端口 of sys.ini
    std::string version = std::string(kServerVersion);
    MusicAccount account;
    std::string new_user_status = std::string(kUserStatusNormal);
    NowPlaying now_playing;
    std::string voice_id = std::string(kDefaultVoice);
    SpeechSettings speech;
    int request_flag = 0;      // 1 while the song last started was a request
    MusicHost music_host;      // where the music web service runs
    SpeechHosts speech_hosts;  // where the speech service's token and synthesis calls go
    ServerClocks clocks;
};

std::unique_ptr<ServerGlobals> create_server_globals();
void free_server_globals(std::unique_ptr<ServerGlobals>& globals);

}  // namespace quarvel

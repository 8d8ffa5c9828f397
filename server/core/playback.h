#pragma once
// Playback: what the server plays and what every listener hears about it. The request clock
// starts the next queued request, or a song of the personal radio list when random play is
// on and the queue is empty; the progress clock moves the slider and the time and sends the
// time, the progress and the lyric line to every user. The operator pauses, skips, seeks and
// switches random play here. Playback owns the two clocks; the link service, the spoken
// announcements and the timed tasks ask it to set their period. Plain state and logic: the main
// window shows the PlayerStrip.
//
// Threading: everything here runs on the window thread. Every music web-service call runs on
// a worker and comes back as a continuation that first checks that the service still runs
// and the same song is still the one starting or playing; so a slow service never holds the
// clocks, the dispatcher or the window. While a song's stream is being made, the request
// clock starts nothing else: one song starts at a time.
//
// Every song ends: once it has played its length from the song detail and a margin (or, its
// length not known, a generous cap; song_time_limit.h), the request clock stops it as if it had
// ended, however many bytes its stream still gets, and the next song starts. Its time played
// counts while it plays or waits for bytes, on the server's steady time; a pause does not count,
// and a seek or a restart puts it where the song now stands.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/window_thread.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/continuation.h"
#include "platform/runtime/worker_pool.h"
#include "server/core/playback_link.h"
#include "server/core/player_port.h"
#include "server/core/server_time.h"
#include "server/core/server_view.h"
#include "server/core/song_player.h"
#include "toolkit/music/music_calls.h"
#include "toolkit/music/song_time_limit.h"

namespace quarvel {

struct ServerGlobals;

// Periods of the request and progress clocks while the service runs.
inline constexpr int kMainClockPeriod = 500;
// After a skipped local song the clocks pick up quickly, as at the end of one.
inline constexpr int kFastClockPeriod = 100;

inline constexpr std::string_view kRandomRequester = "系统随机";
inline constexpr std::string_view kNoLyricsMatched = "没有匹配到歌词.";
inline constexpr std::string_view kBitRate = "320000";

// What the player strip of the main window shows.
struct PlayerStrip {
    std::string song_title = "当前暂无播放歌曲";  // 歌曲名称: name + " - " + artists
    std::string source_title = "歌曲播放";        // 标签EX4: a request or a random song
    Bytes picture;                                // Pic: the album picture, empty for none
    std::string lyric_line = "当前暂无歌词";      // 歌词文本
    int slider_position = 0;                      // 歌曲进度, 0..1000
    std::string time_text = "00:00/00:00";        // 歌曲时间
    bool pause_pressed = false;                   // 暂停播放: pressed while a song plays
};

// What playback asks of the spoken announcements before a song (the speech side).
class SongAnnouncer {
  public:
    virtual ~SongAnnouncer() = default;
    // Says `text` when announcements are switched on, then calls `then` once it has been heard
    // (at once when they are off or nothing can be said). `then` may be called later from a
    // continuation; calling it after the song was skipped or the service stopped does nothing.
    virtual void announce(const std::string& text, std::function<void()> then) = 0;
    // The song being announced will not start after all (skipped, or another start took its
    // place): the announcement stops, and what it held back (the clocks) goes on. Its `then` is
    // dropped.
    virtual void cancel_announcement() = 0;
    // The service stopped (or the window closes) while a song was announced: the announcement
    // stops and nothing it held back comes back. Its `then` is dropped.
    virtual void stop_announcement() = 0;
};

// What a skip asks of the local songs that timed tasks play.
class LocalSongPort {
  public:
    virtual ~LocalSongPort() = default;
    // A local song is under way and the media player plays it.
    virtual bool local_song_playing() const = 0;
    // Stops the local song at once, and the clock that watches it.
    virtual void stop_local_song() = 0;
};

class Playback : public ServerPlayerPort {
  public:
    using Stream = SongPlayer::Stream;

    // Gives the request and progress clocks their handlers (both stopped). `announcer` says
    // each song before it starts and `local_songs` are what a skip stops; both are called only
    // once the clocks run or the operator acts, so they may be made after playback, and they
    // must outlive it.
    Playback(ServerGlobals& globals, ServerView& view, PlaybackLink& link, SongAnnouncer& announcer,
             LocalSongPort& local_songs, std::shared_ptr<SongPlayer> player, WindowPoster poster,
             const ServerTime& time = system_server_time());
    ~Playback() override;
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // ---- The clocks ----
    void on_request_clock();
    void on_progress_clock();
    // The request and progress clocks run at `ms`; 0 stops them.
    void set_clock_period(int ms) override;
    const runtime::Clock& request_clock() const { return request_clock_; }
    const runtime::Clock& progress_clock() const { return progress_clock_; }
    // 1 when the song started last came from the queue, 0 when it was a random song (or a
    // fetch of the radio list); the request clock decides by it.
    int request_flag() const { return request_flag_; }

    // ---- Starting a song ----
    // Plays that queue row at once, whatever plays now (a double click, or the request
    // clock for row 0). Nothing while the service is stopped.
    void play_request(int row) override;
    // A song of the radio list; with an empty list, fetches the list and starts nothing.
    void play_random_song();

    // ---- The operator ----
    void toggle_pause();
    // The operator's skip: as a listener's, with the notice naming 系统管理员.
    void skip_current_song();
    // The operator moved the slider to `position` (0..1000).
    void seek_current_song(int position);
    // The random-play switch moved to `state` (1 on, 0 off).
    void on_random_switch(int state);

    // ---- The service, for the link service ----
    // The clocks run at their usual pace and the song last started counts as a request.
    void service_started() override;
    bool open_output() override;
    AudioOutputInUse output_in_use() override;
    std::string output_failure() override;
    // Whatever was on its way is dropped, the song stops and the output closes.
    void close_output() override;
    // A listener's skip, or the operator's: a local song that plays stops and the clocks pick
    // up quickly, as at its end; then the current song stops, and the skip notice names who
    // skipped it, on screen and to every listener.
    void skip_by_listener(std::string_view nickname) override;
    std::int64_t play_position() override;

    // ---- For timed tasks and local songs ----
    // What the current stream is doing.
    StreamState player_state() override;
    // Pauses the song and tells every listener (暂停歌曲), as the pause button does.
    void pause_stream();
    // Restart true plays the stream again from its beginning; false resumes. Tells every
    // listener (播放歌曲, and after a restart 播放位置变动 with the new place).
    void play_stream(bool restart);
    bool random_on() const { return random_on_; }
    // Switches random play without the operator's log line (a timed task).
    void set_random_on(bool on);

    // ---- State the views show ----
    const PlayerStrip& strip() const { return strip_; }
    // 标签EX_内容6: who requested the song now playing, or who skipped it.
    const std::string& skip_notice() const { return skip_notice_; }
    const RandomPool& random_pool() const { return pool_; }
    // A song's stream is being made (or announced); the request clock waits for it.
    bool starting() const { return pending_.has_value(); }
    bool fetching_radio_list() const { return radio_fetching_; }
    // How long the song now playing may play, and how long it has played as last counted.
    std::chrono::milliseconds song_limit() const { return song_limit_; }
    std::chrono::steady_clock::duration time_played() const { return played_; }

  private:
    struct PendingStart {
        int generation = 0;
        bool request = false;  // from the queue; else a random song
        std::string song_id;
        std::string name;
        std::string requester;
        std::int64_t length_ms = 0;  // from the song detail; 0 not known
        Stream stream = 0;
        bool announcing = false;  // handed to the announcer, which has not called back yet
        bool lyrics_in = false;
        std::string lyrics;
    };
    struct CommentsAnswer {
        HotComments hot;
        FloorComments floor;
    };

    MusicCallContext call_context() const;
    void show_song();
    void show_picture();
    void show_progress();
    void show_pause_button();
    void set_skip_notice(std::string text);
    void show_idle_strip();
    Stream current_stream() const;

    void begin_start(bool request, std::string song_id, std::string name, std::string artists,
                     std::string requester, std::int64_t length_ms);
    void on_stream_ready(int generation, Stream stream, std::int64_t length_ms);
    void on_lyrics(int generation, std::string lyrics);
    void start_playing(int generation);
    void fail_start();
    void fetch_comments(int generation, bool request, std::string song_id);
    void on_comments(int generation, bool request, CommentsAnswer answer);
    void finish_request_start();
    // The song of that start plays and nothing newer has begun.
    bool current(int generation) const;
    // That start is still the one starting or playing.
    bool showing(int generation) const;
    // Stops the current song, and a start still on its way.
    void stop_current_song();
    void cancel_pending_start();
    void stop_for_skip();

    void fetch_radio_list();
    void on_radio_list(RandomPool pool);

    void send_lyric_line(const std::string& line);
    // Counts the time played since the last count and stops the song once it is past its limit.
    void end_song_past_its_time();
    // The song now stands at `position` (a seek, a restart): its time played is that far.
    void time_played_from(Stream stream, std::int64_t position);

    ServerGlobals& globals_;
    ServerView& view_;
    PlaybackLink& link_;
    SongAnnouncer& announcer_;
    LocalSongPort& local_songs_;
    const ServerTime& time_;
    // Shared with the stream jobs, which may outlive this object by a time-out.
    std::shared_ptr<SongPlayer> player_;
    runtime::Clock request_clock_;  // 时钟_点播歌曲: starts queued and random songs
    runtime::Clock progress_clock_;  // 时钟_歌曲进度: time, progress and lyric line to every user
    int request_flag_ = 0;
    PlayerStrip strip_;
    std::string skip_notice_;
    RandomPool pool_;
    bool random_on_ = false;

    std::optional<PendingStart> pending_;
    int generation_ = 0;          // of the latest start
    int playing_generation_ = 0;  // of the song in NowPlaying
    std::string last_lyric_sent_;
    // The song now playing: its name for the log, how long it may play, how long it has played
    // and when that was last counted.
    std::string playing_name_;
    std::chrono::milliseconds song_limit_ = kUnknownLengthCap;
    std::chrono::steady_clock::duration played_{0};
    std::chrono::steady_clock::time_point counted_at_{};

    bool radio_fetching_ = false;
    bool radio_backing_off_ = false;
    int radio_backoff_ms_ = 0;

    // Renewed when the service stops: answers still on their way are dropped.
    runtime::Lifetime life_;
    // Makes streams one after the other, so two starts never race for the player.
    runtime::WorkerPool start_worker_;
    // Pictures, lyrics, comments and the radio list.
    runtime::WorkerPool call_workers_;
};

}  // namespace quarvel

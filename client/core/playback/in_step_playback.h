#pragma once
// In-step playback: the listener hears the song the server plays on the listener's own player,
// in step with the server. The server never sends audio; it names the song and sends its byte
// position, pause and resume, and this core plays the same song from the music web service and
// applies them to its own stream. The same song starts add the now-playing card to the chat and
// put "name - artists" into the desktop lyrics, whether the sound is on or not.
//
// Threading: everything here runs on the window thread. The two blocking steps run on workers
// and come back as guarded continuations: the song detail (its answers in the order the songs
// started) and the stream (its address, then the first audio). The wait before the first seek
// after a restart is a single-shot continuation that first checks the sound is still on and
// the same stream current, so a second click on the switch or a newer song meanwhile is safe.
//
// Keeping in step: the server's positions are remembered with the moment each arrived (read off
// the socket, not when the busy window thread got to it), and while the server plays the room
// moves on with time (RoomClock). Every landing - a song's first sound, the seek after a
// restart, the operator's seeks - asks the player for where the room is at that moment, and the
// player lands there when its sound actually begins, however long its bytes or its output took.
// While the song plays, the client asks the server where it is every second; each answer is
// compared with what the listener's output says is heard, and the listener is brought back
// smoothly when it has slipped (its own output or the room's glitched), by a seek only when it
// is far off. The listener's stream keeps time: after a wait for bytes it goes on where the room
// is. A position belongs to its song: after a join the restart waits for the new song's position
// and never goes to a place kept from before.
//
// Every song ends: the listener's stream stops once the room has played the song's length from
// its detail and a margin (or, its length not known, a generous cap; song_time_limit.h), as the
// server's does, even when its bytes keep coming and no next song is named.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/window_thread.h"
#include "client/core/link/playback_follower.h"
#include "client/core/music/request_gate.h"
#include "client/core/playback/room_clock.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/continuation.h"
#include "platform/runtime/worker_pool.h"
#include "toolkit/audio/audio_player.h"
#include "toolkit/music/song_detail.h"

namespace quarvel {

class ClientChat;
class ServerSender;
struct ClientGlobals;

inline constexpr std::string_view kSoundFailureText =
    "你的电脑声卡故障导致无法播放声音，可能是声卡驱动问题，重启电脑试试！";
inline constexpr std::string_view kSoundFailureTitle = "声卡故障提示信息";
inline constexpr std::string_view kSoundOnLine = "你的客户端声音已打开，因网速问题，同步或有延迟";
// After a restart the stream plays from its start this long before it jumps to the server.
inline constexpr int kFirstSeekDelayMs = 2000;
// How often a playing listener asks the server where it is, to keep in step.
inline constexpr int kInStepCheckMs = 1000;
// A restart whose song's position has not come this long after its wait goes on from the
// song's start where it plays.
inline constexpr int kFirstPositionLimitMs = 3000;

// The song the server plays, as this client follows it.
struct PlaybackSync {
    std::string current_song_id;
    StreamHandle stream_handle = 0;
    // The server's last byte position. 64 bits: a long stream at 320 kbit/s passes 2^31 bytes
    // of decoded audio, and a position cut to 32 bits would send the listener elsewhere.
    std::int64_t server_position = 0;
};

// What the core asks of whatever shows it: the playback view of the main window, or a test's
// recording one. Every call has a default that does nothing.
class InStepView {
  public:
    virtual ~InStepView() = default;
    // The sound switch shows this state (the core keeps it; the switch never flips itself).
    virtual void show_sound_switch(bool /*on*/) {}
    // A message box with the warning icon.
    virtual void show_warning_box(std::string_view /*text*/, std::string_view /*title*/) {}
    // "name - artists" for the desktop lyrics, drawn with no part played.
    virtual void show_lyrics_title(const std::string& /*title*/) {}
    // The program's log (standard error): which sound output the switch opened.
    virtual void log(const std::string& /*line*/) {}
};

struct InStepOptions {
    // Measures how long ago the server's position arrived; tests pass their own.
    MonotonicClock clock = steady_monotonic_clock();
    int first_seek_delay_ms = kFirstSeekDelayMs;
    int check_period_ms = kInStepCheckMs;
    int first_position_limit_ms = kFirstPositionLimitMs;
    // How long a message waited between the link's thread and its handling; empty: the steady
    // clock's reading now minus its arrival. Tests pass their own with their clock.
    std::function<std::chrono::nanoseconds(MessageArrival)> message_age;
};

class InStepPlayback : public PlaybackFollower {
  public:
    // Its questions go through `sender`; the now-playing cards and the sound's line go into
    // `chat`. The link that hands it the song messages is made after it.
    InStepPlayback(ClientGlobals& globals, ServerSender& sender, ClientChat& chat, InStepView& view,
                   WindowPoster poster, InStepOptions options = {});
    // Answers still on their way are dropped, and the dispatcher no longer waits for them.
    ~InStepPlayback() override;
    InStepPlayback(const InStepPlayback&) = delete;
    InStepPlayback& operator=(const InStepPlayback&) = delete;

    // Click of the sound switch.
    void toggle_sound();
    bool sound_on() const { return sound_on_; }

    // The song the server plays and where it stands, as this client follows it.
    const PlaybackSync& sync() const { return sync_; }
    // The details of the song now playing (empty fields when its request failed).
    const SongDetail& current_song_detail() const { return current_song_detail_; }

    // ---- PlaybackFollower: the reactions to the server's messages ----
    // Song starts keep the song's id; 播放位置 keeps the server's position, also with the
    // sound off, so a later switch seeks to the newest one.
    void song_started(const SongStart& start, DispatchHolder& dispatcher) override;
    void play_position(std::int64_t position, MessageArrival received = {}) override;
    void play_position_moved(std::int64_t position, MessageArrival received = {}) override;
    void pause_song(MessageArrival received = {}) override;
    void resume_song(MessageArrival received = {}) override;

    // ---- For tests and benchmarks ----
    // A stream is being made on the worker.
    bool stream_loading() const { return loading_; }
    // The first seek after a restart is still to come.
    bool first_seek_due() const { return seek_due_; }
    // Song details still on their way (those the dispatcher waits for).
    int details_pending() const { return static_cast<int>(detail_holds_.size()); }
    // Cards shown before their song's details, whose details are still to come.
    int late_cards_pending() const { return static_cast<int>(late_cards_.size()); }
    // Where the server's stream stands now, as far as this client knows, in this stream's
    // bytes; -1 while the current song's place is not known.
    std::int64_t server_position_now(StreamHandle stream);
    // The stream is to stop once the room has played the song this long.
    std::chrono::milliseconds song_limit() const;

  private:
    AudioPlayer& player();
    // When the message arrived, on this core's clock.
    std::chrono::steady_clock::time_point arrival(MessageArrival received);
    // Where the room is now in the stream's bytes; none while the song's place is not known.
    std::optional<std::int64_t> room_position(StreamHandle stream);
    void show_switch(bool on);

    // Every second while the sound is on: asks the server where it is.
    void on_check_clock();
    // Brings a playing stream to where the room is now: smoothly when near, by a seek when far.
    void keep_in_step();

    void fetch_detail(const SongStart& start, DispatchHolder& dispatcher);
    void on_detail(int song_serial, const std::string& requester, SongDetail detail);
    // An overtaken start's card shows at once; its song's details follow one after another in
    // the background, for the cards still in the chat, the newest kChatRowLimit at most.
    void add_card_now(const SongStart& start);
    void fetch_next_late_card();
    void on_late_card_detail(int card_serial, int song_serial, SongDetail detail);
    // Fills the song's card and, while it is the song playing, its title.
    void show_detail(int song_serial, SongDetail detail);
    // Stops and frees the stream and opens the current song's stream anew, from its start;
    // with `seek_after_wait` it jumps to the server after the wait.
    void restart_stream(bool seek_after_wait);
    void on_stream_ready(int stream_serial, StreamHandle stream);
    void on_first_seek_wait(int stream_serial);
    // No position for the restart's song came in time: it goes on from its start.
    void on_first_position_limit(int stream_serial);
    // The first seek after a restart, once it is still due, its wait is over, the stream is
    // there and no song detail holds back the position it goes to.
    void seek_when_ready();
    void seek_to_server();
    // Drops the stream, its loading and its wait.
    void drop_stream();
    // Stops the stream once the room is past the song's limit, now or when it gets there.
    void watch_song_end();

    ClientGlobals& globals_;
    ServerSender& sender_;
    ClientChat& chat_;
    InStepView& view_;
    InStepOptions options_;
    PlaybackSync sync_;
    SongDetail current_song_detail_;
    // Shares the globals' player and engine, so a stream still being made on the worker keeps
    // the engine alive however late it ends.
    std::shared_ptr<AudioPlayer> stream_maker_;

    bool sound_on_ = false;
    int song_serial_ = 0;    // raised by each song start
    int stream_serial_ = 0;  // raised by each new stream and by the switch
    // The same, for the stream worker: a stream asked for before a newer one is not made.
    std::shared_ptr<std::atomic<int>> newest_stream_ = std::make_shared<std::atomic<int>>(0);
    bool loading_ = false;
    bool seek_due_ = false;
    bool wait_over_ = false;
    int wait_id_ = 0;
    int end_wait_id_ = 0;  // the look at the song's end still to come
    int limit_id_ = 0;     // the end of the wait for the first position after a join
    // The dispatcher's hold for each song detail still on its way, oldest first (the details
    // come back in the order the songs started).
    std::deque<DispatchHold> detail_holds_;
    // Cards shown before their song's details: (card serial, song serial, song id), oldest first.
    struct LateCard {
        int card_serial = 0;
        int song_serial = 0;
        std::string song_id;
    };
    std::deque<LateCard> late_cards_;
    bool late_card_fetching_ = false;

    // Where the room is, from the current song's positions, pauses and resumes.
    RoomClock room_;
    // When this client asked the server where it is, while the answer is still to come.
    std::optional<std::chrono::steady_clock::time_point> asked_;
    runtime::Clock check_clock_;
    // Where seek_to_server last put which stream, as the player then told it.
    StreamHandle moved_stream_ = 0;
    std::int64_t moved_to_ = -1;

    runtime::Lifetime life_;
    // One thread each: details come back in the order the songs started, and streams are
    // made one after the other, so two songs never race for the player.
    runtime::WorkerPool detail_worker_;
    runtime::WorkerPool stream_worker_;
    // The late cards' details: never ahead of the song that plays now.
    runtime::WorkerPool late_card_worker_;
};

}  // namespace quarvel

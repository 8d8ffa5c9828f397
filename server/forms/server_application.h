#pragma once
// QuarvelServer as one object. It owns the cores (the link service with the online users and
// the request queue, playback, the timed tasks, the spoken announcements), the main window and
// the view of each core on it, and connects them directly as it makes them: the link service
// plays through playback, playback asks the link service through its port, skips local songs
// through the timed tasks and announces through the speech side. Every core tells the
// application what changed, with what changed, and the application hands each change to the
// view of that part; the window asks it for the player's state and for the program's part of
// the close.

#include <memory>
#include <string_view>
#include <vector>

#include "base/window_thread.h"
#include "platform/ui/stop_request.h"
#include "server/core/link_service.h"
#include "server/core/playback.h"
#include "server/core/server_globals.h"
#include "server/core/server_speech.h"
#include "server/core/server_time.h"
#include "server/core/server_view.h"
#include "server/core/song_player.h"
#include "server/core/timed_tasks.h"
#include "server/forms/server_account_view.h"
#include "server/forms/server_link_view.h"
#include "server/forms/server_main_window.h"
#include "server/forms/server_playback_view.h"
#include "server/forms/server_speech_view.h"
#include "server/forms/server_task_view.h"
#include "server/forms/server_update.h"
#include "toolkit/fetch/fetcher.h"
#include "toolkit/link/link_options.h"

namespace quarvel {

struct ServerApplicationOptions {
    ServerWindowOptions window;
    ServerUpdateOptions update;
    WindowPoster poster;  // the window thread's queue; empty: the event loop's
    LinkOptions link;
    // The player of the songs; empty: one over the globals' audio player.
    std::shared_ptr<SongPlayer> player;
    // The media player of announcements and local songs; null: the globals' one.
    MediaPlayer* media = nullptr;
    // The times the cores read; null: the system's clocks.
    const ServerTime* time = nullptr;
    ServerSpeechOptions speech;
};

class ServerApplication final : public ServerView, public ServerWindowOwner {
  public:
    // Makes the cores, then the main window (whose start-up checks for an update, which may
    // hold it, and reads sys.ini), then the views, and connects them. The window starts hidden.
    ServerApplication(ServerGlobals& globals, ServerApplicationOptions options);
    // Closes the main window first, while everything its close stops is still there.
    ~ServerApplication() override;
    ServerApplication(const ServerApplication&) = delete;
    ServerApplication& operator=(const ServerApplication&) = delete;

    // Shows the main window; false when a download finished during start-up ended the program.
    bool start();
    // The program's normal close: the main window closes (at once, or once start-up has read
    // the settings when the update window holds it).
    void end_program();

    ServerMainWindow& window() { return window_; }
    LinkService& link_service() { return link_service_; }
    Playback& playback() { return playback_; }
    TimedTasks& timed_tasks() { return timed_tasks_; }
    ServerSpeech& speech() { return speech_; }
    ServerUpdate& update() { return update_; }
    ServerLinkView& link_view() { return link_view_; }
    ServerTaskView& task_view() { return task_view_; }
    ServerAccount& account() { return account_; }

    // ---- ServerView: what the cores say ----
    void log(std::string_view line) override;
    void sound_card_failure() override;
    void running_changed(bool running) override;
    void online_count_changed(int count) override;
    void user_joined(int row, const OnlineUser& user) override;
    void user_left(int row) override;
    void user_changed(int row, const OnlineUser& user) override;
    void request_added(int row, const SongRequest& request) override;
    void request_removed(int row) override;
    void request_moved_to_top(int row) override;
    void requests_cleared() override;
    void empty_queue_hint_changed(bool shown) override;
    void skip_notice_changed(std::string_view text) override;
    void song_shown(std::string_view song_title, std::string_view source_title) override;
    void picture_shown(const Bytes& picture) override;
    void progress_shown(int slider_position, std::string_view time_text,
                        std::string_view lyric_line) override;
    void pause_button_changed(bool pressed) override;
    void random_play_changed(bool on) override;
    void tasks_changed(const std::vector<TimedTask>& rows, bool no_task_hint,
                       std::string_view note) override;
    void task_file_changed(std::string_view edit_text) override;
    void speaking_changed(bool speaking) override;

    // ---- ServerWindowOwner: what the window asks ----
    StreamState player_state() override;
    void main_window_closing() override;

  private:
    // The options' defaults worked out once: the window thread's queue, the clocks and the
    // media player.
    ServerApplication(ServerGlobals& globals, ServerApplicationOptions& options,
                      WindowPoster poster, const ServerTime& time, MediaPlayer& media);

    // Made before the window: the update window may hold its start-up, and a download may end
    // the program once it is up.
    ServerUpdate update_;
    // Ctrl+C or a TERM closes the window the normal way, also while the update window holds
    // start-up or a box waits for its answer.
    ui::StopWatch stop_watch_;
    Fetcher fetcher_;  // the account's avatar
    // The cores, made before the window so that they are still there when its close stops them,
    // and each given the others it calls as it is made. Those made after it (playback for the
    // link service; the timed tasks and the speech side for playback) are held, never called,
    // while they are made: every call between cores starts from the operator, a clock or the
    // link, and the window's close stops those before anything goes.
    LinkService link_service_;
    Playback playback_;
    TimedTasks timed_tasks_;
    ServerSpeech speech_;
    ServerMainWindow window_;
    ServerLinkView link_view_;
    ServerPlaybackView playback_view_;
    ServerTaskView task_view_;
    ServerSpeechView speech_view_;
    ServerAccount account_;
};

}  // namespace quarvel

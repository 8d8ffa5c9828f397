#pragma once
// QuarvelClient as one object: it owns the main window, the cores (the server link with the
// chat, the room, the player bar's labels and the song's comments; in-step playback; the music
// features; the update) and the views that show them (link, chat, chat input, playback, lyrics,
// music), and connects them directly. It runs start-up in its fixed order, routes the menus'
// commands to the views they belong to, and closes everything with the window.
//
// Members are made in three steps: the views the cores tell of their changes (they show what
// each change carries and hold no core), then the cores, each given at construction what it
// tells and what it sends through, then what holds a core (the controls that drive the link,
// the chat and the music features, the chat input). A core tells its view of every change from
// the moment it exists, and goes before the views do.

#include <memory>
#include <optional>

#include "client/core/chat/chat_time.h"
#include "client/core/client_globals.h"
#include "client/core/link/client_chat.h"
#include "client/core/link/client_link.h"
#include "client/core/link/comment_clock.h"
#include "client/core/link/now_playing_labels.h"
#include "client/core/link/server_room.h"
#include "client/core/link/server_sender.h"
#include "client/core/music/client_music.h"
#include "client/core/playback/in_step_playback.h"
#include "client/forms/client_chat_controls.h"
#include "client/forms/client_chat_input.h"
#include "client/forms/client_chat_list.h"
#include "client/forms/client_chat_view.h"
#include "client/forms/client_link_controls.h"
#include "client/forms/client_link_view.h"
#include "client/forms/client_lyrics_view.h"
#include "client/forms/client_main_window.h"
#include "client/forms/client_music_controls.h"
#include "client/forms/client_music_view.h"
#include "client/forms/client_playback_view.h"
#include "client/forms/client_update.h"
#include "client/forms/lyrics/lyrics_display.h"
#include "platform/runtime/continuation.h"
#include "platform/ui/ui_types.h"

namespace quarvel {

struct ClientAppOptions {
    ClientWindowOptions window;  // pz.ini, the lock, the log
    // The update check at start-up (the program always has one); none: no update file is read.
    std::optional<ClientUpdateOptions> update;
    // The desktop lyrics window; none: the real one on the desktop.
    std::unique_ptr<LyricsDisplay> lyrics;
    // The time of day the chat's time lines read; none: the machine's.
    LocalTimeSource local_time;
    InStepOptions in_step;
};

class ClientApplication {
  public:
    ClientApplication(ClientGlobals& globals, ClientAppOptions options);
    // Closes the window, which runs shutdown_main_window unless the close happened already.
    ~ClientApplication();
    ClientApplication(const ClientApplication&) = delete;
    ClientApplication& operator=(const ClientApplication&) = delete;

    // The main window's creation: start-up in its fixed order. False when the client does not
    // go on: another one runs (refused), or a finished update ended it meanwhile.
    bool start();
    void show() { window_.show(); }
    // A stop asked for (a signal): the program ends through its normal close.
    void end_program();

    // The one command routine of the seven menus: each item goes to the view it belongs to.
    void handle_menu_command(const ui::UiEvent& event);

    ClientMainWindow& window() { return window_; }
    ClientLink& link() { return link_; }
    ClientChat& chat() { return chat_; }
    ServerRoom& room() { return room_; }
    InStepPlayback& playback() { return playback_; }
    ClientMusic& music() { return music_; }
    ClientUpdate* update() { return update_ ? &*update_ : nullptr; }
    ClientChatControls& chat_controls() { return chat_controls_; }
    ClientLyricsView& lyrics_view() { return lyrics_view_; }
    ClientMusicView& music_view() { return music_view_; }
    ClientMusicControls& music_controls() { return music_controls_; }

  private:
    void init_main_window();
    // The window's destruction (its close runs it once): disconnects, frees the audio library
    // and writes pz.ini (unless the server ended the client).
    void shutdown_main_window();
    void apply_start_settings(bool file_found);
    // The administrator's announcement as a chat bubble of another user, with its avatar.
    void show_admin_notice();

    ClientGlobals& globals_;
    // Declared before the window so it goes after it: its download may still run, and end the
    // program, once the window is up.
    std::optional<ClientUpdate> update_;
    ClientMainWindow window_;
    std::unique_ptr<LyricsDisplay> lyrics_;
    WindowTextMeasurer measurer_;

    // The views the cores tell of their changes.
    ClientLyricsView lyrics_view_;
    ClientLinkView link_view_;
    ClientPlaybackView playback_view_;
    ClientChatView chat_view_;
    ClientMusicView music_view_;

    // The cores, each after what it tells and what it sends through: the link last of those
    // it hands the server's messages to.
    ServerSender sender_;
    ClientChat chat_;
    ServerRoom room_;
    NowPlayingLabels labels_;
    CommentClock comments_;
    InStepPlayback playback_;
    ClientLink link_;
    ClientMusic music_;

    // What drives the cores.
    ClientLinkControls link_controls_;
    ClientChatControls chat_controls_;
    ClientChatInput chat_input_;
    ClientMusicControls music_controls_;

    // Fetches for start-up's chat bubble are dropped once the program goes.
    runtime::Lifetime life_;
};

}  // namespace quarvel

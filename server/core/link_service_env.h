#pragma once
// What the server's link service and request queue need from the rest of the program: the
// main window's controls and log, the global state, the audio player and the hooks that
// features built elsewhere (playback, local songs, the about box, timed tasks) fill in.
// Every hook left empty does nothing (or reports "stopped").

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/window_thread.h"
#include "toolkit/link/link_options.h"

namespace quarvel {

struct ServerGlobals;

namespace ui {
class FormWindow;
class PopupMenu;
}  // namespace ui

// The audio player as the link service drives it: the library and the current stream.
struct ServerPlayerPort {
    std::function<bool()> init;         // initialise the audio library; false on failure
    std::function<void()> free;         // stop the current stream and free the library
    std::function<void()> stop_stream;  // stop the current stream
    std::function<int()> state;         // current stream: 0 stopped, 1 playing, 2 stalled, 3 paused
    std::function<std::int64_t()> position;  // current stream's byte position
};

struct LinkServiceHooks {
    ServerPlayerPort player;
    // The media control that plays local songs: is one playing, and stop it.
    std::function<bool()> local_song_playing;
    std::function<void()> stop_local_song;
    // Plays that request row at once, whatever plays now (the playback feature).
    std::function<void(int row)> play_request;
    // Tray menu: the about box and leaving the program.
    std::function<void()> show_about;
    std::function<void()> exit_program;
    // Task menu: delete the selected timed task (the timed-task feature).
    std::function<void()> delete_selected_task;
};

struct LinkServiceEnv {
    ui::FormWindow& form;
    ServerGlobals& globals;
    // Appends one line to the log box (the line break is added there).
    std::function<void(std::string_view)> log;
    // How the link's thread hands its events to the window thread.
    WindowPoster poster;
    LinkOptions link_options = {};
    // The four pop-up menus; commands are told apart by the chosen item's text.
    ui::PopupMenu* request_menu = nullptr;
    ui::PopupMenu* user_menu = nullptr;
    ui::PopupMenu* tray_menu = nullptr;
    ui::PopupMenu* task_menu = nullptr;
    LinkServiceHooks hooks = {};
};

}  // namespace quarvel

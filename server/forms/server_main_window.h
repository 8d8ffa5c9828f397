#pragma once
// The server's main window: the form, its start-up and close routines, the four pop-up menus, the
// lists' columns, the panels, tabs, hover tips, the log box and the tray. What it shows of the
// service, playback, the timed tasks and the voice panel is the business of the view of each
// (server_link_view.h and its neighbours), which the application makes over this window.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/form_window.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/tray_icon.h"
#include "server/core/secret_box.h"
#include "server/core/server_globals.h"
#include "toolkit/audio/stream_state.h"

namespace quarvel {

class ServerUpdate;

struct ServerWindowOptions {
    std::filesystem::path settings_file;  // sys.ini beside the program
    std::filesystem::path key_folder;     // the user's folder for the secret's key
    std::string local_address;            // shown as the LAN address; empty: the host's own
};

// What the main window asks of the program it is the window of.
class ServerWindowOwner {
  public:
    virtual ~ServerWindowOwner() = default;
    // What the current stream is doing, for the pause button's tip.
    virtual StreamState player_state() = 0;
    // The window is being destroyed: the program's part of the close (its clocks, its owned
    // windows, the service and the sound), before the window writes sys.ini.
    virtual void main_window_closing() = 0;
};

// Item ids of the four pop-up menus, as build_server_menus made them.
struct ServerMenuItems {
    int delete_selected = -1;  // 删除选中
    int clear_all = -1;        // 清除所有
    int pin_song = -1;         // 置顶歌曲
    int kick_user = -1;        // 踢出此人
    int forbid_requests = -1;  // 禁止点歌
    int allow_requests = -1;   // 解除限制
    int about = -1;            // 关于
    int exit = -1;             // 退出
    int delete_task = -1;      // 删除
};

class ServerMainWindow {
  public:
    // Builds the window from its form, binds its own controls and runs init_server_main_window,
    // which runs the update check of `update` when there is one. `owner` (null for none) must
    // outlive the window's close. The window starts hidden; show() it.
    ServerMainWindow(ServerGlobals& globals, ServerWindowOptions options,
                     ServerWindowOwner* owner = nullptr, ServerUpdate* update = nullptr);
    // Runs shutdown_server_main_window when the window was not closed before.
    ~ServerMainWindow();
    ServerMainWindow(const ServerMainWindow&) = delete;
    ServerMainWindow& operator=(const ServerMainWindow&) = delete;

    ui::FormWindow& form() { return *form_; }
    ServerGlobals& globals() { return globals_; }
    ui::TrayIcon& tray() { return *tray_; }
    ui::PopupMenu& request_menu() { return *request_menu_; }
    ui::PopupMenu& user_menu() { return *user_menu_; }
    ui::PopupMenu& tray_menu() { return *tray_menu_; }
    ui::PopupMenu& task_menu() { return *task_menu_; }
    const ServerMenuItems& menu_items() const { return menu_items_; }
    const std::filesystem::path& settings_file() const { return options_.settings_file; }
    const SecretBox& secrets() const { return secrets_; }

    void show();

    // Appends one line to the log box (and to standard error); the line break is added here.
    void log(std::string_view line);

    // The window's created and will-be-destroyed handlers.
    void init_server_main_window();
    void shutdown_server_main_window();

    void build_server_menus();
    void setup_server_lists();
    // Command routine of the tray menu (关于, 退出); only event 650 is handled. The views give
    // the other three menus their routines.
    void handle_server_menu_command(const ui::UiEvent& event);

    // The settings the window holds (edits and speech values), as sys.ini stores them.
    ServerSettings current_settings() const;
    // The voice panel's 保存: sys.ini gets `settings` now, unless it could not be read at
    // start-up (the log then says they count for this run only).
    void save_settings(const ServerSettings& settings);

    // Hover tips: a tip box with the text for 3000 ms.
    static void show_hover_tip(std::string_view text);
    // Mouse enter (true) shows the control's tip, leave closes it.
    void show_control_tip(std::string_view control, bool entered);
    // The tip text of a control in the present state; "" for none.
    std::string control_tip_text(std::string_view control);

    // Flips the visibility of a panel and of the shade.
    void toggle_panel(std::string_view panel);
    void show_request_tab();
    void show_task_tab();
    void close_main_window();

    void minimize_to_tray();
    void handle_tray_event(int event);

  private:
    void bind_controls();
    void switch_tab(std::string_view clicked, std::string_view other, int page);

    ServerGlobals& globals_;
    ServerWindowOptions options_;
    ServerWindowOwner* owner_;
    ServerUpdate* update_;
    SecretBox secrets_;
    std::unique_ptr<ui::FormWindow> form_;
    std::unique_ptr<ui::TrayIcon> tray_;
    std::unique_ptr<ui::PopupMenu> request_menu_;
    std::unique_ptr<ui::PopupMenu> user_menu_;
    std::unique_ptr<ui::PopupMenu> tray_menu_;
    std::unique_ptr<ui::PopupMenu> task_menu_;
    ServerMenuItems menu_items_;
    bool shut_down_ = false;
    bool keep_settings_file_ = false;  // sys.ini exists but could not be read at start
};

// The log box keeps this many recent lines: a day of chat must not grow memory.
inline constexpr int kLogBoxLines = 1000;
// A line longer than this many characters shows cut, ending in "…": laying out one long line
// without a break costs the window time that grows far faster than the line.
inline constexpr std::size_t kLogLineDisplayChars = 500;

// The line as the log box shows it: cut to kLogLineDisplayChars characters.
std::string log_display_line(std::string_view line);

}  // namespace quarvel

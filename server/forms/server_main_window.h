#pragma once
// The server's main window: the form, its start-up and close routines, menus, lists, panels,
// tabs, hover tips and the tray. It is the view of the server's core: the link service tells it
// what changed and it shows it again; clicks become calls on the core. Features not yet in the
// core (timed tasks and the update check) reach it through ServerHooks.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/form_window.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/tray_icon.h"
#include "server/core/secret_box.h"
#include "server/core/server_globals.h"
#include "server/core/server_log.h"
#include "server/core/server_view.h"
#include "toolkit/audio/stream_state.h"

namespace quarvel {

class LinkService;
class Playback;
class ServerAccount;
class ServerMainWindow;
class TimedTasks;
class ServerSpeech;

struct ServerWindowOptions {
    std::filesystem::path settings_file;         // sys.ini beside the program
    std::filesystem::path key_folder;            // the user's folder for the secret's key
    std::function<std::string()> local_address;  // the host address query; empty: the real one
    // Where each log line goes besides the log box; empty: nowhere else.
    std::function<void(std::string_view line)> echo_log = server_log_to_stderr;
};

// What later features plug in. Each hook left empty does nothing.
struct ServerHooks {
    // During start-up, before the menus are built; may hold start-up with a modal window.
    std::function<void(ServerMainWindow&)> check_for_server_update;
    // What the current stream is doing.
    std::function<StreamState(ServerMainWindow&)> player_state;
    // On close, after the link service has stopped: free the audio library.
    std::function<void(ServerMainWindow&)> free_audio_library;
    // Tray menu 关于 and the task menu's 删除 (the timed tasks).
    std::function<void(ServerMainWindow&)> show_about;
    std::function<void(ServerMainWindow&)> delete_selected_task;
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

class ServerMainWindow : public ServerView {
  public:
    // Builds the window from its form, binds its controls and runs init_server_main_window.
    // The window starts hidden; show() it.
    ServerMainWindow(ServerGlobals& globals, ServerWindowOptions options, ServerHooks hooks = {});
    // Runs shutdown_server_main_window when the window was not closed before.
    ~ServerMainWindow() override;
    ServerMainWindow(const ServerMainWindow&) = delete;
    ServerMainWindow& operator=(const ServerMainWindow&) = delete;

    ui::FormWindow& form() { return *form_; }
    ServerGlobals& globals() { return globals_; }
    ServerHooks& hooks() { return hooks_; }
    ui::TrayIcon& tray() { return *tray_; }
    ui::PopupMenu& request_menu() { return *request_menu_; }
    ui::PopupMenu& user_menu() { return *user_menu_; }
    ui::PopupMenu& tray_menu() { return *tray_menu_; }
    ui::PopupMenu& task_menu() { return *task_menu_; }
    const ServerMenuItems& menu_items() const { return menu_items_; }
    const std::filesystem::path& settings_file() const { return options_.settings_file; }
    const SecretBox& secrets() const { return secrets_; }

    void show();

    // ---- ServerView ----
    // Appends one line to the log box; the line break is added here.
    void log(std::string_view line) override;
    void changed(ServerChange what) override;
    void sound_card_failure() override;

    // The link service the window shows and drives; attached once, before the window shows.
    // The service must outlive the window's close (the close stops the link through it).
    void attach_link_service(LinkService& service);
    LinkService* link_service() const { return link_; }
    // Playback, shown on the player strip and driven by its buttons, slider and random switch;
    // attached once, after the link service. It must outlive the window's close.
    void attach_playback(Playback& playback);
    Playback* playback() const { return playback_; }
    // The timed tasks, shown on the task page and added in the task panel; attached once.
    void attach_timed_tasks(TimedTasks& tasks);
    TimedTasks* timed_tasks() const { return tasks_; }

    // The task panel and the task list.
    // A kind's radio was chosen: shows the controls that kind uses.
    void select_task_kind(std::string_view radio);
    // Double click on the file edit: the open-file dialog for MP3 files.
    void choose_local_song();
    void add_timed_task();
    void on_task_list_right_click(int row, int hit);
    // The task menu's 删除.
    void delete_selected_task();
    // Spoken announcements and the speech token, driven by the voice panel and the
    // announcement switch; attached once, after playback. A token wanted at start-up is fetched
    // now. It must outlive the window's close.
    void attach_speech(ServerSpeech& speech);
    ServerSpeech* speech() const { return speech_; }
    // The music account (avatar, caption, badge, login window); attached once. It must outlive
    // the window's close, which closes the login window through it.
    void attach_account(ServerAccount& account);
    ServerAccount* account() const { return account_; }

    // ---- The voice panel and the announcement switch ----
    void on_voice_selected(int index);
    void preview_voice();
    // Writes sys.ini (unless it could not be read at start-up), takes the three keys, fetches
    // a token for them and closes the panel; nothing at all with a key edit empty.
    void save_voice_settings();
    void on_voice_broadcast_switch(int state);

    // Command routine of every pop-up menu; only event 650 is handled.
    void handle_server_menu_command(const ui::UiEvent& event);
    // Right click on the user list or the request list: select the row, pop up its menu.
    void on_user_list_right_click(int row, int hit);
    void on_request_list_right_click(int row, int hit);

    // The window's created and will-be-destroyed handlers.
    void init_server_main_window();
    void shutdown_server_main_window();

    void build_server_menus();
    void setup_server_lists();

    // The settings the window holds (edits and speech values), as sys.ini stores them.
    ServerSettings current_settings() const;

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
    void bind_link_controls();
    void switch_tab(std::string_view clicked, std::string_view other, int page);
    void show_users();
    void show_requests();
    void show_running();
    void on_request_row_button(const ui::UiEvent& event);
    void bind_playback_controls();
    // Shows one part of the player strip again; false when the change is not playback's.
    bool show_playback_change(ServerChange what);
    void show_song();
    void show_song_picture();
    void show_progress();
    void show_pause_button();
    void bind_task_controls();
    // Shows one part of the timed tasks again; false when the change is not theirs.
    bool show_task_change(ServerChange what);
    void show_tasks();
    void bind_speech_controls();
    void show_speaking();

    ServerGlobals& globals_;
    ServerWindowOptions options_;
    ServerHooks hooks_;
    SecretBox secrets_;
    std::unique_ptr<ui::FormWindow> form_;
    std::unique_ptr<ui::TrayIcon> tray_;
    std::unique_ptr<ui::PopupMenu> request_menu_;
    std::unique_ptr<ui::PopupMenu> user_menu_;
    std::unique_ptr<ui::PopupMenu> tray_menu_;
    std::unique_ptr<ui::PopupMenu> task_menu_;
    ServerMenuItems menu_items_;
    LinkService* link_ = nullptr;
    Playback* playback_ = nullptr;
    TimedTasks* tasks_ = nullptr;
    ServerSpeech* speech_ = nullptr;
    ServerAccount* account_ = nullptr;
    bool speech_token_wanted_ = false;  // the saved keys are to fetch a token once speech is there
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
